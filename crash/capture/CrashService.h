#pragma once

#include <memory>
#include <string>

#include "crash/capture/MachExceptionTest.h"

namespace crashwell {

// Has the crashes of one thread reported: `start` gathers the values that travel with a report and
// installs a MachExceptionTest on the calling thread. Nothing in the suite starts it; a program that
// wants its crashes reported calls `start` on the thread to watch.
class CrashService {
public:
    CrashService() = default;
    virtual ~CrashService() = default;

    // The catcher `start` made; a later `start` replaces it (the earlier one keeps watching).
    std::shared_ptr<MachExceptionTest> excpetionService;

    // The machine's model: the DMI product name or device-tree model, else the kernel's machine name.
    virtual std::string model();
    // Watches the calling thread; the catcher's result code is not looked at.
    virtual void start(const std::string& productName, const std::string& softwareVersion);

    // The running kernel's release as three numbers ("6.1.0" for "6.1.0-18-amd64").
    static std::string systemVersion(const std::string& release);
    // The upload tool beside a program in a bundle: two components up from `executable`, then
    // "Library/LaunchServices/Crashpost".
    static std::string toolPath(const std::string& executable);
    // The upper-case hexadecimal MD5 of the text's bytes.
    static std::string MD5(const std::string& text);

private:
    // The digest of the suite's machine identifier: no raw hardware id leaves the machine.
    virtual std::string getMachine();
};

}  // namespace crashwell

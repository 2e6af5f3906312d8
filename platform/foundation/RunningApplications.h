#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::foundation {

// The user's running applications: processes of this account whose executable lies in an ".app"
// bundle, or whose environment names an AppImage (APPIMAGE). Processes of other accounts, and those
// whose files cannot be read, are not listed.
class RunningApplications {
public:
    struct Application {
        pid_t pid = 0;
        std::string bundlePath;  // the outermost ".app" folder or the AppImage file
        std::string executable{};  // the program file the process runs ("" when it cannot be read)
        bool executableDeleted = false;  // the file was removed or replaced since the process started
    };

    static std::vector<Application> list();
    // The same from the process table under `procRoot`.
    static std::vector<Application> listFrom(const std::string& procRoot);
    // The quit request: SIGTERM. False when the signal could not be sent.
    static bool terminate(const Application& application);
    // Starts the bundle's executable (Contents/MacOS/<CFBundleExecutable or the bundle name>) or the
    // AppImage itself, detached in a session of its own; true when it was started.
    static bool open(const std::string& bundlePath);

    // The ".app" folder that holds `executable` (the outermost one), or "" when none does.
    static std::string bundleOf(const std::string& executable);
};

}  // namespace platform::foundation

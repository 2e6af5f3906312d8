#pragma once

#include <QIcon>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/ProcessTable.h"

namespace kit {

// One running application of this user: the top-level process of a known program (its parent runs
// another executable, so helper, renderer and content processes are none). Identified by PID and
// start time, so a reused PID is not taken for it. Main thread only; tests subclass it.
class RunningApplication {
public:
    enum class ActivationPolicy { regular, accessory, prohibited };

    // A program the suite knows by its executable.
    struct KnownProgram {
        std::string executable;        // absolute path of the main executable
        std::string bundleIdentifier;
        std::string desktopFile;       // "chromium.desktop": name and icon come from it
    };
    // Chromium and Chrome as "com.google.Chrome", Firefox (ESR or not) as "org.mozilla.firefox".
    static const std::vector<KnownProgram>& browserPrograms();

    RunningApplication() = default;
    RunningApplication(const ProcessEntry& process, const KnownProgram& program, std::string procRoot = "/proc");
    virtual ~RunningApplication() = default;

    pid_t processIdentifier = 0;
    std::uint64_t startTime = 0;
    QString bundleIdentifier;
    QString localizedName;  // empty when the program has no desktop entry
    QIcon icon;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;

    // Ended, a zombie, or its PID now belongs to another process.
    virtual bool isTerminated() const;
    // Asks the application to quit as its close button does: WM_DELETE_WINDOW to each of its
    // windows, SIGTERM only when the display shows none. Never forced. False when nothing could
    // be asked (it has ended already, or the signal failed).
    virtual bool terminate();

    // The running known programs among this user's processes in `procRoot`, by rising PID. Headless
    // runs (--headless, --headless=…, MOZ_HEADLESS=1) are accessory, not regular. Names prefer
    // Name[`language`] of the desktop entry, then the locale's.
    static std::vector<std::shared_ptr<RunningApplication>> scan(const std::vector<KnownProgram>& programs,
                                                                 const std::string& procRoot, uid_t uid,
                                                                 const std::string& language);

    // Where desktop entries are looked for: $XDG_DATA_HOME/applications, then each of
    // $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
    static std::vector<std::string> applicationFolders();

private:
    std::string procRoot_ = "/proc";
};

using RunningApplicationPtr = std::shared_ptr<RunningApplication>;

}  // namespace kit

/*
 * Finds this user's running browsers and asks them to quit. scan() walks a ProcessTable under a
 * proc root, keeps processes whose executable link matches a KnownProgram exactly and whose parent
 * runs a different executable, and fills in name and icon from that program's desktop entry, read
 * at most once per scan. Each RunningApplication keeps its PID, start time and proc root, so
 * isTerminated() and terminate() look at a fresh process table on every call rather than at state
 * from the scan.
 */
#include "kit/RunningApplication.h"

#include <QFileInfo>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "kit/X11WindowCloser.h"
#include "platform/foundation/DesktopEntry.h"

namespace kit {

namespace {

// A run is headless when an argument is exactly "--headless" or starts with "--headless=" (rfind
// at position 0 is a prefix test), or when the environment holds exactly the entry
// "MOZ_HEADLESS=1"; any other value of that variable does not count.
bool isHeadless(const ProcessEntry& process) {
    for (const std::string& argument : process.arguments) {
        if (argument == "--headless" || argument.rfind("--headless=", 0) == 0) {
            return true;
        }
    }
    return std::find(process.environment.begin(), process.environment.end(), "MOZ_HEADLESS=1") !=
           process.environment.end();
}

// Folders are tried in applicationFolders() order and the first readable entry wins, so a file in
// the user's data home shadows a system one of the same name.
std::optional<platform::foundation::DesktopEntry> findDesktopEntry(const std::string& name) {
    for (const std::string& folder : RunningApplication::applicationFolders()) {
        if (auto entry = platform::foundation::DesktopEntry::read(folder + "/" + name)) {
            return entry;
        }
    }
    return std::nullopt;
}

// An empty name gives a null icon. An absolute path is loaded as a file only when it exists; any
// other name is looked up in the icon theme.
QIcon iconNamed(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    const QString text = QString::fromStdString(name);
    if (QFileInfo(text).isAbsolute()) {
        return QFileInfo::exists(text) ? QIcon(text) : QIcon();
    }
    return QIcon::fromTheme(text);
}

}  // namespace

// Built on first call and returned by reference, so the reference stays valid for the rest of the
// run.
const std::vector<RunningApplication::KnownProgram>& RunningApplication::browserPrograms() {
    static const std::vector<KnownProgram> programs{
        {"/usr/lib/chromium/chromium", "com.google.Chrome", "chromium.desktop"},
        {"/opt/google/chrome/chrome", "com.google.Chrome", "google-chrome.desktop"},
        {"/usr/lib/firefox-esr/firefox-esr", "org.mozilla.firefox", "firefox-esr.desktop"},
        {"/usr/lib/firefox/firefox", "org.mozilla.firefox", "firefox.desktop"},
    };
    return programs;
}

// An empty variable counts as unset. Example: XDG_DATA_HOME unset, HOME=/home/u, XDG_DATA_DIRS
// unset gives /home/u/.local/share/applications, /usr/local/share/applications,
// /usr/share/applications. Empty segments such as the middle of "a::b" are skipped.
std::vector<std::string> RunningApplication::applicationFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) {
        folders.push_back(std::string(dataHome) + "/applications");
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::string(home) + "/.local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty()) {
            folders.push_back(dir + "/applications");
        }
    }
    return folders;
}

// The start time is kept next to the PID so that a later check can tell this process from another
// one that got the same PID.
RunningApplication::RunningApplication(const ProcessEntry& process, const KnownProgram& program, std::string procRoot)
    : processIdentifier(process.pid),
      startTime(process.startTime),
      bundleIdentifier(QString::fromStdString(program.bundleIdentifier)),
      activationPolicy(isHeadless(process) ? ActivationPolicy::accessory : ActivationPolicy::regular),
      procRoot_(std::move(procRoot)) {}

bool RunningApplication::isTerminated() const {
    return !ProcessTable(procRoot_).isRunning(processIdentifier, startTime);
}

bool RunningApplication::terminate() {
    if (isTerminated()) {
        return false;
    }
    if (X11WindowCloser::closeWindowsOf(processIdentifier) > 0) {
        return true;
    }
    // No window to close (no X display, or none shown): the quit signal, which the browsers
    // handle as a normal quit.
    return ::kill(processIdentifier, SIGTERM) == 0;
}

std::vector<RunningApplicationPtr> RunningApplication::scan(const std::vector<KnownProgram>& programs,
                                                            const std::string& procRoot, uid_t uid,
                                                            const std::string& language) {
    const ProcessTable table(procRoot);
    std::vector<RunningApplicationPtr> applications;
    std::map<std::string, std::pair<QString, QIcon>> looks;  // by desktop file, read once per scan
    // One exe link per process first: only the few that run a known program are read further.
    for (const pid_t pid : table.pids()) {
        const std::string executable = table.executableOf(pid);
        if (executable.empty()) {
            continue;
        }
        // Linear search over the programs, comparing the full executable path as an exact string.
        const auto program = std::find_if(programs.begin(), programs.end(),
                                          [&](const KnownProgram& known) { return known.executable == executable; });
        if (program == programs.end()) {
            continue;
        }
        const auto full = table.read(pid);
        // Skips processes that could not be read, that have ended, or that belong to another user.
        if (!full || full->hasEnded() || full->uid != uid) {
            continue;
        }
        if (table.executableOf(full->parentPid) == executable) {
            continue;  // a helper of the program, not the program
        }
        auto application = std::make_shared<RunningApplication>(*full, *program, procRoot);
        // A miss is cached too, with an empty name and a null icon, so a program without a desktop
        // entry is not searched for again in the same scan.
        auto look = looks.find(program->desktopFile);
        if (look == looks.end()) {
            QString name;
            QIcon icon;
            if (const auto entry = findDesktopEntry(program->desktopFile)) {
                std::optional<std::string> value;
                // With language "de" the key "Name[de]" is tried first; when it is absent, or no
                // language was given, the entry's locale-aware Name is used.
                if (!language.empty()) {
                    value = entry->value("Name[" + language + "]");
                }
                if (!value) {
                    value = entry->localizedValue("Name");
                }
                name = value ? QString::fromStdString(*value) : QString();
                // A missing Icon key becomes "", which iconNamed turns into a null icon.
                icon = iconNamed(entry->value("Icon").value_or(""));
            }
            look = looks.emplace(program->desktopFile, std::make_pair(name, icon)).first;
        }
        application->localizedName = look->second.first;
        application->icon = look->second.second;
        applications.push_back(std::move(application));
    }
    return applications;
}

}  // namespace kit

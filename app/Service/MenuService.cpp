/*
 * Manages the menu-bar helper bundled inside the main application: it registers or removes its
 * login item as a freedesktop autostart file, launches it, checks whether the running copy is
 * current, and stops it with a session notification. Every query goes through the seams set in the
 * constructor: the process list, the launcher, the notifier and the pause. Each running process is
 * matched by the identifier its bundle's Info.plist declares. startUpCheck() combines these with
 * the stored launch-at-startup preference to decide whether to register, leave alone or restart
 * the helper.
 */
#include "Service/MenuService.h"

#include "Util/DistributedNotification.h"
#include "Util/LogService.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DesktopEntry.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <filesystem>
#include <thread>

using platform::foundation::PropertyList;
using Application = platform::foundation::RunningApplications::Application;

namespace {

// Gives nothing when the plist cannot be read, is not a dictionary, or lacks a string
// "CFBundleVersion".
std::optional<std::string> bundleVersion(const std::string& infoPlist) {
    const auto info = PropertyList::readFile(infoPlist);
    const PropertyList* version = info && info->dictionary() ? info->get("CFBundleVersion") : nullptr;
    if (!version || !version->string()) {
        return std::nullopt;
    }
    return *version->string();
}

// Quoted by the Desktop Entry rules: the bundle path holds blanks.
std::string quotedExec(const std::string& program) {
    // Each of `"`, backquote, `$` and `\` gets a backslash in front of it. For example, `/Apps/My
    // App/x$` becomes `"/Apps/My App/x\$"`.
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// The bundle a running application's program lies in: its executable with the last three components
// removed (…/X.app/Contents/MacOS/X gives …/X.app), so a copy nested in another bundle is itself.
std::string bundleOfProcess(const Application& application) {
    const std::filesystem::path executable(application.executable);
    const std::filesystem::path bundle = executable.parent_path().parent_path().parent_path();
    // Falls back to the reported bundle path when the executable is unknown or does not sit in a
    // Contents/MacOS folder of a .app bundle.
    if (!application.executable.empty() && executable.parent_path().filename() == "MacOS" &&
        executable.parent_path().parent_path().filename() == "Contents" && bundle.extension() == ".app") {
        return bundle.string();
    }
    return application.bundlePath;
}

// The bundle identifier a running application's bundle declares; "" when it declares none.
std::string identifierOf(const Application& application) {
    // Reads the bundle's Info.plist again on every call, so each query opens one plist per listed
    // process.
    return platform::foundation::Bundle(bundleOfProcess(application)).infoString("CFBundleIdentifier").value_or("");
}

}  // namespace

MenuService& MenuService::default_() {
    static MenuService instance;
    return instance;
}

// The default seams act on the real system; tests replace them after construction.
MenuService::MenuService()
    : runningApplications([] { return platform::foundation::RunningApplications::list(); }),
      launcher([](const std::string& bundlePath) {
          return platform::foundation::RunningApplications::open(bundlePath);
      }),
      notifier([](const std::string& name, const std::string& object) {
          DistributedNotification::post(QString::fromStdString(name), QString::fromStdString(object));
      }),
      wait([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }) {}

std::string MenuService::appPath() const {
    return platform::foundation::Bundle::main().bundlePath() + "/Contents/Library/LoginItems/" +
           helperAppName;
}

std::string MenuService::helperProgram() const {
    // Strips the trailing ".app" from the bundle name, so the program file is named like the
    // bundle without the extension.
    const std::string name = helperAppName.substr(0, helperAppName.size() - std::string(".app").size());
    return appPath() + "/Contents/MacOS/" + name;
}

std::string MenuService::autostartFolder() {
    return platform::foundation::KnownLocations::preferences() + "/autostart";
}

std::string MenuService::loginItemFile() const {
    return autostartFolder() + "/" + helperAppIdentifier + ".desktop";
}

bool MenuService::determineWhetherHelperAppIsRunning() {
    const auto running = runningApplications();
    return std::any_of(running.begin(), running.end(),
                       [&](const Application& a) { return identifierOf(a) == helperAppIdentifier; });
}

bool MenuService::determineWhetherMainAppIsRunning() {
    const auto running = runningApplications();
    return std::any_of(running.begin(), running.end(),
                       [&](const Application& a) { return identifierOf(a) == mainAppIdentifier; });
}

bool MenuService::detectmineWhetherRunningHelperAppWasLatest() {
    const auto running = runningApplications();
    // Takes only the first process with the identifier. The returned pointer points into `running`
    // and is valid only while that list lives.
    auto first = [&](const std::string& identifier) -> const Application* {
        const auto found = std::find_if(running.begin(), running.end(),
                                        [&](const Application& a) { return identifierOf(a) == identifier; });
        return found == running.end() ? nullptr : &*found;
    };
    const Application* main = first(mainAppIdentifier);
    const Application* helper = first(helperAppIdentifier);
    if (!main || !helper) {
        return false;
    }
    const std::string mainBundle = bundleOfProcess(*main);
    const std::string helperBundle = bundleOfProcess(*helper);
    bool latest = false;
    // A copy whose program file was replaced since it started runs old code, whatever its Info.plist says.
    if (!helper->executableDeleted && helperBundle.find(mainBundle) != std::string::npos) {
        const auto own =
            bundleVersion(mainBundle + "/Contents/Library/LoginItems/" + helperAppName + "/Contents/Info.plist");
        const auto runningVersion = bundleVersion(helperBundle + "/Contents/Info.plist");
        // Both versions must be readable and equal as text. A missing plist on either side yields
        // false.
        latest = own && runningVersion && *own == *runningVersion;
    }
    LOG_INFO("1. {}", latest);
    return latest;
}

std::optional<std::string> MenuService::getLoginItem() const {
    std::vector<std::string> files;
    std::error_code error;
    // A missing autostart folder sets `error` and yields an empty loop, so the result is nothing.
    for (const auto& entry : std::filesystem::directory_iterator(autostartFolder(), error)) {
        if (entry.path().extension() == ".desktop") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    std::optional<std::string> found;
    for (const auto& file : files) {
        const auto entry = platform::foundation::DesktopEntry::read(file);
        // Each match overwrites `found`, so after the sort the last matching file by name wins.
        if (entry && entry->execProgram() == helperProgram()) {
            found = file;
        }
    }
    return found;
}

bool MenuService::addLoginItem() {
    // Adding is idempotent: any existing entry that names the helper program counts, even under
    // another file name.
    if (getLoginItem()) {
        return true;
    }
    std::error_code error;
    // A failure to create the folder is not reported here; the atomic write then fails and false
    // is returned.
    std::filesystem::create_directories(autostartFolder(), error);
    const std::string text =
        "[Desktop Entry]\nType=Application\nName=Kelvra Virezar Menu\nExec=" + quotedExec(helperProgram()) +
        "\nX-GNOME-Autostart-enabled=true\n";
    return platform::foundation::writeFileAtomically(loginItemFile(), text);
}

bool MenuService::removeLoginItem() {
    const auto file = getLoginItem();
    if (!file) {
        return true;
    }
    std::error_code error;
    // Fails if the file vanished between the lookup and the removal.
    return std::filesystem::remove(*file, error) && !error;
}

bool MenuService::toggleSetLoginItem(bool enable) {
    if (!enable) {
        return removeLoginItem();
    }
    // A failed registration skips the launch.
    if (!addLoginItem()) {
        return false;
    }
    if (!determineWhetherHelperAppIsRunning()) {
        launchHelper();
    }
    return true;
}

void MenuService::launchHelper() {
    if (!launcher(appPath())) {
        // A failed launch is only logged; callers still see success from toggleSetLoginItem.
        LOG_ERROR("Kelvra Virezar Menu could not be launched: {}", appPath());
    }
}

void MenuService::killHelper() {
    // The notification name is "Kill " followed by the helper's identifier, and its object is the
    // main identifier.
    notifier("Kill " + helperAppIdentifier, mainAppIdentifier);
}

void MenuService::startUpCheck() {
    const bool running = determineWhetherHelperAppIsRunning();
    auto defaults = platform::foundation::UserDefaults::standard();
    const auto launchAtStartup = defaults.boolean(launchAtStartupKey);
    // With no stored preference, the first start registers the login item and stores true only if
    // that succeeded.
    if (!launchAtStartup) {
        if (toggleSetLoginItem(true)) {
            defaults.set(launchAtStartupKey, PropertyList(true));
        }
        return;
    }
    // When the preference is false, a helper that is not running stays off. A running one still
    // goes through the freshness check below.
    if (!*launchAtStartup && !running) {
        return;
    }
    if (running && detectmineWhetherRunningHelperAppWasLatest()) {
        return;
    }
    // Reached when the helper is running but stale, or when it is enabled but not running. The
    // kill notification is sent either way, the pause gives a running copy time to exit, then a
    // fresh copy is launched.
    killHelper();
    wait(restartPause);
    launchHelper();
}

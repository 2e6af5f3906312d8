#pragma once

#include "platform/foundation/RunningApplications.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Owns the life of the menu-bar application inside the main bundle
// (Contents/Library/LoginItems/Kelvra Virezar Menu.app): its login item (an autostart desktop entry),
// its launch, the check that the running copy is the bundle's own of the same version, and its stop
// (the "Kill com.kelvra.KelvraZadirorMenu" notification on the session bus). No mutable state: the
// seams below are set once, before use (tests replace them).
class MenuService {
public:
    static MenuService& default_();

    const std::string mainAppIdentifier = "com.kelvra.KelvraZadiror";
    const std::string helperAppIdentifier = "com.kelvra.KelvraZadirorMenu";
    const std::string helperAppName = "Kelvra Virezar Menu.app";
    static constexpr const char* launchAtStartupKey = "launchAtStartup";

    // Seams: the process table, the detached launch of a bundle, the stop notification (name,
    // object), the pause before a relaunch.
    std::function<std::vector<platform::foundation::RunningApplications::Application>()> runningApplications;
    std::function<bool(const std::string& bundlePath)> launcher;
    std::function<void(const std::string& name, const std::string& object)> notifier;
    std::function<void(std::chrono::milliseconds)> wait;
    std::chrono::milliseconds restartPause{5000};

    bool determineWhetherHelperAppIsRunning();
    bool determineWhetherMainAppIsRunning();
    // True only when the running menu-bar application lies in the running main application's bundle
    // and its "CFBundleVersion" text equals that of the bundle's own copy.
    bool detectmineWhetherRunningHelperAppWasLatest();
    // true: registers the login item and, if none runs, launches the menu-bar application; false:
    // removes the login item (the running copy is left alone).
    bool toggleSetLoginItem(bool enable);
    void launchHelper();
    void killHelper();

    // The start-up check (runs on a worker; blocks it for `restartPause` when it restarts the copy).
    void startUpCheck();

    // <main bundle>/Contents/Library/LoginItems/Kelvra Virezar Menu.app and its program.
    std::string appPath() const;
    std::string helperProgram() const;
    // $XDG_CONFIG_HOME/autostart and the file a new login item is written to.
    static std::string autostartFolder();
    std::string loginItemFile() const;
    // The last autostart file (name order) whose Exec names helperProgram(); nothing when none does.
    std::optional<std::string> getLoginItem() const;

private:
    MenuService();
    bool addLoginItem();
    bool removeLoginItem();
};

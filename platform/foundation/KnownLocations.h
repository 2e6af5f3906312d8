#pragma once

#include <string>

namespace platform::foundation {

// The one place that turns a location of the target platform into a path on this machine.
// Everything is read from the environment on each call, so tests can point HOME, the XDG
// folders and KELVRA_ROOT at a fixture tree.
class KnownLocations {
public:
    // The account's home folder: HOME when set and absolute, else the password database.
    static std::string home();
    // The account's login name from the password database (USER/LOGNAME as a fallback).
    static std::string loginName();

    static std::string applicationSupport();  // $XDG_DATA_HOME, default ~/.local/share
    static std::string preferences();         // $XDG_CONFIG_HOME, default ~/.config
    static std::string caches();              // $XDG_CACHE_HOME, default ~/.cache
    static std::string state();               // $XDG_STATE_HOME, default ~/.local/state
    // $XDG_STATE_HOME/<bundle id>/DiagnosticReports for the main bundle's identifier.
    static std::string crashReports();
    // ~/.local/share/Trash/files and its companion info folder.
    static std::string userTrash();
    static std::string userTrashInfo();
    // <mount>/.Trash-<uid>/files of a mounted volume.
    static std::string volumeTrash(const std::string& mountPoint);
    // $XDG_CONFIG_HOME/google-chrome when it is a folder, else $XDG_CONFIG_HOME/chromium.
    static std::string chromeData();
    // ~/.mozilla/firefox when it is a folder, else $XDG_CONFIG_HOME/mozilla/firefox.
    static std::string firefoxProfiles();

    // The value of KELVRA_ROOT, "" when unset (production).
    static std::string rootPrefix();
    // An absolute system path of the target platform ("/Library/...") under the root prefix.
    static std::string rootPrefixed(const std::string& absolutePath);
    // "~" and "~/..." become the home folder; any other text is returned unchanged.
    static std::string expandTilde(const std::string& path);
    // Maps a target-platform location to this machine: the Library folders with a Linux
    // counterpart go to it, "/Users/<login>/..." and "~/..." go under the home folder, other
    // absolute paths under the root prefix. Relative text is returned unchanged.
    static std::string resolve(const std::string& targetPath);
};

}  // namespace platform::foundation

#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "KelvraVersion.h"
#include "TempDir.h"

// A temporary application bundle for the crash programs: its Info.plist, a Setting.plist naming
// `endpoint` as the crash report link, the crash child in Contents/MacOS and, unless left out, a copy
// of the upload tool in Contents/Library/LaunchServices. HOME and XDG_STATE_HOME point into the
// folder while it lives.
class CrashBundle {
public:
    explicit CrashBundle(const std::string& endpoint, bool withUploadTool = true)
        : home_("HOME", (dir_.path() / "home").string()),
          state_("XDG_STATE_HOME", (dir_.path() / "state").string()) {
        namespace fs = std::filesystem;
        fs::create_directories(contents() / "MacOS");
        fs::create_directories(contents() / "Resources");
        fs::create_directories(contents() / "Library/LaunchServices");
        fs::create_directories(dir_.path() / "home");
        write(contents() / "Info.plist",
              dictionary("<key>CFBundleIdentifier</key><string>com.kelvra.KelvraZadiror</string>"
                         "<key>CFBundleVersion</key><string>1.2.3</string>"));
        write(contents() / "Resources/Setting.plist",
              dictionary("<key>crash_report_link</key><string>" + endpoint + "</string>"));
        fs::copy_file(KELVRA_CRASH_CHILD, child());
        if (withUploadTool) {
            fs::copy_file(KELVRA_BUNDLE_DIR "/Contents/Library/LaunchServices/Crashpost", uploadTool());
        }
    }

    std::filesystem::path root() const { return dir_.path() / "Kelvra Virezar.app"; }
    std::filesystem::path contents() const { return root() / "Contents"; }
    std::filesystem::path child() const { return contents() / "MacOS/crash-child"; }
    std::filesystem::path uploadTool() const { return contents() / "Library/LaunchServices/Crashpost"; }
    std::filesystem::path reports() const {
        return dir_.path() / "state/com.kelvra.KelvraZadiror/DiagnosticReports";
    }

private:
    static std::string dictionary(const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
               "</dict></plist>\n";
    }
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file) << text;
    }

    testsupport::TempDir dir_;
    testsupport::ScopedEnv home_;
    testsupport::ScopedEnv state_;
};

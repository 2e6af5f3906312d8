/*
 * Checks how KnownLocations maps the user's folders to their XDG places, using HOME, the
 * XDG_*_HOME variables and a root-prefix variable, and how resolve rewrites paths written in the
 * bundle-style layout onto them. Fixture points HOME at a temporary folder whose name holds a
 * space and sets the other variables empty, which the tests expect to act like unset. Each
 * ScopedEnv restores the old value when it leaves scope, so a test can add its own ScopedEnv on
 * top.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "KelvraVersion.h"
#include "TempDir.h"
#include "platform/foundation/KnownLocations.h"

using platform::foundation::KnownLocations;
using testsupport::ScopedEnv;

namespace {

struct Fixture {
    testsupport::TempDir dir;
    // This member is declared after dir, so the folder exists before its path is taken; members
    // are built in declaration order.
    std::string home = (dir.path() / "home dir").string();
    ScopedEnv homeEnv{"HOME", home};
    ScopedEnv data{"XDG_DATA_HOME", ""};
    ScopedEnv config{"XDG_CONFIG_HOME", ""};
    ScopedEnv cache{"XDG_CACHE_HOME", ""};
    ScopedEnv state{"XDG_STATE_HOME", ""};
    ScopedEnv root{"KELVRA_ROOT", ""};
};

}  // namespace

TEST(KnownLocations, DefaultsFollowTheHomeFolder) {
    Fixture f;
    EXPECT_EQ(KnownLocations::home(), f.home);
    EXPECT_EQ(KnownLocations::applicationSupport(), f.home + "/.local/share");
    EXPECT_EQ(KnownLocations::preferences(), f.home + "/.config");
    EXPECT_EQ(KnownLocations::caches(), f.home + "/.cache");
    // Crash reports live under the XDG state folder, in a subfolder named by the bundle identifier
    // macro.
    EXPECT_EQ(KnownLocations::crashReports(), f.home + "/.local/state/" KELVRA_BUNDLE_ID "/DiagnosticReports");
    EXPECT_EQ(KnownLocations::userTrash(), f.home + "/.local/share/Trash/files");
    EXPECT_EQ(KnownLocations::userTrashInfo(), f.home + "/.local/share/Trash/info");
    // The volume's trailing slash is not doubled, and the trash folder name carries the numeric
    // user id.
    EXPECT_EQ(KnownLocations::volumeTrash("/media/usb/"), "/media/usb/.Trash-" + std::to_string(getuid()) + "/files");
}

TEST(KnownLocations, BrowserFoldersPreferTheOnesThatExist) {
    Fixture f;
    // With neither browser folder present, each call gives its fallback path under .config.
    EXPECT_EQ(KnownLocations::chromeData(), f.home + "/.config/chromium");
    EXPECT_EQ(KnownLocations::firefoxProfiles(), f.home + "/.config/mozilla/firefox");
    std::filesystem::create_directories(f.home + "/.config/google-chrome");
    std::filesystem::create_directories(f.home + "/.mozilla/firefox");
    EXPECT_EQ(KnownLocations::chromeData(), f.home + "/.config/google-chrome");
    EXPECT_EQ(KnownLocations::firefoxProfiles(), f.home + "/.mozilla/firefox");
    // A plain file of that name is no browser folder.
    std::filesystem::remove(f.home + "/.mozilla/firefox");
    std::ofstream(f.home + "/.mozilla/firefox") << "x";
    // Once the name belongs to a regular file, the lookup falls back as if nothing were there.
    EXPECT_EQ(KnownLocations::firefoxProfiles(), f.home + "/.config/mozilla/firefox");
}

TEST(KnownLocations, XdgVariablesCountOnlyWhenAbsolute) {
    Fixture f;
    ScopedEnv data("XDG_DATA_HOME", "/xdg/data/");
    ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    // The absolute value is used without its trailing slash and the trash follows it; the relative
    // config value is ignored.
    EXPECT_EQ(KnownLocations::applicationSupport(), "/xdg/data");
    EXPECT_EQ(KnownLocations::userTrash(), "/xdg/data/Trash/files");
    EXPECT_EQ(KnownLocations::preferences(), f.home + "/.config");
}

TEST(KnownLocations, HomeFallsBackToThePasswordDatabase) {
    ScopedEnv home("HOME", "");
    // With HOME empty the answer must still be an absolute path, here taken from the password
    // database.
    const std::string fallback = KnownLocations::home();
    EXPECT_FALSE(fallback.empty());
    EXPECT_EQ(fallback.front(), '/');
}

TEST(KnownLocations, RootPrefixAndTilde) {
    Fixture f;
    EXPECT_EQ(KnownLocations::rootPrefixed("/Library/Caches"), "/Library/Caches");
    ScopedEnv root("KELVRA_ROOT", "/fixture/");
    // A trailing slash on the prefix does not double the separator, and relative paths get no
    // prefix.
    EXPECT_EQ(KnownLocations::rootPrefixed("/Library/Caches"), "/fixture/Library/Caches");
    EXPECT_EQ(KnownLocations::rootPrefixed("relative"), "relative");
    EXPECT_EQ(KnownLocations::expandTilde("~"), f.home);
    EXPECT_EQ(KnownLocations::expandTilde("~/Library/Mail"), f.home + "/Library/Mail");
    // Only a leading ~ on its own or ~/ is expanded; a tilde in mid-path or a ~name form stays as
    // written.
    EXPECT_EQ(KnownLocations::expandTilde("/tmp/~/x"), "/tmp/~/x");
    EXPECT_EQ(KnownLocations::expandTilde("~other/x"), "~other/x");
}

TEST(KnownLocations, ResolveMapsTargetLocations) {
    Fixture f;
    ScopedEnv root("KELVRA_ROOT", "/fixture");
    const std::string login = KnownLocations::loginName();
    struct Case {
        std::string target;
        std::string expected;
    };
    // Matching goes by whole path components, so CachesOther is not read as Caches. Browser paths
    // land on the fallback folders because the fresh home holds neither browser folder. Unmapped
    // paths under ~/Library stay literally under home, a /Users path for the login name maps to
    // home, and other absolute paths only gain the root prefix.
    for (const auto& c : std::vector<Case>{
             {"~/Library/Caches/com.x", f.home + "/.cache/com.x"},
             {"~/Library/Caches", f.home + "/.cache"},
             {"~/Library/CachesOther", f.home + "/Library/CachesOther"},
             {"~/Library/Application Support/Google/Chrome/Default", f.home + "/.config/chromium/Default"},
             {"~/Library/Application Support/Firefox/Profiles", f.home + "/.config/mozilla/firefox"},
             {"~/Library/Application Support/X", f.home + "/.local/share/X"},
             {"~/Library/Preferences/a.plist", f.home + "/.config/a.plist"},
             {"~/.Trash/old", f.home + "/.local/share/Trash/files/old"},
             {"~/Library/Mail/V9", f.home + "/Library/Mail/V9"},
             {"/Users/" + login + "/Pictures", f.home + "/Pictures"},
             {"/Library/Logs", "/fixture/Library/Logs"},
             {"relative/x", "relative/x"},
         }) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(KnownLocations::resolve(c.target), c.expected);
    }
}

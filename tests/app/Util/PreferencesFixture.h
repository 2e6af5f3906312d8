/*
 * Test fixture that builds a bundle holding only an Info.plist and Resources under temp_, points
 * the main bundle at it in SetUp and clears it in TearDown. It also aims XDG_CONFIG_HOME and
 * XDG_DATA_HOME into temp_, so the preferences suite is written at suiteFile.
 */
#pragma once

#include "TempDir.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// A bundle with Host Bundle Identifier "test.host", preferences and application data in a
// temporary folder, and helpers to add localization folders.
class PreferencesFixture : public ::testing::Test {
protected:
    using PropertyList = platform::foundation::PropertyList;

    // Info.plist is written before the bundle root is set. ASSERT_TRUE returns from SetUp on a
    // failed write, so the root is then left unset.
    void SetUp() override {
        std::filesystem::create_directories(resources());
        PropertyList::Dictionary info{{"Host Bundle Identifier", PropertyList("test.host")},
                                      {"CFBundleIdentifier", PropertyList("test.bundle")}};
        ASSERT_TRUE(PropertyList(info).writeFile(root() + "/Contents/Info.plist", PropertyList::Format::Xml));
        platform::foundation::Bundle::setMainBundleRootForTesting(root());
    }
    // Clearing the root stops later tests from reading a bundle whose folder is removed along with
    // temp_.
    void TearDown() override { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    std::string root() const { return (temp_.path() / "Test.app").string(); }
    std::string resources() const { return root() + "/Contents/Resources"; }
    // Where the suite named from "test.host" should be: the identifier plus ".UserDefaults.plist"
    // under the config folder.
    std::string suiteFile() const { return (temp_.path() / "config" / "test.host.UserDefaults.plist").string(); }
    // Writes strings as they are to <code>.lproj/Localization.strings, replacing any earlier
    // table; addEmptyFolder makes the folder with no table.
    void addLanguage(const std::string& code, const std::string& strings) const {
        std::filesystem::create_directories(resources() + "/" + code + ".lproj");
        std::ofstream(resources() + "/" + code + ".lproj/Localization.strings") << strings;
    }
    void addEmptyFolder(const std::string& code) const {
        std::filesystem::create_directories(resources() + "/" + code + ".lproj");
    }

    // Member order matters: temp_ is built first so the ScopedEnv initialisers can use its path,
    // and it is destroyed last, after both variables are restored.
    testsupport::TempDir temp_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
};

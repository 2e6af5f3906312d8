/*
 * Gives tests a throwaway application bundle and separate preference and data folders. SetUp
 * writes the Info.plist and registers the folder as the main bundle. TearDown clears that
 * registration so later tests see no bundle. The helper methods build the style table and the
 * language folders inside the Resources folder of the same bundle. The suite file path shows where
 * preferences keyed by the host identifier land under the redirected config folder.
 */
#pragma once

#include "TempDir.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// A bundle in a temporary folder, made the main bundle for the test: its Info.plist names the style
// table "FixtureUI.plist" and the host bundle identifier "test.host"; preferences and application
// data live in the same folder.
class BundleFixture : public ::testing::Test {
protected:
    using PropertyList = platform::foundation::PropertyList;

    // Resources must exist before the Info.plist is written, since that call creates the Contents
    // folder it goes into.
    void SetUp() override {
        std::filesystem::create_directories(resources());
        PropertyList::Dictionary info{{"File Name", PropertyList("Fixture")},
                                      {"Host Bundle Identifier", PropertyList("test.host")},
                                      {"CFBundleIdentifier", PropertyList("test.bundle")}};
        // An ASSERT here only ends SetUp early; gtest then skips the test body.
        ASSERT_TRUE(PropertyList(info).writeFile(contents() + "/Info.plist", PropertyList::Format::Xml));
        // The main bundle is pointed here only after the Info.plist is on disk, so the first read
        // of it finds the keys.
        platform::foundation::Bundle::setMainBundleRootForTesting(root());
    }
    // Clearing the root keeps this temporary bundle from leaking into tests that run later.
    void TearDown() override { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    std::string root() const { return (temp_.path() / "Fixture.app").string(); }
    std::string contents() const { return root() + "/Contents"; }
    std::string resources() const { return contents() + "/Resources"; }
    std::string tablePath() const { return resources() + "/FixtureUI.plist"; }
    // The file name is the host bundle identifier followed by the UserDefaults suffix, under the
    // redirected config folder.
    std::string suiteFile() const { return (temp_.path() / "config" / "test.host.UserDefaults.plist").string(); }

    void writeTable(const PropertyList& table) const {
        ASSERT_TRUE(table.writeFile(tablePath(), PropertyList::Format::Xml));
    }
    // Writes the strings file for a language, creating its .lproj folder first.
    void addLanguage(const std::string& code, const std::string& strings) const {
        addEmptyFolder(code);
        std::ofstream(resources() + "/" + code + ".lproj/Localization.strings") << strings;
    }
    // Makes a language folder that has no strings file in it.
    void addEmptyFolder(const std::string& code) const {
        std::filesystem::create_directories(resources() + "/" + code + ".lproj");
    }

    // temp_ is declared first so that it is built before the two environment members that take its
    // path.
    testsupport::TempDir temp_;
    // Redirect the XDG config and data homes into the temporary folder.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
};

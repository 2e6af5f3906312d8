/*
 * Fixture for style-table tests: SetUp writes Info.plist and makes the fresh bundle in temp_ the
 * main bundle, and TearDown clears it. writeTable writes a table to tablePath, and the
 * XDG_DATA_HOME override is what places the log under temp_.
 */
#pragma once

#include "TempDir.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// A bundle in a temporary folder whose Info.plist names the style table "FixtureUI.plist"; the
// application log goes under the same folder.
class StyleFixture : public ::testing::Test {
protected:
    using PropertyList = platform::foundation::PropertyList;

    void SetUp() override {
        std::filesystem::create_directories(resources());
        // tablePath joins the "File Name" value "Fixture" with "UI.plist", so this value and
        // tablePath must be changed together.
        PropertyList::Dictionary info{{"File Name", PropertyList("Fixture")}, {"CFBundleIdentifier", PropertyList("test.bundle")}};
        ASSERT_TRUE(PropertyList(info).writeFile(contents() + "/Info.plist", PropertyList::Format::Xml));
        platform::foundation::Bundle::setMainBundleRootForTesting(root());
    }
    void TearDown() override { platform::foundation::Bundle::setMainBundleRootForTesting(""); }

    std::string root() const { return (temp_.path() / "Fixture.app").string(); }
    std::string contents() const { return root() + "/Contents"; }
    std::string resources() const { return contents() + "/Resources"; }
    std::string tablePath() const { return resources() + "/FixtureUI.plist"; }
    // ASSERT_TRUE in a void helper returns only from the helper, so a test calling it goes on
    // after a failed write.
    void writeTable(const PropertyList& table) const {
        ASSERT_TRUE(table.writeFile(tablePath(), PropertyList::Format::Xml));
    }

    // temp_ is declared before dataHome_ so its path exists when the variable is set, and so it
    // outlives the restore.
    testsupport::TempDir temp_;
    testsupport::ScopedEnv dataHome_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
};

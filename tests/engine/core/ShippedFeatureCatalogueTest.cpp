#include <gtest/gtest.h>

#include <set>

#include "KelvraVersion.h"
#include "TempDir.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/ModuleInformation.h"
#include "platform/foundation/PropertyList.h"

using namespace kelvra;
using platform::foundation::PropertyList;

namespace {

const std::string kShipped = std::string(KELVRA_SOURCE_DIR) + "/resources/bundle/Feature.plist";

std::size_t countFinderKeys(const PropertyList& value) {
    std::size_t count = 0;
    if (const auto* dict = value.dictionary()) {
        count += dict->count("finder");
        for (const auto& [key, child] : *dict) count += countFinderKeys(child);
    } else if (const auto* array = value.array()) {
        for (const auto& child : *array) count += countFinderKeys(child);
    }
    return count;
}

}  // namespace

// Every consumer of the shipped catalogue addresses it by position or exact title; this checks
// each of those expectations at once.
TEST(ShippedFeatureCatalogue, SatisfiesEveryConsumer) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv home("HOME", dir.path().string());
    const auto modules = ModuleInformation::getModule(kShipped);

    // Nothing was skipped: every entry with a "finder" became a record (the special feature types
    // replace their catalogue categories, which are counted back in below).
    const auto raw = PropertyList::readFile(kShipped);
    ASSERT_TRUE(raw);
    std::size_t records = 0;
    for (const auto& module : modules) {
        ++records;
        for (const auto& feature : module->featureInfo) {
            ++records;
            for (const auto& category : feature->categoryInfo) {
                if (category->childrenCateogry) {
                    records += category->childrenCateogry->size();
                } else {
                    ++records;
                }
            }
        }
    }
    EXPECT_EQ(records, countFinderKeys(*raw));

    // Registry positions: module 1 features 0..8, module 2 features 0, 1, 2 and 8.
    ASSERT_GE(modules.size(), 3u);
    ASSERT_GE(modules[1]->featureInfo.size(), 9u);
    ASSERT_GE(modules[2]->featureInfo.size(), 9u);
    const auto& cleanup = modules[1]->featureInfo;
    const auto& tools = modules[2]->featureInfo;

    // Titles the system junk driver routes by, and a rule-driven first module that matches none.
    EXPECT_EQ(cleanup[1]->title, "iPhoto Junk");
    EXPECT_EQ(cleanup[2]->title, "Email Junk");
    EXPECT_EQ(cleanup[4]->title, "iTunes Junk");
    EXPECT_EQ(cleanup[5]->title, "Trash Bins");
    for (const char* special : {"iTunes Junk", "Email Junk", "Trash Bins", "iPhoto Junk"}) {
        EXPECT_NE(cleanup[0]->title, special);
    }

    // Large and old files: "All" holding the twelve groups at their fixed positions.
    ASSERT_EQ(cleanup[6]->categoryInfo.size(), 1u);
    const auto& all = cleanup[6]->categoryInfo[0];
    EXPECT_EQ(all->kind, static_cast<std::int64_t>(CategoryInfomationKind::LargeAndOldFileAllSet));
    ASSERT_TRUE(all->childrenCateogry);
    const std::vector<std::string> groups{"Archives",   "Pictures",  "Movies", "Music",   "Other",  "1 Year Ago",
                                          "1 Month Ago", "1 Week Ago", "Last Week", "Huge", "Average", "Small"};
    ASSERT_EQ(all->childrenCateogry->size(), groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ((*all->childrenCateogry)[i]->title, groups[i]);

    EXPECT_EQ(cleanup[7]->finderID, 7);  // the duplicate finder: its stop also halts the file hasher

    ASSERT_EQ(tools[0]->categoryInfo.size(), 3u);  // the uninstaller
    EXPECT_EQ(tools[0]->categoryInfo[2]->title, "Leftovers");

    // Scan state is keyed by feature number: no two features share one. Results are keyed by
    // category position, so category numbers run 0..n-1 in each feature.
    std::set<std::int64_t> featureNumbers;
    for (const auto& module : modules) {
        for (const auto& feature : module->featureInfo) {
            SCOPED_TRACE(feature->title);
            EXPECT_TRUE(featureNumbers.insert(feature->finderID).second);
            for (std::size_t i = 0; i < feature->categoryInfo.size(); ++i) {
                EXPECT_EQ(feature->categoryInfo[i]->finderID(), static_cast<std::int64_t>(i));
                for (const auto& url : feature->categoryInfo[i]->urls) EXPECT_TRUE(url.isFileURL());
            }
        }
    }

    // Kinds the scanners choose by, and folders for both platforms.
    auto hasKind = [](const FeatureInformationPtr& feature, CategoryInfomationKind kind) {
        for (const auto& c : feature->categoryInfo) {
            if (c->kind == static_cast<std::int64_t>(kind)) return true;
        }
        return false;
    };
    EXPECT_TRUE(hasKind(cleanup[0], CategoryInfomationKind::SystemCache));
    EXPECT_TRUE(hasKind(cleanup[2], CategoryInfomationKind::EmailAttachment));
    for (const auto* feature : {&cleanup[0], &cleanup[2], &cleanup[4], &cleanup[5]}) {
        for (const auto& category : (*feature)->categoryInfo) {
            SCOPED_TRACE(category->title);
            EXPECT_FALSE(category->urls.empty());  // a folderless category would never complete
        }
    }
    std::set<std::string> paths;
    for (const auto* feature : {&cleanup[0], &cleanup[5]}) {
        for (const auto& category : (*feature)->categoryInfo) {
            for (const auto& url : category->urls) paths.insert(url.path());
        }
    }
    const std::string h = dir.path().string();
    for (const std::string& expected : {h + "/Library/Caches", h + "/.cache", h + "/.thumbnails", h + "/.Trash",
                                        h + "/.local/share/Trash/files", std::string("/Library/Logs")}) {
        EXPECT_TRUE(paths.count(expected)) << expected;
    }
}

TEST(ShippedFeatureCatalogue, IsCopiedIntoTheBuiltBundle) {
    const auto modules = ModuleInformation::getModule(std::string(KELVRA_BUNDLE_DIR) + "/Contents/Resources/Feature.plist");
    EXPECT_EQ(modules.size(), ModuleInformation::getModule(kShipped).size());
}

/*
 * Writes feature catalogues as property lists into a temporary directory and checks how
 * FeatureModuleInfo maps positions in them onto its named record fields. Modules are keyed by
 * letters in reverse of their finder numbers, so only finder order can decide which module is
 * which. Each feature's finder is its module's finder times 100 plus its position, which lets a
 * test check every record's module link. Other checks count catalogue readings and copies, and
 * show that a short, malformed or missing catalogue leaves fields null rather than filled from
 * another position.
 */
#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"

#include "TempDir.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <set>

using platform::foundation::PropertyList;
using Dict = PropertyList::Dictionary;
using Array = PropertyList::Array;

namespace {

// A feature titled "m<module>f<feature>" with one category.
PropertyList feature(int module, int position) {
    // Module 1, position 3 gives "m1f3", the title the test expects on the field mapped to that
    // position.
    const std::string title = "m" + std::to_string(module) + "f" + std::to_string(position);
    // Module 2, position 8 gets finder 208, which divided by 100 gives back the owning module's
    // finder 2.
    return Dict{{"finder", module * 100 + position},
                {"status", 0},
                {"image", "i"},
                {"title", title},
                {"description", "d"},
                {"category", Array{Dict{{"finder", 0},
                                        {"status", 1},
                                        {"title", title + "c"},
                                        {"image", "i"},
                                        {"description", "d"},
                                        {"type", "Common"}}}}};
}

// Holds `features` features at positions 0 up to features - 1, each built from this module's
// finder.
PropertyList module(int finder, int features) {
    Array list;
    for (int i = 0; i < features; ++i) list.push_back(feature(finder, i));
    return Dict{{"finder", finder}, {"title", "module" + std::to_string(finder)},
                {"image", "i"},     {"description", "d"},
                {"version", "1"},   {"type", "t"},
                {"module", list}};
}

// Modules keyed in reverse so that only their finderID orders them.
Dict catalogue(int features = 9) {
    // Keys c, b, a hold finders 0, 1, 2; the module with finder 0 has a single feature, and the
    // tested fields are all in modules 1 and 2.
    return Dict{{"c", module(0, 1)}, {"b", module(1, features)}, {"a", module(2, features)}};
}

// Always writes the same file name, so a later write in the same directory replaces the earlier
// catalogue. A failed write is only an EXPECT, and the path is returned anyway.
std::string write(const testsupport::TempDir& dir, const PropertyList& root) {
    const std::string path = (dir.path() / "Feature.plist").string();
    EXPECT_TRUE(root.writeFile(path, PropertyList::Format::Xml));
    return path;
}

// Gives a readable "(none)" for a null field so a failure shows what was found instead of crashing
// on a null pointer.
std::string title(const kelvra::FeatureInformationPtr& record) {
    return record ? record->title : "(none)";
}

}  // namespace

TEST(FeatureModuleInfo, EachFieldIsItsPositionFromAReadingOfItsOwn) {
    testsupport::TempDir dir;
    const int before = FeatureModuleInfo::readingCount();
    FeatureModuleInfo registry(write(dir, catalogue()));
    // Thirteen readings for the thirteen fields checked below, one each.
    EXPECT_EQ(FeatureModuleInfo::readingCount() - before, 13);

    struct Case {
        kelvra::FeatureInformationPtr record;
        std::string expected;
    };
    // Module 1 positions 0 to 8 fill the first nine fields in order. Module 2's fields are not in
    // position order: privacy is at position 2 and maintenance at 1.
    for (const auto& c : std::vector<Case>{{registry.systemJunkModule, "m1f0"},
                                           {registry.iPhotoJunkModule, "m1f1"},
                                           {registry.mailTrashModule, "m1f2"},
                                           {registry.similarPhotoModule, "m1f3"},
                                           {registry.itunesJunkModule, "m1f4"},
                                           {registry.trashBinModule, "m1f5"},
                                           {registry.largeAndOldFilesModule, "m1f6"},
                                           {registry.duplicateFinderModule, "m1f7"},
                                           {registry.localicationModule, "m1f8"},
                                           {registry.uninstallerModuleInfo, "m2f0"},
                                           {registry.privacyModuleInfo, "m2f2"},
                                           {registry.maintenance, "m2f1"},
                                           {registry.optimization, "m2f8"}}) {
        SCOPED_TRACE(c.expected);
        ASSERT_NE(c.record, nullptr);
        EXPECT_EQ(c.record->title, c.expected);
        // The module link stays alive with the registry.
        const auto owner = c.record->moduleInfo.lock();
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->finderID, c.record->finderID / 100);
    }
    // Records of different positions get their own module and category objects, not shared ones.
    EXPECT_NE(registry.systemJunkModule->moduleInfo.lock(), registry.iPhotoJunkModule->moduleInfo.lock());
    EXPECT_NE(registry.systemJunkModule->categoryInfo[0], registry.iPhotoJunkModule->categoryInfo[0]);

    // A copy shares the records and does not read again.
    const int afterBuild = FeatureModuleInfo::readingCount();
    // The copy shares the registry's record pointers, and the reading count is unchanged.
    FeatureModuleInfo copy = registry;
    EXPECT_EQ(copy.privacyModuleInfo, registry.privacyModuleInfo);
    EXPECT_EQ(FeatureModuleInfo::readingCount(), afterBuild);
}

TEST(FeatureModuleInfo, MissingOrShiftedPositionsStayEmptyInsteadOfBorrowingAnother) {
    testsupport::TempDir dir;
    {
        SCOPED_TRACE("short catalogue");
        // With three features per module, position 2 still exists, so mailTrash and privacy are
        // filled; positions 3 and 8 do not, so those fields stay null.
        FeatureModuleInfo registry(write(dir, catalogue(3)));
        EXPECT_EQ(title(registry.mailTrashModule), "m1f2");
        EXPECT_EQ(registry.similarPhotoModule, nullptr);
        EXPECT_EQ(registry.optimization, nullptr);
        EXPECT_EQ(title(registry.privacyModuleInfo), "m2f2");
    }
    {
        SCOPED_TRACE("malformed feature");
        Dict root = catalogue();
        auto& features = *root["b"].dictionary()->at("module").array();
        // Position 2 of module 1 becomes a feature with no finder.
        features[2] = Dict{{"title", "no finder"}};
        auto shifted = PropertyList(root);
        FeatureModuleInfo registry(write(dir, shifted));
        // Positions before the malformed one are still read.
        EXPECT_EQ(title(registry.iPhotoJunkModule), "m1f1");
        EXPECT_EQ(registry.mailTrashModule, nullptr);
        EXPECT_EQ(registry.trashBinModule, nullptr) << "positions after the skipped feature are not trusted";
        EXPECT_EQ(title(registry.maintenance), "m2f1") << "another module is unaffected";
    }
    {
        SCOPED_TRACE("malformed module");
        Dict root = catalogue();
        // A module without a finder is added beside the good ones; the checks expect fields from
        // both module 1 and module 2 to be null.
        root["0"] = Dict{{"title", "module without finder"}};
        FeatureModuleInfo registry(write(dir, PropertyList(root)));
        EXPECT_EQ(registry.systemJunkModule, nullptr);
        EXPECT_EQ(registry.privacyModuleInfo, nullptr);
    }
    {
        SCOPED_TRACE("no catalogue");
        // A path that does not exist builds a registry with null fields rather than failing.
        FeatureModuleInfo registry((dir.path() / "absent.plist").string());
        EXPECT_EQ(registry.systemJunkModule, nullptr);
    }
}

/*
 * Checks how ModuleInformation::getModule turns a property-list catalogue into a tree of module,
 * feature and category records, and how updateModuleURL rewrites catalogue URLs. Helper functions
 * build catalogue dictionaries, Catalogue writes them to a temporary Feature.plist while HOME is
 * /home/u, and each test reads the file back and inspects the records. URL rewriting depends on
 * the HOME, XDG_CACHE_HOME, XDG_DATA_HOME and KELVRA_ROOT environment variables, which ScopedEnv
 * sets for one scope at a time. Malformed entries at any level are expected to be dropped silently
 * rather than failing the whole read.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/MD5.h"
#include "engine/core/ModuleInformation.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

using namespace kelvra;
using platform::foundation::PropertyList;
using testsupport::ScopedEnv;

namespace {

using Dict = PropertyList::Dictionary;
using Array = PropertyList::Array;

// Builds one catalogue category entry with status 1 and fixed image and description texts. Each
// URL is wrapped in its own dictionary under the key url. The urls key is left out entirely when
// no URL is given, which the categories with finders 7 and 9 in sample rely on.
PropertyList category(std::int64_t finder, const std::string& title, const std::string& type,
                      std::vector<std::string> urls = {}) {
    Dict dict{{"finder", finder}, {"status", 1}, {"title", title}, {"image", "img"}, {"description", "d"},
              {"type", type}};
    if (!urls.empty()) {
        Array list;
        for (auto& url : urls) list.push_back(Dict{{"url", url}});
        dict["urls"] = list;
    }
    return dict;
}

// Builds a feature entry with status 0. type and category are written only when present, so tests
// can cover a feature with neither key, one with a non-string type such as 42, and one with an
// empty category array.
PropertyList feature(std::int64_t finder, const std::string& title, std::optional<PropertyList> type,
                     std::optional<Array> categories) {
    Dict dict{{"finder", finder}, {"status", 0}, {"image", "fi"}, {"title", title}, {"description", "fd"}};
    if (type) dict["type"] = *type;
    if (categories) dict["category"] = *categories;
    return dict;
}

// Builds a module entry whose module key holds the feature array. version is always 1.0 and type
// is junk, and no test expects either to affect which records are produced.
PropertyList module(std::int64_t finder, const std::string& title, Array features) {
    return Dict{{"finder", finder},     {"title", title}, {"image", "mi"}, {"description", "md"},
                {"version", "1.0"},     {"type", "junk"}, {"module", features}};
}

// Owns a temporary directory and sets HOME to /home/u for as long as it lives, so every home
// expansion in a test holding one resolves to /home/u.
struct Catalogue {
    testsupport::TempDir dir;
    ScopedEnv home{"HOME", "/home/u"};

    // Writes root to Feature.plist in the temporary directory and returns its path. Every call
    // reuses that name, so a second write replaces the first catalogue.
    std::string write(const PropertyList& root, PropertyList::Format format = PropertyList::Format::Xml) {
        const std::string path = (dir.path() / "Feature.plist").string();
        EXPECT_TRUE(root.writeFile(path, format));
        return path;
    }
};

// Catalogue shared by several tests. It lists three modules out of finder order. Module 1 has two
// features, and the first of them carries four categories listed in the finder order 5, 2, 7, 9,
// with types that differ only in letter case and URLs that need home expansion.
PropertyList sample() {
    return Dict{
        {"zeta", module(3, "third", {feature(30, "f30", std::nullopt, std::nullopt)})},
        {"alpha", module(1, "first",
                         {feature(12, "second listed", "Plain",
                                  Array{category(5, "five", "SystemCache", {"file://~/Library/Caches/"}),
                                        category(2, "two", "systemcache", {"file:///Library/Logs/", "file://~/a/file://~/b"}),
                                        category(7, "seven", "EmailAttachment"), category(9, "nine", "Mail")}),
                          feature(11, "first listed", 42, Array{})})},
        {"beta", module(2, "second", {feature(20, "f20", std::nullopt, std::nullopt)})},
    };
}

}  // namespace

// Runs the same checks on an XML file and a binary file, so the reader must accept both formats
// and produce identical records.
TEST(ModuleInformation, OrdersKindsAndExpandsHome) {
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        SCOPED_TRACE(format == PropertyList::Format::Xml ? "xml" : "binary");
        Catalogue c;
        const auto modules = ModuleInformation::getModule(c.write(sample(), format));
        ASSERT_EQ(modules.size(), 3u);
        // Modules come out as finders 1, 2, 3 even though the initializer lists zeta, alpha, beta.
        EXPECT_EQ(modules[0]->finderID, 1);
        EXPECT_EQ(modules[1]->finderID, 2);
        EXPECT_EQ(modules[2]->finderID, 3);
        EXPECT_EQ(modules[0]->version, "1.0");

        // Features keep catalogue order; categories are sorted by finder.
        const auto& features = modules[0]->featureInfo;
        ASSERT_EQ(features.size(), 2u);
        EXPECT_EQ(features[0]->title, "second listed");
        EXPECT_EQ(features[1]->title, "first listed");
        // A feature whose type is the number 42 and whose category array is empty is still kept;
        // it just has no categories.
        EXPECT_EQ(features[1]->categoryInfo.size(), 0u);
        // moduleInfo is a weak back link to the owning module.
        EXPECT_EQ(features[0]->moduleInfo.lock(), modules[0]);

        const auto& categories = features[0]->categoryInfo;
        ASSERT_EQ(categories.size(), 4u);
        struct Expected {
            std::int64_t finder;
            std::int64_t kind;
            std::vector<std::string> urls;
        };
        const std::vector<Expected> expected{
            {2, 1, {"file:///Library/Logs/", "file:///home/u/a/file:///home/u/b"}},
            {5, 2, {"file:///home/u/Library/Caches/"}},
            {7, 4, {}},
            {9, 1, {}},
        };
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& cat = categories[i];
            EXPECT_EQ(cat->finderID(), expected[i].finder);
            EXPECT_EQ(cat->kind, expected[i].kind);
            std::vector<std::string> urls;
            for (const auto& url : cat->urls) urls.push_back(url.absoluteString());
            EXPECT_EQ(urls, expected[i].urls);
            // Categories read from the catalogue start with size 0, no children and level 0, and
            // state takes the catalogue status of 1.
            EXPECT_EQ(cat->size, 0);
            EXPECT_EQ(cat->state, 1);
            EXPECT_EQ(cat->levelInt, 0);
            EXPECT_TRUE(cat->childrens.empty());
            EXPECT_EQ(cat->featureInfo.lock(), features[0]);
            // The stored digest is the MD5 of identityText for the category as it was read.
            EXPECT_EQ(cat->hashValueString, MD5(cat->identityText()));
        }
    }
}

// Two feature types replace the catalogue categories with synthetic ones. The type text must match
// LaregeAndOldFiles exactly as spelt; LargeAndOldFiles is read as an ordinary feature.
TEST(ModuleInformation, SpecialFeatureTypes) {
    Catalogue c;
    const Array catalogueCategories{category(2, "b", "Common"), category(1, "a", "Common")};
    const auto modules = ModuleInformation::getModule(c.write(Dict{
        {"m", module(1, "m", {feature(1, "large", "LaregeAndOldFiles", catalogueCategories),
                              feature(2, "misspelt", "LargeAndOldFiles", catalogueCategories),
                              feature(3, "apps", "Uninstaller", catalogueCategories)})}}));
    ASSERT_EQ(modules.size(), 1u);
    const auto& features = modules[0]->featureInfo;
    ASSERT_EQ(features.size(), 3u);

    const auto& large = features[0];
    ASSERT_EQ(large->categoryInfo.size(), 1u);
    // The large-files feature gets one synthetic All category with finder 0 at level 0, and the
    // catalogue categories move beneath it.
    const auto& all = large->categoryInfo[0];
    EXPECT_EQ(all->title, "All");
    EXPECT_EQ(all->finderID(), 0);
    EXPECT_EQ(all->kind, static_cast<std::int64_t>(CategoryInfomationKind::LargeAndOldFileAllSet));
    EXPECT_EQ(all->levelInt, 0);
    ASSERT_TRUE(all->childrenCateogry);
    ASSERT_EQ(all->childrenCateogry->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& child = (*all->childrenCateogry)[i];
        EXPECT_EQ(child->finderID(), static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(child->levelInt, 1);
        EXPECT_EQ(child->featureInfo.lock(), large);
        // Children sit at level 1 and link back to the feature, but their parentCategory is not
        // set to All.
        EXPECT_TRUE(child->parentCategory.expired());
    }

    // Ordinary handling keeps both catalogue categories and sorts them by finder, so a, with
    // finder 1, comes first.
    EXPECT_EQ(features[1]->categoryInfo.size(), 2u);
    EXPECT_EQ(features[1]->categoryInfo[0]->title, "a");

    // Uninstaller drops the catalogue categories and gets three fixed App categories with finders
    // 0, 1 and 2, each with an allocated but empty child list.
    const auto& apps = features[2]->categoryInfo;
    ASSERT_EQ(apps.size(), 3u);
    const std::vector<std::string> titles{"All", "Unused", "Leftovers"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(apps[i]->title, titles[i]);
        EXPECT_EQ(apps[i]->finderID(), static_cast<std::int64_t>(i));
        EXPECT_EQ(apps[i]->kind, static_cast<std::int64_t>(CategoryInfomationKind::App));
        ASSERT_TRUE(apps[i]->childrenCateogry);
        EXPECT_TRUE(apps[i]->childrenCateogry->empty());
    }
}

// Only one well-formed path survives: module good, feature f, category ok. Everything else is
// dropped: the category without a title, the string in the category list, the category whose
// finder is the text 0, the string and the finder-only dictionary among the features, the module
// without a module array and the number at the top level.
TEST(ModuleInformation, BrokenEntriesAreSkippedNeverFatal) {
    Catalogue c;
    Dict noTitle{{"finder", 4}, {"status", 1}, {"image", ""}, {"description", ""}, {"type", "Common"}};
    const auto modules = ModuleInformation::getModule(c.write(Dict{
        {"good", module(1, "good",
                        {feature(1, "f", std::nullopt,
                                 Array{category(0, "ok", "Common", {"file:///ok/", "not a url", "file:///bad%zz", ""}),
                                       noTitle, "not a dictionary",
                                       Dict{{"finder", "0"}, {"status", 1}, {"title", "t"}, {"image", ""},
                                            {"description", ""}, {"type", "Common"}}}),
                         "not a feature",
                         Dict{{"finder", 2}}})},
        {"missing module array", Dict{{"finder", 2}, {"title", "t"}, {"image", ""}, {"description", ""},
                                      {"version", ""}, {"type", ""}}},
        {"not a module", 7},
    }));
    ASSERT_EQ(modules.size(), 1u);
    ASSERT_EQ(modules[0]->featureInfo.size(), 1u);
    const auto& categories = modules[0]->featureInfo[0]->categoryInfo;
    ASSERT_EQ(categories.size(), 1u);
    ASSERT_EQ(categories[0]->urls.size(), 1u);
    EXPECT_EQ(categories[0]->urls[0].absoluteString(), "file:///ok/");

    // A missing file, unparsable contents and a root that is an array all yield an empty list
    // instead of an error.
    EXPECT_TRUE(ModuleInformation::getModule((c.dir.path() / "missing.plist").string()).empty());
    c.dir.write("garbage.plist", "garbage");
    EXPECT_TRUE(ModuleInformation::getModule((c.dir.path() / "garbage.plist").string()).empty());
    EXPECT_TRUE(ModuleInformation::getModule(c.write(Array{1, 2})).empty());
}

// Each call builds fresh records, so changing a category size in one result leaves the other
// result untouched.
TEST(ModuleInformation, EveryReadMakesNewRecords) {
    Catalogue c;
    const std::string path = c.write(sample());
    const auto first = ModuleInformation::getModule(path);
    const auto second = ModuleInformation::getModule(path);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[0]->featureInfo[0]->categoryInfo[0], second[0]->featureInfo[0]->categoryInfo[0]);
    first[0]->featureInfo[0]->categoryInfo[0]->size = 99;
    EXPECT_EQ(second[0]->featureInfo[0]->categoryInfo[0]->size, 0);
}

TEST(ModuleInformation, HomeExpansion) {
    struct Case {
        std::string home;
        std::string text;
        std::string expanded;
    };
    for (const auto& c : std::vector<Case>{
             {"/home/u", "file://~/Library/Caches/", "file:///home/u/Library/Caches/"},
             {"/home/u", "file://~/a/file://~/b", "file:///home/u/a/file:///home/u/b"},
             {"/home/u", "file:///tmp/~/x", "file:///tmp/~/x"},
             {"/home/u", "file:///Library/Logs/", "file:///Library/Logs/"},
             {"/home/u", "FILE://~/x", "FILE://~/x"},
             {"/home/My User", "file://~/x", "file:///home/My%20User/x"},
         }) {
        SCOPED_TRACE(c.text);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(ModuleInformation::updateModuleURL(c.text), c.expanded);
    }
}

// Home-relative .cache and .local/share folders map onto XDG_CACHE_HOME and XDG_DATA_HOME. They
// match only as whole folder names, so .cachex and .local/sharing keep plain home expansion. With
// both variables unset, the home folder is used.
TEST(ModuleInformation, CacheAndDataRulesFollowTheXdgFolders) {
    struct Case {
        std::string cache;  // "" leaves the variable unset
        std::string data;
        std::string text;
        std::string expanded;
    };
    ScopedEnv home("HOME", "/home/u");
    for (const auto& c : std::vector<Case>{
             {"/c", "/d", "file://~/.cache/", "file:///c/"},
             {"/c", "/d", "file://~/.local/share/Trash/files/", "file:///d/Trash/files/"},
             {"/c", "/d", "file://~/.cachex/ file://~/.local/sharing/",
              "file:///home/u/.cachex/ file:///home/u/.local/sharing/"},
             {"/my cache", "/d", "file://~/.cache/a", "file:///my%20cache/a"},
             {"", "", "file://~/.cache/ file://~/.local/share/xorg/",
              "file:///home/u/.cache/ file:///home/u/.local/share/xorg/"},
         }) {
        SCOPED_TRACE(c.text);
        ScopedEnv cache("XDG_CACHE_HOME", c.cache);
        ScopedEnv data("XDG_DATA_HOME", c.data);
        EXPECT_EQ(ModuleInformation::updateModuleURL(c.text), c.expanded);
    }
}

// With no argument, getModule reads Contents/Resources/Feature.plist under the main bundle root,
// and a bundle without that file gives no modules. Resetting the root to the empty string at the
// end keeps later tests away from the temporary bundle.
TEST(ModuleInformation, DefaultPathIsTheMainBundlesCatalogue) {
    Catalogue c;
    const std::string path = c.write(sample());
    std::filesystem::create_directories(c.dir.path() / "T.app/Contents/Resources");
    std::filesystem::copy_file(path, c.dir.path() / "T.app/Contents/Resources/Feature.plist");
    platform::foundation::Bundle::setMainBundleRootForTesting((c.dir.path() / "T.app").string());
    EXPECT_EQ(ModuleInformation::getModule().size(), 3u);
    platform::foundation::Bundle::setMainBundleRootForTesting((c.dir.path() / "Empty.app").string());
    EXPECT_TRUE(ModuleInformation::getModule().empty());
    platform::foundation::Bundle::setMainBundleRootForTesting("");
}

TEST(ModuleInformation, SystemFoldersMoveUnderTheRootPrefix) {
    Catalogue c;
    const auto path = c.write(Dict{{"m", module(1, "m", {feature(1, "f", std::nullopt,
                                                                 Array{category(0, "c", "Common",
                                                                                {"file:///Library/Logs/", "file://~/Library/Logs/",
                                                                                 "https://example.com/x"})})})}});
    // Reads the catalogue again on each call, so the URLs reflect the environment at that moment.
    auto urlsOf = [&] {
        std::vector<std::string> texts;
        const auto modules = ModuleInformation::getModule(path);
        for (const auto& url : modules[0]->featureInfo[0]->categoryInfo[0]->urls) {
            texts.push_back(url.absoluteString());
        }
        return texts;
    };
    EXPECT_EQ(urlsOf(), (std::vector<std::string>{"file:///Library/Logs/", "file:///home/u/Library/Logs/",
                                                  "https://example.com/x"}));
    {
        ScopedEnv root("KELVRA_ROOT", "/fixture root");
        EXPECT_EQ(urlsOf(), (std::vector<std::string>{"file:///fixture%20root/Library/Logs/",
                                                      "file:///home/u/Library/Logs/", "https://example.com/x"}));
    }
    {
        // A home inside the fixture root is not prefixed twice.
        ScopedEnv root("KELVRA_ROOT", "/home");
        EXPECT_EQ(urlsOf()[1], "file:///home/u/Library/Logs/");
    }
}

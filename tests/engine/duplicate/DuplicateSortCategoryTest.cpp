/*
 * Checks how the duplicate engine tidies its result after a clean. sortCategory drops deleted
 * copies, removes groups left with a single copy, sums the bytes freed and joins the error text. A
 * table of hand-built groups runs the first test through categoryWith. The second runs a real scan
 * and clean over hard-linked files, with the privilege helper forced to fail so only direct
 * removals can succeed. The third pins the name measures and digests used to compare folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../clean/CleanFixture.h"
#include "DuplicateFixture.h"
#include "engine/clean/CleanService.h"
#include "engine/clean/PrivilegeHelper.h"
#include "engine/core/FilesKind.h"
#include "engine/duplicate/DuplicateFileTree.h"
#include "engine/duplicate/DuplicateFolderInfo.h"
#include "engine/duplicate/DuplicateNode.h"
#include "engine/core/StringExtension.h"

namespace duplicatetest {
namespace {

using kelvra::CategoryInformationPtr;
using kelvra::DeleteStatus;
using kelvra::FileInformationPtr;
using kelvra::FilesKind;

// One copy in a built group: state 1 ticks it, deleted says whether its removal succeeded, and
// error becomes its delete error text when a ticked copy was not deleted.
struct Copy {
    std::int64_t state;
    bool deleted;
    std::string error;
};

// One table row: the group's tick state (1 for all, -1 for mixed, 0 for none, as the row names use
// them), its copies, and what sortCategory must report: copies left, freed bytes, error count and
// joined error text; folder builds folder copies instead of files.
struct Case {
    std::string name;
    std::int64_t groupState;
    std::vector<Copy> copies;
    int copiesLeft;  // 0: the group is dropped
    std::int64_t bytes;
    std::size_t errors;
    std::string text;
    bool folder = false;
};

// One group of copies of 10 bytes each, every copy its own inode; a folder copy frees 7.
CategoryInformationPtr categoryWith(const Case& c, const std::filesystem::path& base) {
    auto category = std::make_shared<kelvra::CategoryInformation>(
        0, 70, "Duplicate Files", "", 0, "", 1, std::vector<platform::foundation::URL>{},
        std::vector<FileInformationPtr>{}, nullptr, std::any(), 0, false);
    // The same kind goes on the group and on every copy, so the folder row is filed as a folder
    // throughout.
    const auto kind = static_cast<std::int64_t>(c.folder ? FilesKind::Folder : FilesKind::File);
    auto group = std::make_shared<kelvra::FileInformation>(
        c.groupState, 0, 70, "group", "", 0, kelvra::Date{}, platform::foundation::URL(), "", true, false, std::any(),
        std::vector<FileInformationPtr>{}, category, kind, 0, nullptr);
    for (std::size_t i = 0; i < c.copies.size(); ++i) {
        const Copy& made = c.copies[i];
        // Each copy gets finder number i and its own inode 100+i, so the freed-byte count never
        // depends on another copy sharing a link.
        auto copy = std::make_shared<kelvra::FileInformation>(
            made.state, static_cast<std::int64_t>(i), 0, "copy" + std::to_string(i), "", 10, kelvra::Date{},
            platform::foundation::URL::fileURL((base / ("copy" + std::to_string(i) + ".txt")).string(), c.folder),
            "", true, false,
            DuplicateScanService::CopyIdentity{1, static_cast<ino_t>(100 + i), 1, c.folder ? 7 : 10},
            std::vector<FileInformationPtr>{}, category, kind, 0, group);
        copy->deleteStatus = static_cast<std::int64_t>(made.deleted ? DeleteStatus::DeleteSuccess : DeleteStatus::None);
        // A ticked copy that was not deleted becomes a failed delete carrying its error text; an
        // unticked copy keeps None, so it counts as neither freed nor failed.
        if (made.state == 1 && !made.deleted) {
            copy->deleteStatus = static_cast<std::int64_t>(DeleteStatus::DeleteError);
            copy->deleteErrorDesc = made.error;
        }
        group->childrens.push_back(copy);
    }
    category->childrens.push_back(group);
    return category;
}

TEST_F(DuplicateTest, SortingAfterACleanDropsWhatWentAndCountsFreedBytes) {
    // Worked row: 'all ticked, one of three failed' frees 2 × 10 = 20 bytes and leaves one copy,
    // which no longer forms a group, so copiesLeft is 0; errors from all-ticked groups end in a
    // comma ('e1,') while the mixed row's error ends in a newline.
    const std::vector<Case> cases{
        {"all ticked, all deleted", 1, {{1, true, ""}, {1, true, ""}}, 0, 20, 0, ""},
        {"all ticked, one of three failed", 1, {{1, true, ""}, {1, false, "e1"}, {1, true, ""}}, 0, 20, 1, "e1,"},
        {"all ticked, two of three failed", 1, {{1, true, ""}, {1, false, "x"}, {1, false, "y"}}, 2, 10, 2, "x,y,"},
        {"mixed, one deleted", -1, {{1, true, ""}, {0, false, ""}, {0, false, ""}}, 2, 10, 0, ""},
        {"mixed, two deleted", -1, {{1, true, ""}, {1, true, ""}, {0, false, ""}}, 0, 20, 0, ""},
        {"mixed, one failed", -1, {{1, false, "bad"}, {0, false, ""}}, 2, 0, 1, "bad\n"},
        {"unticked", 0, {{0, false, ""}, {0, false, ""}}, 2, 0, 0, ""},
        {"folder copy frees its single-link files", -1, {{1, true, ""}, {0, false, ""}, {0, false, ""}}, 2, 7, 0, "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto category = categoryWith(c, dir.path());
        const auto [bytes, errors, text] = DuplicateScanService::sortCategory(category);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(errors.size(), c.errors);
        EXPECT_EQ(text, c.text);
        ASSERT_EQ(category->childrens.size(), c.copiesLeft == 0 ? 0u : 1u);
        // The category always ends up with seven kind subcategories, even when its only group was
        // dropped.
        ASSERT_TRUE(category->childrenCateogry.has_value());
        EXPECT_EQ(category->childrenCateogry->size(), 7u);
        if (c.copiesLeft == 0) {
            EXPECT_EQ(category->size, 0);
            continue;
        }
        const auto& group = category->childrens.front();
        ASSERT_EQ(group->childrens.size(), static_cast<std::size_t>(c.copiesLeft));
        // The surviving group is unticked, renumbered as finder 0 and resized to its remaining
        // copies, e.g. two copies left give 20.
        EXPECT_EQ(group->state, 0);
        EXPECT_EQ(group->finderID(), 0);
        EXPECT_EQ(group->size, 10 * c.copiesLeft);
        EXPECT_EQ(category->size, group->size);
        for (std::size_t j = 0; j < group->childrens.size(); ++j) {
            // Survivors are renumbered from 0 in order, and each points at the group's number 0 as
            // its parent.
            EXPECT_EQ(group->childrens[j]->finderID(), static_cast<std::int64_t>(j));
            EXPECT_EQ(group->childrens[j]->parentFinderID, 0);
            EXPECT_EQ(group->childrens[j]->state, 0);
        }
        const auto& kinds = *category->childrenCateogry;
        // The group must be filed under kind index 0 for files or 1 for folders, and always under
        // index 5, each time carrying the group's size.
        const std::vector<std::int64_t> filedUnder = c.folder ? std::vector<std::int64_t>{1, 5}
                                                              : std::vector<std::int64_t>{0, 5};
        for (std::int64_t kind : filedUnder) {
            EXPECT_EQ(kinds[static_cast<std::size_t>(kind)]->childrens.size(), 1u) << kinds[kind]->title;
            EXPECT_EQ(kinds[static_cast<std::size_t>(kind)]->size, group->size);
        }
    }
}

TEST_F(DuplicateTest, ADuplicateCleanCountsAnInodeOnlyWhenItsLastLinkGoes) {
    const fs::path root = dir.path() / "scan" / "c";
    const auto a1 = file("scan/c/a1", 1000, 'a');
    // a1 and a2 are two links to one inode, while a3 has the same content on its own inode; the b
    // files repeat this pattern at 2000 bytes.
    fs::create_hard_link(a1, root / "a2");
    file("scan/c/a3", 1000, 'a');
    const auto b1 = file("scan/c/b1", 2000, 'b');
    fs::create_hard_link(b1, root / "b2");
    file("scan/c/b3", 2000, 'b');
    Delivery delivery;
    const auto result = scan({root}, delivery);
    ASSERT_EQ(result->childrens.size(), 2u);
    for (const auto& group : result->childrens) {
        // Both groups become mixed with a1, a2 and b1 ticked, so the a inode loses both of its
        // links while the b inode keeps b2.
        group->state = -1;
        for (const auto& copy : group->childrens) {
            const std::string& name = copy->title;
            copy->state = (name == "a1" || name == "a2" || name == "b1") ? 1 : 0;
        }
    }

    // Everything here may be removed directly; a request to the helper would fail the clean.
    kelvra::PrivilegeHelper::shard().setProxyOverride([] {
        return std::pair<kelvra::HelperProxy, std::optional<std::string>>{nullptr, std::string("no helper")};
    });
    auto recorder = std::make_shared<cleantest::Recorder>();
    kelvra::CleanService::cleanDuplicateAndSimilarCategorys(result, kelvra::CleanServiceType::Duplicate, recorder);
    ASSERT_TRUE(recorder->waitForFinish());
    // The real helper is restored only after the clean has finished, so the override covers every
    // request made during it.
    kelvra::PrivilegeHelper::shard().resetForTesting();
    EXPECT_FALSE(fs::exists(root / "a1"));
    EXPECT_FALSE(fs::exists(root / "a2"));
    EXPECT_FALSE(fs::exists(root / "b1"));
    EXPECT_EQ(recorder->size, 1000) << "b1 still has its link b2, so deleting it freed nothing";
    EXPECT_TRUE(recorder->errors.empty());
    EXPECT_EQ(groups(result), (std::vector<std::vector<std::string>>{{"scan/c/b2", "scan/c/b3"}}))
        << "the sort ran: the group left with one copy is gone";
    // 4000 is the two surviving 2000-byte copies, b2 and b3.
    EXPECT_EQ(result->size, 4000);
}

TEST(DuplicateFolderTree, MeasuresAndDigestsOfNames) {
    using kelvra::DuplicateFolderInfo;
    using kelvra::DuplicateNode;
    // The value is 0 for two strings holding the same letters in another order, and the same
    // whichever of the two arguments is empty.
    EXPECT_EQ(DuplicateFolderInfo::calculateValue("ab", "ba"), 0);
    EXPECT_EQ(DuplicateFolderInfo::calculateValue("a", ""), 97);
    EXPECT_EQ(DuplicateFolderInfo::calculateValue("", "a"), 97);
    EXPECT_EQ(DuplicateFolderInfo::calculateValue("\xc3\xa9", "\xe2\x82\xac"), 0);
    // The digest ignores the order of names; the md5 of cba check shows the names are put in
    // descending order and concatenated before hashing.
    EXPECT_EQ(DuplicateNode::calculationDistanceString({"b", "a", "c"}),
              DuplicateNode::calculationDistanceString({"c", "b", "a"}));
    EXPECT_EQ(DuplicateNode::calculationDistanceString({"a", "c", "b"}), kelvra::md5("cba"));
    EXPECT_EQ(DuplicateNode::calculationDistanceString({}), "d41d8cd98f00b204e9800998ecf8427e");
    // Two nodes built from equal arguments each get their own folderInfo, and the constructor
    // fills neither sameFiles nor childrenNode.
    DuplicateNode first(1, 2, 0, {"/a"}, {"/a/f"});
    DuplicateNode second(1, 2, 0, {"/a"}, {"/a/f"});
    ASSERT_NE(first.folderInfo, nullptr);
    EXPECT_NE(first.folderInfo, second.folderInfo);
    EXPECT_EQ(first.folderPaths, std::vector<std::string>{"/a"});
    EXPECT_TRUE(first.sameFiles.empty());
    EXPECT_TRUE(first.childrenNode.empty());
}

}  // namespace
}  // namespace duplicatetest

/*
 * Checks the engine's record types: the MD5 helper, the identity and hash texts of file and
 * category records, raw-value conversions of the enumerations, ownership through weak back links,
 * and RecordArena, which places records in blocks and releases a block once its last record is
 * gone. makeFile and makeCategory fill the long positional constructors with fixed values, so each
 * test varies only the fields it checks.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <unordered_set>

#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/FileInformation.h"
#include "engine/core/FilesKind.h"
#include "engine/core/MD5.h"
#include "engine/core/ModuleInformation.h"
#include "engine/core/RecordArena.h"
#include "engine/core/ScanFilesInformation.h"

using namespace kelvra;
using platform::foundation::URL;

namespace {

// Only state, finder, parent finder, title, size, path and kind vary. Every other constructor
// argument is fixed, with no children, no parent category and no parent file.
FileInformationPtr makeFile(std::int64_t finderID, std::int64_t parentFinderID, std::int64_t size, const std::string& path,
                            std::string title = "t", std::int64_t state = 0, std::int64_t kind = 1) {
    return std::make_shared<FileInformation>(state, finderID, parentFinderID, std::move(title), "", size, Date(),
                                             URL::fileURL(path, false), "a description", true, false, std::any(),
                                             std::vector<FileInformationPtr>{}, nullptr, kind, 0, nullptr);
}

// Builds a category with no children, no owning feature and no attachment. Its digest is already
// set on construction, as IdentityDigest shows.
CategoryInformationPtr makeCategory(std::int64_t finderID, std::int64_t kind, std::int64_t size, std::vector<URL> urls,
                                    std::string title = "c", std::int64_t state = 0) {
    return std::make_shared<CategoryInformation>(state, finderID, std::move(title), "", size, "", kind, std::move(urls),
                                                 std::vector<FileInformationPtr>{}, nullptr, std::any(), 0, false);
}

}  // namespace

// Digests are upper-case hex. The cases cover empty input, the 55, 56 and 64-byte block
// boundaries, and two byte encodings of the same accented word.
TEST(MD5, UpperCaseDigestOfUtf8Bytes) {
    struct Case {
        std::string text;
        std::string digest;
    };
    for (const auto& c : std::vector<Case>{
             {"", "D41D8CD98F00B204E9800998ECF8427E"},
             {"a", "0CC175B9C0F1B6A831C399E269772661"},
             {"abc", "900150983CD24FB0D6963F7D28E17F72"},
             {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
             {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
             {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
             {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
              "57EDF4A22BE3C955AC49DA2E2107B67A"},
             // 55 bytes fit one block; 56 and 64 need two.
             {std::string(55, 'x'), "04364420E25C512FD958A70738AA8F72"},
             {std::string(56, 'x'), "668A72D5BA17F08E62DABCAFAD6DB14B"},
             {std::string(64, 'x'), "C1BB4F81D892B2D57947682AEB252456"},
             // Precomposed and decomposed accents are different bytes, so different digests.
             {"caf\xc3\xa9", "07117FE4A1EBD544965DC19573183DA2"},
             {"cafe\xcc\x81", "10A85865CE7A7D2F0DC3FAF37C617A8D"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MD5(c.text), c.digest);
    }
}

// hashValueString is finder:parent:size:url and is fixed when the finder is assigned. Changing
// size or parent alone keeps the old text until setFinderID runs again, even with the same finder.
// For example, size 4096 changed to 10 still reads 3:1:4096 until setFinderID(3) gives 3:1:10.
TEST(FileInformation, HashTextFollowsFinderIDAssignments) {
    auto file = makeFile(3, 1, 4096, "/tmp/a");
    EXPECT_EQ(file->hashValueString(), "3:1:4096:file:///tmp/a");
    EXPECT_EQ(makeFile(-2, 1, 0, "/x")->hashValueString().rfind("-2:", 0), 0u);

    file->size = 10;
    EXPECT_EQ(file->hashValueString(), "3:1:4096:file:///tmp/a");
    file->setFinderID(file->finderID());
    EXPECT_EQ(file->hashValueString(), "3:1:10:file:///tmp/a");
    file->parentFinderID = -7;
    file->size = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(file->hashValueString(), "3:1:10:file:///tmp/a");
    // Both int64 extremes are printed in full, without clamping.
    file->setFinderID(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(file->hashValueString(), "-9223372036854775808:-7:9223372036854775807:file:///tmp/a");

    // A new record starts with delete status 0 and an empty error text.
    EXPECT_EQ(file->deleteStatus, 0);
    EXPECT_EQ(file->deleteErrorDesc, "");
}

// icon can be assigned from the error text and read back through str() or an implicit string
// conversion, for empty, short and 300-character texts alike.
TEST(FileInformation, IconAndErrorTextsReadAsTheTextsLastGiven) {
    auto file = makeFile(1, 0, 0, "/x");
    EXPECT_TRUE(file->icon.empty());
    for (const std::string& text : {std::string("denied"), std::string(), std::string(300, 'e'), std::string("x")}) {
        SCOPED_TRACE(text.size());
        file->deleteErrorDesc = text;
        file->icon = file->deleteErrorDesc;
        EXPECT_EQ(file->deleteErrorDesc, text);
        EXPECT_EQ(file->deleteErrorDesc.empty(), text.empty());
        EXPECT_EQ(file->icon.str(), text);
        EXPECT_EQ(file->deleteErrorDesc + ",", text + ",");
        const std::string copied = file->icon;
        EXPECT_EQ(copied, text);
    }
}

// Equality and hash use only finder, parent finder, size and URL. Title, state and kind differ
// here, yet the two records compare equal, so a set using PtrHash and PtrEqual, which look through
// the pointers, keeps just one.
TEST(FileInformation, IdentityIsFinderParentSizeAndURL) {
    auto a = makeFile(1, 2, 30, "/x", "one", 0, 0);
    auto b = makeFile(1, 2, 30, "/x", "two", 1, 1);
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->hash(), b->hash());
    std::unordered_set<FileInformationPtr, FileInformation::PtrHash, FileInformation::PtrEqual> set{a, b};
    EXPECT_EQ(set.size(), 1u);

    // Each of these records differs from a in exactly one identity field.
    for (const auto& other : {makeFile(9, 2, 30, "/x"), makeFile(1, 3, 30, "/x"), makeFile(1, 2, 31, "/x"),
                              makeFile(1, 2, 30, "/y")}) {
        SCOPED_TRACE(other->hashValueString());
        EXPECT_FALSE(*a == *other);
    }
}

// Each fromRaw returns an empty optional outside its enumeration's range. Category kinds start at
// 1, so 0 and 14 are rejected while 1 and 13 are accepted.
TEST(Records, EnumerationConversions) {
    EXPECT_FALSE(filesKindFromRaw(5));
    EXPECT_FALSE(filesKindFromRaw(-1));
    EXPECT_EQ(filesKindFromRaw(4), FilesKind::Maintenance);
    EXPECT_FALSE(deleteStatusFromRaw(4));
    EXPECT_FALSE(deleteStatusFromRaw(-1));
    EXPECT_EQ(deleteStatusFromRaw(1), DeleteStatus::Deleteing);
    EXPECT_FALSE(categoryInfomationKindFromRaw(0));
    EXPECT_FALSE(categoryInfomationKindFromRaw(14));
    EXPECT_EQ(categoryInfomationKindFromRaw(1), CategoryInfomationKind::Common);
    EXPECT_EQ(categoryInfomationKindFromRaw(13), CategoryInfomationKind::AnalysisDisk);
    EXPECT_FALSE(largeAndOldFilesKindFromRaw(4));
    EXPECT_EQ(duplicateKindFromRaw(5), DuplicateKind::ByOther);
}

TEST(ScanFilesInformation, TotalsDefaultToZero) {
    const ScanFilesInformation totals(URL::fileURL("/tmp", true));
    EXPECT_EQ(totals.folderSize + totals.folderNumber + totals.fileSize + totals.fileNumber, 0);
}

// identityText is finder:kind:size:[URLs joined by comma and space]: followed by a final field
// that reads 0 with no children, and hashValueString is its MD5.
TEST(CategoryInformation, IdentityDigest) {
    auto caches = makeCategory(2, 2, 0, {*URL::parse("file:///Users/u/Library/Caches/")});
    EXPECT_EQ(caches->identityText(), "2:2:0:[file:///Users/u/Library/Caches/]:0");
    EXPECT_EQ(caches->hashValueString, "B98AC0730576F21B951115DE2368E8C2");

    auto empty = makeCategory(5, 1, 0, {});
    EXPECT_EQ(empty->identityText(), "5:1:0:[]:0");
    EXPECT_EQ(empty->hashValueString, "4E8A1BDE051501AD310E04E248B0F6AF");
    // A plain category has no child-category list and no parent.
    EXPECT_FALSE(empty->childrenCateogry);
    EXPECT_TRUE(empty->parentCategory.expired());

    // A negative finder and a negative size are written as given.
    auto two = makeCategory(-1, 1, -7, {*URL::parse("file:///a/"), *URL::parse("http://h/b")});
    EXPECT_EQ(two->identityText(), "-1:1:-7:[file:///a/, http://h/b]:0");

    // Title and state play no part.
    EXPECT_EQ(makeCategory(2, 2, 0, {*URL::parse("file:///Users/u/Library/Caches/")}, "other title", 1)->hashValueString,
              caches->hashValueString);
}

// Adding a child and changing size do not touch the stored digest. Only setFinderID recomputes it,
// and the final identity field then reads 1 after the one child was added.
TEST(CategoryInformation, DigestChangesOnlyWhenFinderIDIsAssigned) {
    auto category = makeCategory(5, 1, 0, {});
    const std::string before = category->hashValueString;
    category->childrens.push_back(makeFile(0, 5, 1, "/f"));
    category->size = 1;
    EXPECT_EQ(category->hashValueString, before);
    category->setFinderID(5);
    EXPECT_EQ(category->identityText(), "5:1:1:[]:1");
    EXPECT_EQ(category->hashValueString, MD5("5:1:1:[]:1"));
    EXPECT_EQ(category->hashValueString.size(), 32u);
    // The digest is 32 upper-case hex characters.
    EXPECT_EQ(category->hashValueString.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

// Owning links run downward, from module to feature to category to file to child file, while every
// link back up is weak. So when the local pointers go out of scope the whole tree is freed, with
// no cycle keeping it alive.
TEST(Records, DroppedTreeIsFreedDespiteBackLinks) {
    std::weak_ptr<ModuleInformation> moduleWatch;
    std::weak_ptr<FileInformation> fileWatch;
    {
        auto module = std::make_shared<ModuleInformation>(1, "m", "t", "", "", "1", std::vector<FeatureInformationPtr>{});
        auto feature = std::make_shared<FeatureInformation>(1, 0, "", "f", "", std::vector<CategoryInformationPtr>{},
                                                            module, std::any());
        module->featureInfo.push_back(feature);
        auto category = std::make_shared<CategoryInformation>(0, 0, "c", "", 0, "", 1, std::vector<URL>{},
                                                              std::vector<FileInformationPtr>{}, feature, std::any(), 0,
                                                              false);
        feature->categoryInfo.push_back(category);
        auto parent = makeFile(0, 0, 1, "/p");
        auto child = std::make_shared<FileInformation>(0, 0, 0, "c", "", 1, Date(), URL::fileURL("/p/c", false), "",
                                                       true, false, std::any(), std::vector<FileInformationPtr>{},
                                                       category, 1, 1, parent);
        parent->childrens.push_back(child);
        category->childrens.push_back(parent);
        EXPECT_EQ(child->parentCategoryInfo.lock(), category);
        EXPECT_EQ(child->parentFileInfo.lock(), parent);
        EXPECT_EQ(category->featureInfo.lock()->moduleInfo.lock(), module);
        moduleWatch = module;
        fileWatch = child;
    }
    EXPECT_TRUE(moduleWatch.expired());
    EXPECT_TRUE(fileWatch.expired());
}

// Four threads allocate records through makeArenaShared at once. The test then frees every odd
// record and checks that each even one still holds its title, size, hash text and attachment, so
// freeing a record must not disturb its neighbours in a block.
TEST(RecordArena, RecordsMadeOnManyThreadsKeepTheirFieldsAndBlocksGoBackWithTheirLastRecord) {
    const std::size_t before = RecordArena::mappedBlocks();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;  // about 6 MiB of records: several blocks
    std::vector<std::vector<FileInformationPtr>> made(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &made] {
                for (int k = 0; k < kPerThread; ++k) {
                    const std::string name = std::to_string(t) + "-" + std::to_string(k);
                    made[t].push_back(makeArenaShared<FileInformation>(
                        0, k, t, "title " + name, "", k * 10 + t, Date(), URL::fileURL("/arena/" + name, false), "",
                        true, false, std::any(name), std::vector<FileInformationPtr>{}, nullptr, 1, 0, nullptr));
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    // The records need more than one new block beyond those mapped before.
    EXPECT_GT(RecordArena::mappedBlocks(), before + 1);
    const auto intact = [](const FileInformationPtr& record, int t, int k) {
        const std::string name = std::to_string(t) + "-" + std::to_string(k);
        return record->title == "title " + name && record->size == k * 10 + t &&
               record->hashValueString() == std::to_string(k) + ":" + std::to_string(t) + ":" +
                                                std::to_string(k * 10 + t) + ":file:///arena/" + name &&
               std::any_cast<std::string>(record->attachInformation) == name;
    };
    // Every other record released first: the rest must be untouched by it.
    for (int t = 0; t < kThreads; ++t)
        for (int k = 1; k < kPerThread; k += 2) made[t][k].reset();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kPerThread; k += 2) {
            ASSERT_TRUE(intact(made[t][k], t, k)) << t << "-" << k;
        }
    }
    made.clear();
    EXPECT_LE(RecordArena::mappedBlocks(), before) << "the ended threads' blocks went with their last records";
    // A request larger than kLargestPiece is refused with bad_alloc instead of being placed in a
    // block.
    EXPECT_THROW(RecordArena::allocate(RecordArena::kLargestPiece + 1, 8), std::bad_alloc);
}

// One thread builds 3000 records per round and another thread frees them. Each round's first
// record lands at the same address and never needs more than one extra block, so the scanning
// thread must cut its freed block again rather than take a new one.
TEST(RecordArena, AThreadScanningAgainAndAgainCutsItsFreedBlockAgainAndKeepsNoMore) {
    const std::size_t before = RecordArena::mappedBlocks();
    constexpr int kRecords = 3000;  // under 1 MiB: two rounds would fit in one block without reuse
    std::vector<const void*> firstRecord;
    std::vector<std::size_t> mappedWhileHeld;
    std::thread scanner([&] {
        for (int round = 0; round < 4; ++round) {
            std::vector<FileInformationPtr> records;
            for (int k = 0; k < kRecords; ++k) {
                records.push_back(makeArenaShared<FileInformation>(0, k, round, "t", "", k, Date(), URL(), "", true,
                                                                   false, std::any(), std::vector<FileInformationPtr>{},
                                                                   nullptr, 1, 0, nullptr));
            }
            // The address of each round's first record and the block count while that round's
            // records are alive are both compared after the thread ends.
            firstRecord.push_back(records.front().get());
            mappedWhileHeld.push_back(RecordArena::mappedBlocks());
            // Dropped elsewhere, as the app drops old results on its main queue.
            std::thread([&records] { records.clear(); }).join();
        }
    });
    scanner.join();
    for (std::size_t round = 0; round < firstRecord.size(); ++round) {
        EXPECT_EQ(firstRecord[round], firstRecord[0]) << "round " << round << " reuses the faulted-in block";
        EXPECT_LE(mappedWhileHeld[round], before + 1) << "round " << round;
    }
    EXPECT_LE(RecordArena::mappedBlocks(), before) << "the ended thread's block is unmapped";
}

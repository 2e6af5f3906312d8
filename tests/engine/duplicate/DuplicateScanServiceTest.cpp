/*
 * Checks DuplicateScanService from the walk of candidate files and folders, through folder keys,
 * to the published result and how a scan ends. walkCandidates, getMD5FromFolderPath and
 * duplicateKindFromRawValue are called directly. Full scans go through the DuplicateTest fixture,
 * whose Delivery counts done calls and ticker values on the main queue. setStageHookForTesting
 * runs code as the scan enters each named stage, so the tests can stop a scan, start a second one
 * or restart it at a chosen point, then check that exactly one done arrives and that a published
 * category is never changed afterwards.
 */
#include "engine/duplicate/DuplicateScanService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DuplicateFixture.h"
#include "engine/core/FilesKind.h"
#include "engine/core/StringExtension.h"
#include "platform/foundation/ContentTypes.h"

namespace duplicatetest {
namespace {

using kelvra::FileInformationPtr;
using kelvra::SuperScanService;

// Sums the character codes of the type identifier and multiplies by 1024, matching the weight the
// walk gives a package or cache folder that it does not enter.
std::int64_t weight(const std::string& type) {
    std::int64_t sum = 0;
    for (std::uint8_t code : kelvra::asciiValues(type)) sum += code;
    return sum * 1024;
}

// Sorted so that tests compare path lists regardless of the order in which the walk found them.
std::vector<std::string> paths(const std::vector<DuplicateScanService::DuplicateInfo>& records) {
    std::vector<std::string> all;
    for (const auto& record : records) all.push_back(record.path.path());
    std::sort(all.begin(), all.end());
    return all;
}

// A linear search through every size bucket; nullptr means the walk produced no record for that
// folder.
const DuplicateScanService::DuplicateInfo* folderRecord(const DuplicateScanService::SizeTable& folders,
                                                        const fs::path& path) {
    for (const auto& [size, records] : folders) {
        for (const auto& record : records) {
            if (record.path.path() == path.string()) return &record;
        }
    }
    return nullptr;
}

// Flattens every size bucket into one sorted list, so bucket keys play no part in the comparison.
std::vector<std::string> allPaths(const DuplicateScanService::SizeTable& table) {
    std::vector<std::string> all;
    for (const auto& [size, records] : table) {
        auto part = paths(records);
        all.insert(all.end(), part.begin(), part.end());
    }
    std::sort(all.begin(), all.end());
    return all;
}

TEST_F(DuplicateTest, TheWalkKeepsOnlyVisibleRegularFilesAboveTheSkipSize) {
    const fs::path root = dir.path() / "scan" / "a";
    const auto over = file("scan/a/over", 524289, 'a');
    file("scan/a/exact", 524288, 'b');
    file("scan/a/.hidden", 524289, 'a');
    fs::create_symlink(over, root / "link");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);

    // The skip size is 512 × 1024 = 524288: the 524289-byte file is kept and the file of exactly
    // 524288 bytes is not, so a file must be strictly larger.
    auto [files, folders] = DuplicateScanService::walkCandidates({url(root)}, 512 * 1024);
    EXPECT_EQ(allPaths(files), std::vector<std::string>{over.string()});
    const auto* folder = folderRecord(folders, root);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->fileSize, 524289 + 524288) << "links, pipes and hidden items weigh nothing";
    EXPECT_EQ(folder->fileNumSum, 5) << "itself, two files, the link and the pipe";
    EXPECT_FALSE(folder->fileOrPath);
    EXPECT_EQ(files.at(524289).front().linkCount, 1u);
}

TEST_F(DuplicateTest, PackagesCachesAndLibrariesAreWeighedNotEntered) {
    const fs::path root = dir.path() / "scan" / "p";
    const auto loose = file("scan/p/loose", 10, 'l');
    file("scan/p/Tool.app/Contents/binary", 4000, 'x');
    file("scan/p/Tool.app/Info.plist", 300, 'i');
    file("scan/p/Tool.app/.signature", 30, 's');
    file("scan/p/Caches/blob", 1000, 'c');
    file("scan/p/sub/inner", 20, 'n');
    const auto library = file("users/me/Library/settings", 40, 'q');
    const auto insideCache = file("scan/Caches/root/top", 30, 't');
    file("scan/Caches/root/deeper/below", 30, 'u');

    const auto& types = platform::foundation::ContentTypes::shared();
    const std::string bundle = types.identifierForFile((root / "Tool.app").string(), true, false, false);
    auto [files, folders] = DuplicateScanService::walkCandidates({url(root)}, 0);
    const auto* folder = folderRecord(folders, root);
    ASSERT_NE(folder, nullptr);
    // With a skip size of 0, the folder weighs 10 for loose plus 20 for sub/inner, plus the type
    // weights of the bundle and of Caches in place of their contents.
    EXPECT_EQ(folder->fileSize, 10 + weight(bundle) + weight("public.folder") + 20);
    EXPECT_EQ(folder->fileNumSum, 1 + 1 + 3 + 1 + 2) << "a package counts its own entries, hidden ones too";
    EXPECT_EQ(folder->sizeList, std::set<std::int64_t>{20});
    EXPECT_EQ(allPaths(files), (std::vector<std::string>{loose.string(), (root / "sub/inner").string()}));

    // Home is set to users/me by the fixture, so its Library is the one skipped when home is
    // walked as a root.
    auto [homeFiles, homeFolders] = DuplicateScanService::walkCandidates({url(home)}, 0);
    EXPECT_TRUE(homeFiles.empty()) << "the Library folder of a home below a root is not entered";
    auto [libraryFiles, libraryFolders] = DuplicateScanService::walkCandidates({url(home / "Library")}, 0);
    EXPECT_EQ(allPaths(libraryFiles), std::vector<std::string>{library.string()}) << "as a root it is walked";

    // This root lies inside a folder named Caches: its own files are kept, but its subfolder
    // deeper is not entered.
    auto [cacheFiles, cacheFolders] =
        DuplicateScanService::walkCandidates({url(dir.path() / "scan" / "Caches" / "root")}, 0);
    EXPECT_EQ(allPaths(cacheFiles), std::vector<std::string>{insideCache.string()})
        << "a root inside a cache folder is entered, its subfolders are not";
}

TEST_F(DuplicateTest, ShortScanPathsAreSplitIntoRootsAndSystemTreesAreNeverWalked) {
    const std::string base = dir.path().string();
    // A temporary path with fewer than three slashes counts as short, so it is split into roots
    // instead of becoming a candidate.
    ASSERT_LT(std::count(base.begin(), base.end(), '/'), 3)
        << "the temporary folder must be a short path for this test";
    file("two/a", 10, 'a');
    file(".hidden/b", 10, 'b');
    const auto loose = file("loose", 10, 'c');
    auto [files, folders] = DuplicateScanService::walkCandidates({url(dir.path())}, 0);
    EXPECT_EQ(folderRecord(folders, dir.path()), nullptr) << "the short path itself is no candidate";
    EXPECT_NE(folderRecord(folders, dir.path() / "two"), nullptr);
    const auto found = allPaths(files);
    EXPECT_TRUE(std::count(found.begin(), found.end(), loose.string()));
    EXPECT_FALSE(std::count(found.begin(), found.end(), (dir.path() / ".hidden/b").string()));

    // The walk returns nothing for these system trees, even when they are passed as roots.
    auto [systemFiles, systemFolders] = DuplicateScanService::walkCandidates(
        {url(fs::path("/proc")), url(fs::path("/dev")), url(fs::path("/sys/kernel"))}, 0);
    EXPECT_TRUE(systemFiles.empty());
    EXPECT_TRUE(systemFolders.empty());
}

TEST_F(DuplicateTest, AFolderKeyCoversEverythingDeletingTheFolderRemoves) {
    // Created in opposite orders: the key follows the names, not the file system's order.
    file("A/b", 30, 'b');
    file("A/a", 20, 'a');
    file("A2/a", 20, 'a');
    file("A2/b", 30, 'b');
    // The files were created in opposite orders in A and A2, so equal keys show that the files are
    // ordered by name.
    const auto a = DuplicateScanService::getMD5FromFolderPath(url(dir.path() / "A"));
    const auto a2 = DuplicateScanService::getMD5FromFolderPath(url(dir.path() / "A2"));
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.key, a2.key);
    // The key is the hash of a followed by the hash of b, and the total is 20 + 30 = 50 bytes.
    EXPECT_EQ(a.key, *kelvra::FileHashUnit::shard().hashFile((dir.path() / "A/a").string()) +
                         *kelvra::FileHashUnit::shard().hashFile((dir.path() / "A/b").string()));
    EXPECT_EQ(a.total, 50);
    EXPECT_EQ(a.files.size(), 2u);

    fs::create_directories(dir.path() / "empty");
    fs::create_directories(dir.path() / "onlyFolders/sub");
    file("hidden/visible", 10, 'v');
    file("hidden/.dot", 10, 'd');
    file("link/target", 10, 't');
    fs::create_symlink(dir.path() / "A/a", dir.path() / "link/alias");
    file("pipe/file", 10, 'p');
    ::mkfifo((dir.path() / "pipe/fifo").c_str(), 0600);
    file("nested/top", 10, 'n');
    file("nested/deeper/bottom", 10, 'm');
    file("withPackage/Tool.app/binary", 10, 'x');
    struct Case {
        std::string folder;
        bool complete;
    };
    // A key is complete only when the folder holds at least one file and nothing the key leaves
    // out: empty folders, folders of only folders, hidden items, links, pipes and missing paths
    // give false, while subfolders and packages do not.
    for (const auto& c : std::vector<Case>{{"empty", false},
                                           {"onlyFolders", false},
                                           {"hidden", false},
                                           {"link", false},
                                           {"pipe", false},
                                           {"missing", false},
                                           {"nested", true},
                                           {"withPackage", true}}) {
        SCOPED_TRACE(c.folder);
        const auto digest = DuplicateScanService::getMD5FromFolderPath(
            platform::foundation::URL::fileURL((dir.path() / c.folder).string(), true));
        EXPECT_EQ(digest.complete, c.complete);
    }
}

TEST_F(DuplicateTest, AScanFilesFileAndFolderGroupsUnderTheirKinds) {
    const fs::path root = dir.path() / "scan" / "t";
    file("scan/t/p1.jpg", 100, 'p');
    file("scan/t/p2.jpg", 100, 'p');
    file("scan/t/d1.dmg", 101, 'd');
    file("scan/t/d2.dmg", 101, 'd');
    file("scan/t/doc1.pdf", 102, 'o');
    file("scan/t/doc2.pdf", 102, 'o');
    file("scan/t/z1.zip", 103, 'z');
    file("scan/t/z2.zip", 103, 'z');
    file("scan/t/m1.mov", 104, 'm');
    file("scan/t/m2.mov", 104, 'm');
    file("scan/t/x1", 10, 'x');
    file("scan/t/x2", 10, 'x');
    file("scan/t/x3", 10, 'x');
    file("scan/t/F/in.txt", 20, 'q');
    file("scan/t/F/sub/deep.txt", 25, 'r');
    file("scan/t/F2/in.txt", 20, 'q');
    file("scan/t/F2/sub/deep.txt", 25, 'r');
    // Files of duplicate folders are left out of the file groups by path; odd names must match too.
    file("scan/t/F/sp ace%41\xc3\xa9#?.txt", 5, 'w');
    file("scan/t/F2/sp ace%41\xc3\xa9#?.txt", 5, 'w');
    // n1 and n2 have the same size and differ only in the last byte, so they must not form a
    // group.
    std::string other(50, 'n');
    dir.write("scan/t/n1", other);
    other.back() = 'N';
    dir.write("scan/t/n2", other);

    // The category held before the scan must stay empty, since the result is published as a new
    // object.
    const auto original = feature->categoryInfo.front();
    Delivery delivery;
    const auto result = scan({root}, delivery);
    ASSERT_NE(result, original) << "the result is published as a fresh category";
    EXPECT_TRUE(original->childrens.empty());
    EXPECT_EQ(result->finderID(), 70);
    EXPECT_EQ(result->title, "Duplicate Files");

    // F and F2 each hold 20 + 25 + 5 bytes, so they form one folder group, and their inner files
    // appear in no file group.
    const std::vector<std::vector<std::string>> expected{
        {"scan/t/F", "scan/t/F2"},           {"scan/t/d1.dmg", "scan/t/d2.dmg"}, {"scan/t/doc1.pdf", "scan/t/doc2.pdf"},
        {"scan/t/m1.mov", "scan/t/m2.mov"},  {"scan/t/p1.jpg", "scan/t/p2.jpg"}, {"scan/t/x1", "scan/t/x2", "scan/t/x3"},
        {"scan/t/z1.zip", "scan/t/z2.zip"}};
    EXPECT_EQ(groups(result), expected) << "files of the duplicate folders are not grouped again";

    // The seven kinds match the dictionary that the fixture's SetUp installs, with finderIDs equal
    // to their indexes.
    ASSERT_TRUE(result->childrenCateogry.has_value());
    ASSERT_EQ(result->childrenCateogry->size(), 7u);
    std::map<std::string, std::set<std::string>> kindsOf;  // first copy's name to its kind titles
    std::int64_t total = 0;
    for (std::size_t i = 0; i < result->childrens.size(); ++i) {
        const auto& group = result->childrens[i];
        EXPECT_EQ(group->finderID(), static_cast<std::int64_t>(i));
        std::int64_t sum = 0;
        for (std::size_t j = 0; j < group->childrens.size(); ++j) {
            const auto& copy = group->childrens[j];
            EXPECT_EQ(copy->finderID(), static_cast<std::int64_t>(j));
            EXPECT_EQ(copy->parentFileInfo.lock(), group);
            // Copies in a file group (fileKind 0) point to the category's finderID 70, while a
            // folder group's copies point to the group itself.
            EXPECT_EQ(copy->parentFinderID, group->fileKind == 0 ? 70 : group->finderID());
            EXPECT_NE(std::any_cast<DuplicateScanService::CopyIdentity>(&copy->attachInformation), nullptr);
            sum += copy->size;
        }
        EXPECT_EQ(group->size, sum);
        total += sum;
        std::set<std::string> titles;
        for (std::size_t k = 0; k < result->childrenCateogry->size(); ++k) {
            const auto& kind = (*result->childrenCateogry)[k];
            EXPECT_EQ(kind->finderID(), static_cast<std::int64_t>(k));
            EXPECT_EQ(kind->parentCategory.lock(), result);
            if (std::count(kind->childrens.begin(), kind->childrens.end(), group)) titles.insert(kind->title);
        }
        kindsOf[group->childrens.front()->title] = titles;
    }
    EXPECT_EQ(delivery.bytes, total);
    EXPECT_EQ(kindsOf["p1.jpg"], (std::set<std::string>{"File", "Picture"}));
    EXPECT_EQ(kindsOf["d1.dmg"], (std::set<std::string>{"File", "Other"})) << "a disk image is no picture";
    EXPECT_EQ(kindsOf["doc1.pdf"], (std::set<std::string>{"File", "Document"}));
    EXPECT_EQ(kindsOf["z1.zip"], (std::set<std::string>{"File", "Archive"}));
    EXPECT_EQ(kindsOf["m1.mov"], (std::set<std::string>{"File", "Media"}));
    EXPECT_EQ(kindsOf["x1"], (std::set<std::string>{"File", "Other"}));
    EXPECT_EQ(kindsOf["F"], (std::set<std::string>{"Folder", "Other"}));
    for (const auto& group : result->childrens) {
        if (group->childrens.front()->title == "x1") {
            // Three 10-byte copies give a group size of 30, so every copy counts, the first one
            // included.
            EXPECT_EQ(group->size, 30);
        }
        if (group->childrens.front()->title == "F") {
            EXPECT_EQ(group->fileKind, static_cast<std::int64_t>(kelvra::FilesKind::Folder));
            // Each folder copy weighs 20 + 25 + 5 = 50, so the pair weighs 100.
            EXPECT_EQ(group->size, 2 * 50) << "a folder copy weighs the files its key covers";
        }
    }
    const auto& pictures = (*result->childrenCateogry)[4];
    // Pictures is the kind at index 4, holding p1.jpg and p2.jpg at 100 bytes each.
    EXPECT_EQ(pictures->size, 200);
    EXPECT_EQ(SuperScanService::scanStatus(7), 1);
    EXPECT_EQ(delivery.percents.back(), 1.0f);
}

TEST_F(DuplicateTest, FoldersHoldingAnythingTheKeyMissesStayFileCandidates) {
    const fs::path root = dir.path() / "scan" / "h";
    file("scan/h/A/same", 40, 's');
    file("scan/h/A/.cache", 5, 'c');
    file("scan/h/B/same", 40, 's');
    file("scan/h/B/.cache", 5, 'd');
    Delivery delivery;
    const auto result = scan({root}, delivery);
    EXPECT_EQ(groups(result), (std::vector<std::vector<std::string>>{{"scan/h/A/same", "scan/h/B/same"}}))
        << "hidden items differ, so only the visible files are copies";
}

TEST_F(DuplicateTest, OneKeyConfirmedInTwoSizeGroupsKeepsEveryFolder) {
    // Empty packages weigh by type, so these folders measure differently but share a key.
    const fs::path root = dir.path() / "scan" / "k";
    // Only the visible file same is shared; the empty package inside differs by type between the P
    // and Q folders.
    for (const std::string name : {"P1", "P2", "Q1", "Q2"}) {
        file("scan/k/" + name + "/same", 40, 's');
        // Because empty packages weigh by their type, P folders and Q folders measure differently,
        // yet all four have the same key and end up in one group.
        fs::create_directories(root / name / (name[0] == 'P' ? "x.app" : "x.bundle"));
    }
    Delivery delivery;
    const auto result = scan({root}, delivery);
    EXPECT_EQ(groups(result),
              (std::vector<std::vector<std::string>>{{"scan/k/P1", "scan/k/P2", "scan/k/Q1", "scan/k/Q2"}}));
}

TEST_F(DuplicateTest, LinksOfOneInodeAreCopiesWithTheirIdentity) {
    const fs::path root = dir.path() / "scan" / "l";
    // Large enough that the first and last blocks are compared before anything is read whole.
    const auto first = file("scan/l/first", 20000, 'h');
    // second is a hard link to first, so both share one inode and report a link count of 2.
    fs::create_hard_link(first, root / "second");
    file("scan/l/third", 20000, 'h');
    std::string differentTail(20000, '\0');
    for (std::size_t i = 0; i < differentTail.size(); ++i) differentTail[i] = static_cast<char>('h' + i % 7);
    // tail matches the others except for its last byte, so the check of first and last blocks
    // shuts it out.
    differentTail.back() = '!';
    dir.write("scan/l/tail", differentTail);
    Delivery delivery;
    const auto result = scan({root}, delivery);
    ASSERT_EQ(groups(result), (std::vector<std::vector<std::string>>{{"scan/l/first", "scan/l/second", "scan/l/third"}}));
    std::map<std::string, std::uint64_t> links;
    for (const auto& copy : result->childrens.front()->childrens)
        links[copy->title] = std::any_cast<DuplicateScanService::CopyIdentity>(copy->attachInformation).linkCount;
    // A copy's link count comes from its CopyIdentity attachment; the separately written third has
    // 1.
    EXPECT_EQ(links, (std::map<std::string, std::uint64_t>{{"first", 2}, {"second", 2}, {"third", 1}}));
}

TEST_F(DuplicateTest, SameSizeFilesAreGroupedByTheirWholeContentFewOrMany) {
    // A few files of one size are compared, more are digested (large ones side by side); the
    // groups are the same either way.
    struct Case {
        std::string name;
        std::size_t size;
        int others;  // same first and last blocks, one byte in the middle differs
    };
    for (const auto& c : std::vector<Case>{{"few small", 3000, 1}, {"many small", 3000, 3},
                                           {"few large", 5 * 1024 * 1024, 1}, {"many large", 5 * 1024 * 1024, 2}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = "scan/" + std::to_string(c.size) + "-" + std::to_string(c.others);
        std::string content(c.size, '\0');
        // i * 131 % 251 varies across the file, so the first and last blocks of the files match
        // only where they were copied.
        for (std::size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>(i * 131 % 251);
        for (const std::string name : {"one", "two", "three"}) dir.write(folder + "/" + name, content);
        for (int k = 0; k < c.others; ++k) {
            std::string other = content;
            // Flipping one bit at size / 2 + k leaves the first and last blocks equal, so only a
            // whole-content comparison separates these files from the three copies.
            other[c.size / 2 + static_cast<std::size_t>(k)] ^= 1;
            dir.write(folder + "/other" + std::to_string(k), other);
        }
        Delivery delivery;
        const auto result = scan({dir.path() / folder}, delivery);
        EXPECT_EQ(groups(result),
                  (std::vector<std::vector<std::string>>{{folder + "/one", folder + "/three", folder + "/two"}}));
        // Only the three identical copies count, so the reported bytes are three times the size.
        EXPECT_EQ(delivery.bytes, 3 * static_cast<std::int64_t>(c.size));
    }
}

TEST_F(DuplicateTest, AStopAtEachStageEndsWithOneDoneAndPublishesNothing) {
    file("scan/s/F/a", 30, 'a');
    file("scan/s/F2/a", 30, 'a');
    file("scan/s/x1", 20, 'x');
    file("scan/s/x2", 20, 'x');
    const auto original = feature->categoryInfo.front();
    for (const std::string stage : {"walk", "folders", "files", "organise"}) {
        SCOPED_TRACE(stage);
        // The shared flag makes the stop fire only on the first entry into the stage, should the
        // hook run again.
        auto fired = std::make_shared<std::atomic<bool>>(false);
        DuplicateScanService::setStageHookForTesting([this, stage, fired](const std::string& entered) {
            if (entered == stage && !fired->exchange(true)) SuperScanService::stopScan(feature);
        });
        Delivery delivery;
        start({dir.path() / "scan" / "s"}, delivery);
        EXPECT_TRUE(delivery.wait());
        EXPECT_TRUE(fired->load());
        EXPECT_EQ(delivery.dones(), 1);
        // A stopped scan still calls done once, with 0 bytes, and ends with status 1.
        EXPECT_EQ(delivery.bytes, 0);
        EXPECT_EQ(SuperScanService::scanStatus(7), 1);
        EXPECT_EQ(feature->categoryInfo.front(), original);
        EXPECT_TRUE(original->childrens.empty());
        // Stopping the duplicate feature also sets the shared hash unit's scan state to 2.
        EXPECT_EQ(kelvra::FileHashUnit::shard().scanState, 2) << "a stop of the duplicate feature stops hashing";
    }
}

TEST_F(DuplicateTest, LaterScansNeverTouchAPublishedResult) {
    file("scan/r/x1", 20, 'x');
    file("scan/r/x2", 20, 'x');
    Delivery first;
    const auto published = scan({dir.path() / "scan" / "r"}, first);
    ASSERT_EQ(published->childrens.size(), 1u);

    // A second start while one runs is refused without a callback; a stopped scan publishes nothing.
    Delivery refused;
    auto fired = std::make_shared<std::atomic<bool>>(false);
    DuplicateScanService::setStageHookForTesting([&, fired](const std::string& stage) {
        if (stage != "files" || fired->exchange(true)) return;
        // The second start happens while the first scan is in its files stage; its Delivery is
        // checked below for no done call.
        start({dir.path() / "scan" / "r"}, refused);
        SuperScanService::stopScan(feature);
    });
    Delivery stopped;
    start({dir.path() / "scan" / "r"}, stopped);
    EXPECT_TRUE(stopped.wait());
    EXPECT_EQ(stopped.dones(), 1);
    EXPECT_EQ(refused.dones(), 0);
    EXPECT_EQ(feature->categoryInfo.front(), published);
    EXPECT_EQ(published->childrens.size(), 1u);

    // A scan superseded by a restart calls nothing; the restart publishes.
    Delivery superseded;
    Delivery restarted;
    auto restartedOnce = std::make_shared<std::atomic<bool>>(false);
    // Stopping at organise and starting again at once tests that the superseded scan publishes
    // nothing and calls nothing.
    DuplicateScanService::setStageHookForTesting([&, restartedOnce](const std::string& stage) {
        if (stage != "organise" || restartedOnce->exchange(true)) return;
        SuperScanService::stopScan(feature);
        start({dir.path() / "scan" / "r"}, restarted);
    });
    start({dir.path() / "scan" / "r"}, superseded);
    EXPECT_TRUE(restarted.wait());
    EXPECT_EQ(superseded.dones(), 0);
    EXPECT_EQ(restarted.dones(), 1);
    EXPECT_NE(feature->categoryInfo.front(), published);
    EXPECT_EQ(feature->categoryInfo.front()->childrens.size(), 1u);
    // The earlier published category keeps its one group even after a newer category replaces it.
    EXPECT_EQ(published->childrens.size(), 1u) << "the tree a screen may show is never emptied";
}

TEST_F(DuplicateTest, NothingToWalkEndsBeforeTheEntryReturnsAndOtherVersionsDoNothing) {
    Delivery regular;
    const auto before = SuperScanService::scanStatus(7);
    // The "regular" version is a no-op: no done call and the scan status stays as it was.
    DuplicateScanService::scanDuplicate(feature, {url(dir.path() / "scan")}, "regular", {}, regular.percentCallback(),
                                        {}, regular.doneCallback(), dispatch);
    EXPECT_EQ(regular.dones(), 0);
    EXPECT_EQ(SuperScanService::scanStatus(7), before);

    Delivery empty;
    // With no URLs, the pro scan calls done with 0 bytes before scanDuplicate returns, and leaves
    // status 1.
    DuplicateScanService::scanDuplicate(feature, {}, "pro", {}, empty.percentCallback(), {}, empty.doneCallback(),
                                        dispatch);
    EXPECT_EQ(empty.dones(), 1) << "done comes before the entry returns";
    EXPECT_EQ(empty.bytes, 0);
    EXPECT_EQ(SuperScanService::scanStatus(7), 1);
    EXPECT_TRUE(empty.wait());
}

TEST_F(DuplicateTest, TheTestWalkReportsFilesOfAtLeastTheLimitAndSkipsPackages) {
    // With a limit of 1, the 1024-byte file is reported and the 1023-byte file is not, so the
    // limit is in units of 1024 bytes and a file may equal it.
    DuplicateScanService::setLimitSize(1);
    const auto exact = file("walk/one/exact", 1024, 'e');
    file("walk/one/less", 1023, 'l');
    file("walk/one/Tool.app/big", 4096, 'b');
    const auto loose = file("walk/two", 2048, 't');
    std::mutex mutex;
    std::vector<std::string> reported;
    std::atomic<int> completions{0};
    DuplicateScanService::scanTestAProDuplicate(
        feature, {url(dir.path() / "walk")},
        [&](const std::string& path, std::int64_t) {
            std::lock_guard lock(mutex);
            reported.push_back(path);
        },
        {}, [&](std::int64_t, std::int64_t) { ++completions; },
        [&](const kelvra::FeatureInformationPtr&, std::int64_t) { ++completions; }, dispatch);
    // Pumps the main queue until both paths arrive, then 200 ms more so that a late report or
    // completion would be counted.
    platform::dispatch::runMainUntil(
        [&] {
            std::lock_guard lock(mutex);
            return reported.size() >= 2;
        },
        std::chrono::seconds(10));
    platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(200));
    std::lock_guard lock(mutex);
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::string>{exact.string(), loose.string()}));
    // Neither completion callback is called by the test walk.
    EXPECT_EQ(completions.load(), 0);
}

TEST(DuplicateKinds, RawValuesOutsideTheKindsGiveNothing) {
    // Raw values 0 to 6 map one to one onto DuplicateKind; anything outside gives nullopt.
    for (std::int64_t raw = 0; raw <= 6; ++raw)
        EXPECT_EQ(DuplicateScanService::duplicateKindFromRawValue(raw), static_cast<Kind>(raw));
    EXPECT_EQ(DuplicateScanService::duplicateKindFromRawValue(7), std::nullopt);
    EXPECT_EQ(DuplicateScanService::duplicateKindFromRawValue(-1), std::nullopt);
}

}  // namespace
}  // namespace duplicatetest

/*
 * Tests DirectoryWalk, which walks root URLs, builds FileInformation records under a category, and
 * reports per-root records and totals through a done callback. WalkRun wires one getListFromUrls
 * call so that progress is collected on the main queue and percents on its own serial queue. It
 * then takes the final records and totals maps and pumps the main queue until done. The other
 * tests call the static helpers directly: size measurement by kind, record creation from one URL,
 * the deletable rule, case-insensitive regex extraction, and a merge through a queue whose lock
 * cannot be created.
 */
#include "engine/core/DirectoryWalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>

#include "AsUser.h"
#include "TempDir.h"
#include "engine/core/FilesKind.h"
#include "engine/core/SuperScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

namespace fs = std::filesystem;
using namespace kelvra;
using platform::foundation::EnumerationOptions;
using platform::foundation::URL;

namespace {

// These are the resource keys requested for every record. The record test shows that a folder is
// classified as one only when these kind keys are requested.
const URLResourceKeySet kKeys{URLResourceKey::LocalizedName, URLResourceKey::FileSize, URLResourceKey::EffectiveIcon,
                              URLResourceKey::IsDirectory, URLResourceKey::IsPackage};

// Each WalkRun and each stop test takes a fresh feature ID, so a stopScan issued for one feature
// does not reach a later run.
std::atomic<std::int64_t> gNextFeature{90000};

// One getListFromUrls call and everything it reported, gathered on the main queue.
struct WalkRun {
    FeatureInformationPtr feature;
    CategoryInformationPtr category;
    std::shared_ptr<threadloom::SerialGCDService> queue =
        std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    std::vector<std::pair<std::string, std::int64_t>> progress;  // main queue only
    std::vector<float> percents;                                 // serial queue only
    std::atomic<int> doneCalls{0};
    DirectoryWalk::RecordsMap records;
    DirectoryWalk::TotalsMap totals;

    // The category's second constructor argument, 4, is what the records later report as
    // parentFinderID.
    WalkRun() {
        feature = std::make_shared<FeatureInformation>(gNextFeature.fetch_add(1), 0, "", "walk", "",
                                                       std::vector<CategoryInformationPtr>{}, nullptr, std::any());
        category = std::make_shared<CategoryInformation>(1, 4, "cat", "", 0, "", 1, std::vector<URL>{},
                                                         std::vector<FileInformationPtr>{}, feature, std::any(), 0,
                                                         false);
    }

    // zero keeps zero-size items as records. filter decides which enumerated entries are examined,
    // and nullptr examines all of them. The done callback moves the maps in and counts its calls,
    // so a second completion would show.
    void start(const std::vector<URL>& urls, DirectoryWalk::Filter filter, bool zero = false,
               EnumerationOptions options = EnumerationOptions::None) {
        DirectoryWalk::getListFromUrls(
            feature, urls, 1, kKeys, options, feature->finderID,
            [this](const std::string& path, std::int64_t size) { progress.emplace_back(path, size); },
            [this](float value) { percents.push_back(value); }, std::move(filter),
            [this](DirectoryWalk::RecordsMap r, DirectoryWalk::TotalsMap t) {
                records = std::move(r);
                totals = std::move(t);
                doneCalls.fetch_add(1);
            },
            queue, category, zero);
    }

    // Pumps the main queue until done, then a little longer so late progress or a second done shows.
    bool finish(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const bool finished = platform::dispatch::runMainUntil([this] { return doneCalls.load() > 0; },
                                                               limit);
        platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
        return finished;
    }

    // Returns an empty list for a root with no entry, so a missing key and an empty root look
    // alike here; totals are checked separately.
    std::vector<FileInformationPtr> recordsOf(const URL& url) const {
        auto found = records.find(url);
        return found == records.end() ? std::vector<FileInformationPtr>{} : found->second;
    }
};

// Accepts only direct children of a root, that is, entries at enumerator level 1. It accepts
// nothing when there is no enumerator.
bool levelOne(const URLResourceValues&, platform::foundation::DirectoryEnumerator* enumerator) {
    return enumerator != nullptr && enumerator->level() == 1;
}

// Joins title=size; pairs in record order, so order and sizes are compared in one string.
std::string titles(const std::vector<FileInformationPtr>& records) {
    std::string text;
    for (const auto& record : records) text += record->title + "=" + std::to_string(record->size) + ";";
    return text;
}

}  // namespace

TEST(DirectoryWalk, DirectChildrenOfATrashLikeFolder) {
    testsupport::TempDir dir;
    dir.write("root/a.txt", "12345");
    dir.write("root/empty.txt", "");
    dir.write("root/.hidden", "hhh");
    dir.write("root/sub/b.txt", "1234567");
    dir.write("root/sub/.c", "1");
    dir.write("root/Tool.app/Contents/x", "12345678901");
    fs::create_symlink("/etc", dir.path() / "root/link");
    const URL root = URL::fileURL((dir.path() / "root").string(), true);

    WalkRun run;
    // levelOne keeps six direct children: .hidden, Tool.app, a.txt, empty.txt, link and sub.
    run.start({root}, levelOne);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.doneCalls.load(), 1);
    EXPECT_EQ(run.percents, std::vector<float>{1.0f});

    const auto records = run.recordsOf(root);
    // Name order; zero-size items (the empty file, the link) are examined but not recorded.
    EXPECT_EQ(titles(records), ".hidden=3;Tool.app=11;a.txt=5;sub=8;");
    // finderIDs follow record order from 0, and every record is parented to the category with
    // state 1.
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->finderID(), static_cast<std::int64_t>(i));
        EXPECT_EQ(records[i]->parentFinderID, 4);
        EXPECT_EQ(records[i]->state.load(), 1);
        EXPECT_EQ(records[i]->parentCategoryInfo.lock(), run.category);
    }
    EXPECT_EQ(records[1]->fileKind, static_cast<std::int64_t>(FilesKind::Package));
    EXPECT_EQ(records[3]->fileKind, static_cast<std::int64_t>(FilesKind::Folder));
    EXPECT_TRUE(records[3]->url.hasDirectoryPath());
    EXPECT_EQ(records[2]->fileKind, static_cast<std::int64_t>(FilesKind::File));

    ASSERT_EQ(run.totals.count(root), 1u);
    const auto& totals = *run.totals.at(root);
    EXPECT_EQ(totals.fileNumber, 4);  // .hidden, a.txt, empty.txt, link
    // 8 = .hidden 3 + a.txt 5; the empty file and the link add nothing.
    EXPECT_EQ(totals.fileSize, 8);
    // The two folders are sub and Tool.app. 19 = sub's 7 + 1 bytes (its hidden file included) +
    // Tool.app's 11.
    EXPECT_EQ(totals.folderNumber, 2);
    EXPECT_EQ(totals.folderSize, 19);
    // Progress fires once for each of the six examined children, including the two that were not
    // recorded, starting with .hidden in name order.
    EXPECT_EQ(run.progress.size(), 6u);
    EXPECT_EQ(run.progress.front(), std::make_pair((dir.path() / "root/.hidden").string(), std::int64_t{3}));
}

TEST(DirectoryWalk, MissingSingleFileAndRepeatedRoots) {
    testsupport::TempDir dir;
    const URL empty = URL::fileURL(dir.write("zero", "").string(), false);
    const URL full = URL::fileURL(dir.write("full", "abc").string(), false);
    const URL missing = URL::fileURL((dir.path() / "missing").string(), true);
    const URL folder = URL::fileURL(dir.write("f/x", "xy").parent_path().string(), true);

    struct Case {
        const char* label;
        std::vector<URL> urls;
        bool zero;
        std::map<std::string, size_t> recordCounts;  // by root path
        std::int64_t fileNumber;
        std::int64_t fileSize;
        size_t progressCalls;
    };
    // A missing root still gets a totals entry with zero counts and no progress. A zero-size file
    // is counted and reported whether or not it is kept. In "file and folder", 5 = full's 3 bytes
    // + f/x's 2. In "same root twice" the maps hold one entry for the root, with one 2-byte file,
    // yet progress fires once per walk.
    const std::vector<Case> cases = {
        {"missing root", {missing}, false, {{missing.path(), 0}}, 0, 0, 0},
        {"zero-size file, not kept", {empty}, false, {{empty.path(), 0}}, 1, 0, 1},
        {"zero-size file, kept", {empty}, true, {{empty.path(), 1}}, 1, 0, 1},
        {"file and folder", {full, folder}, false, {{full.path(), 1}, {folder.path(), 1}}, 2, 5, 2},
        {"same root twice", {folder, folder}, false, {{folder.path(), 1}}, 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WalkRun run;
        run.start(c.urls, nullptr, c.zero);
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.doneCalls.load(), 1);
        EXPECT_EQ(run.percents, std::vector<float>{1.0f});
        EXPECT_EQ(run.records.size(), c.recordCounts.size());
        std::int64_t fileNumber = 0;
        std::int64_t fileSize = 0;
        for (const auto& [path, count] : c.recordCounts) {
            // Lookups use the same directory flag the input URL was built with; missing and folder
            // were made as directory URLs.
            const URL key = path == missing.path() || path == folder.path() ? URL::fileURL(path, true)
                                                                             : URL::fileURL(path, false);
            EXPECT_EQ(run.recordsOf(key).size(), count) << path;
            ASSERT_EQ(run.totals.count(key), 1u);
            fileNumber += run.totals.at(key)->fileNumber;
            fileSize += run.totals.at(key)->fileSize;
        }
        EXPECT_EQ(fileNumber, c.fileNumber);
        EXPECT_EQ(fileSize, c.fileSize);
        EXPECT_EQ(run.progress.size(), c.progressCalls);
    }

    // With no roots the done callback never fires and no percent is sent, so finish times out and
    // returns false.
    WalkRun none;
    none.start({}, nullptr);
    EXPECT_FALSE(none.finish(std::chrono::milliseconds(200)));
    EXPECT_TRUE(none.percents.empty());
}

TEST(DirectoryWalk, StopMidWalkKeepsWhatWasFoundAndCompletesOnce) {
    testsupport::TempDir dir;
    for (int i = 0; i < 50; ++i) dir.write("root/f" + std::to_string(100 + i), "x");
    const URL root = URL::fileURL((dir.path() / "root").string(), true);
    WalkRun run;
    std::atomic<int> seen{0};
    auto feature = run.feature;
    // The filter counts entries and stops the feature while examining the tenth. It still returns
    // true, so that tenth entry is recorded.
    run.start({root}, [&seen, feature](const URLResourceValues&, platform::foundation::DirectoryEnumerator*) {
        if (seen.fetch_add(1) + 1 == 10) SuperScanService::stopScan(feature);
        return true;
    });
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.doneCalls.load(), 1);
    // No entry after the stop is examined, and the walk still completes once with a final percent
    // of 1.
    EXPECT_EQ(seen.load(), 10);
    EXPECT_EQ(run.recordsOf(root).size(), 10u);
    EXPECT_EQ(run.progress.size(), 10u);
    EXPECT_EQ(run.percents, std::vector<float>{1.0f});
}

TEST(DirectoryWalk, SizesCountRegularFilesAndNeverFollowLinks) {
    testsupport::TempDir dir;
    dir.write("tree/a", "1234");
    dir.write("tree/.hidden", "12");
    dir.write("tree/deep/er/b", "123456");
    dir.write("big/blob", std::string(1000, 'x'));
    fs::create_directories(dir.path() / "empties/one/two");
    fs::create_directory_symlink(dir.path() / "big", dir.path() / "tree/tobig");
    fs::create_directory_symlink(dir.path() / "big", dir.path() / "linkroot");
    dir.write("Tool.app/Contents/MacOS/tool", "1234567890");

    const auto folder = static_cast<std::int64_t>(FilesKind::Folder);
    const auto file = static_cast<std::int64_t>(FilesKind::File);
    const auto package = static_cast<std::int64_t>(FilesKind::Package);
    struct Case {
        const char* path;
        std::int64_t kind;
        std::int64_t size;
    };
    // tree = a 4 + .hidden 2 + deep/er/b 6 = 12, with the tobig link to the 1000-byte blob not
    // followed. The kind argument decides the measure, so a file measured as a folder, or a folder
    // measured as a file, gives 0. A link given as the root also gives 0.
    for (const Case& c : std::vector<Case>{{"tree", folder, 12},
                                           {"tree/a", file, 4},
                                           {"tree/a", folder, 0},
                                           {"tree", file, 0},
                                           {"empties", folder, 0},
                                           {"linkroot", folder, 0},
                                           {"missing", file, 0},
                                           {"Tool.app", package, 10}}) {
        SCOPED_TRACE(std::string(c.path) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(DirectoryWalk::calculateSize(URL::fileURL((dir.path() / c.path).string()), c.kind), c.size);
    }
    // Measured as a package, Tool.app gives the 10 bytes of its single file.
    EXPECT_EQ(DirectoryWalk::getPackageSizeFromTerminal(URL::fileURL((dir.path() / "Tool.app").string(), true)), 10);

    auto feature = std::make_shared<FeatureInformation>(gNextFeature.fetch_add(1), 0, "", "stop", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    const URL tree = URL::fileURL((dir.path() / "tree").string(), true);
    // appCalculateSize gives the folder's 12 bytes while the feature runs and 0 once it is
    // stopped. A single file is still measured as 4 after the stop.
    EXPECT_EQ(DirectoryWalk::appCalculateSize(tree, folder, feature->finderID), 12);
    SuperScanService::stopScan(feature);
    EXPECT_EQ(DirectoryWalk::appCalculateSize(tree, folder, feature->finderID), 0);
    EXPECT_EQ(DirectoryWalk::appCalculateSize(URL::fileURL((dir.path() / "tree/a").string(), false), file,
                                              feature->finderID),
              4);
}

TEST(DirectoryWalk, RecordFromUrlAndTheDeletableRule) {
    testsupport::TempDir dir;
    dir.write("folder/inner", "123");
    const std::string mine = dir.write("mine.txt", "ab").string();
    auto category = std::make_shared<CategoryInformation>(0, 7, "cat", "", 0, "", 1, std::vector<URL>{},
                                                          std::vector<FileInformationPtr>{}, nullptr, std::any(), 0,
                                                          false);
    // Three existing children make the new record's finderID 3, and parentFinderID comes from the
    // category's 7.
    category->childrens.resize(3);

    const URL folderURL = URL::fileURL((dir.path() / "folder").string(), true);
    auto full = DirectoryWalk::getFileInformationFromUrl(folderURL, kKeys, category, std::nullopt);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->finderID(), 3);
    EXPECT_EQ(full->parentFinderID, 7);
    EXPECT_EQ(full->fileKind, static_cast<std::int64_t>(FilesKind::Folder));
    EXPECT_EQ(full->size, 3);
    EXPECT_EQ(full->title, "folder");
    // A record made this way starts in state 0, whereas walk records are 1.
    EXPECT_EQ(full->state.load(), 0);
    EXPECT_TRUE(full->canDelete);

    // Without the kind keys a folder counts as a file, and a file measure of a folder is 0.
    auto bare = DirectoryWalk::getFileInformationFromUrl(folderURL, {URLResourceKey::FileSize}, std::nullopt);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->finderID(), 0);
    EXPECT_EQ(bare->fileKind, static_cast<std::int64_t>(FilesKind::File));
    EXPECT_EQ(bare->size, 0);
    // Without the LocalizedName key the title is SuperScanService::defaultTitle().
    EXPECT_EQ(bare->title, SuperScanService::defaultTitle());

    // A size passed in replaces the measured 2 bytes.
    auto given = DirectoryWalk::getFileInformationFromUrl(URL::fileURL(mine, false), kKeys, std::int64_t{99});
    ASSERT_TRUE(given);
    EXPECT_EQ(given->size, 99);
    // A URL that does not exist yields no record.
    EXPECT_FALSE(DirectoryWalk::getFileInformationFromUrl(URL::fileURL((dir.path() / "gone").string(), false), kKeys,
                                                          std::nullopt));

    // This runs only where the process may change owners.
    if (testsupport::canChangeOwners()) {
        const std::string theirs = dir.write("theirs.txt", "x").string();
        ASSERT_EQ(::chown(theirs.c_str(), testsupport::kNobodyUid, testsupport::kNobodyGid), 0);
        // Root may remove it, but another account owns it.
        EXPECT_FALSE(DirectoryWalk::canDeleteItem(theirs));
        EXPECT_TRUE(DirectoryWalk::canDeleteItem(mine));
    }
}

TEST(DirectoryWalk, RegexMatchesIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* text;
        std::vector<std::string> matches;
    };
    // Matches come back in text order. An invalid pattern such as "(" and an empty text both give
    // an empty list rather than failing.
    for (const Case& c : std::vector<Case>{{"a+", "aaBAAcA", {"aa", "AA", "A"}},
                                           {"(\\d+)px", "10px 20PX", {"10px", "20PX"}},
                                           {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89 \xc3\xa9t\xc3\xa9", {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"}},
                                           {"(", "anything", {}},
                                           {"z", "", {}}}) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(DirectoryWalk::regexGetSub(c.pattern, c.text), c.matches);
    }
}

// A queue whose mutex could not be made never locks: the merge must still run, once, not spin.
TEST(DirectoryWalk, MergeThroughAQueueThatCannotLockStillCompletes) {
    testsupport::TempDir dir;
    dir.write("root/a", "1");
    dir.write("other/b", "22");
    // The hook must be set before WalkRun builds its queue and cleared right after, so only this
    // queue lacks a working mutex and later queues are unaffected.
    threadloom::JThreadSatefy::setMutexInitForTesting([](pthread_mutex_t*, const pthread_mutexattr_t*) { return EAGAIN; });
    WalkRun run;
    threadloom::JThreadSatefy::setMutexInitForTesting(nullptr);
    ASSERT_FALSE(run.queue->canLock());
    const URL root = URL::fileURL((dir.path() / "root").string(), true);
    const URL other = URL::fileURL((dir.path() / "other").string(), true);
    // Two roots give two results to merge through the lockless queue. Each root still gets its one
    // record and done fires once.
    run.start({root, other}, nullptr);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.doneCalls.load(), 1);
    EXPECT_EQ(run.recordsOf(root).size(), 1u);
    EXPECT_EQ(run.recordsOf(other).size(), 1u);
    EXPECT_EQ(run.percents, std::vector<float>{1.0f});
}

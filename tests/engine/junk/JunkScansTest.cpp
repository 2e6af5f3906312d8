/*
 * Runs the photo, trash and mail junk scans end to end over files written into a temporary HOME,
 * and checks every callback they make. Each scan reports into a Recorder held by shared pointer,
 * and finish pumps the main queue until a done arrives. The scanners table lets one test apply the
 * version gate, the refusal of a second concurrent start and the rerun rule to all three. The
 * remaining tests pin down which files each scanner lists, the sizes it sums, how results are
 * keyed by category position, and whether it fills categories itself or leaves that to the caller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FilesKind.h"
#include "engine/junk/EmailScanService.h"
#include "engine/junk/PhotoScanService.h"
#include "engine/junk/TrashBinScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

using namespace kelvra;
using platform::dispatch::isMainThread;
using platform::dispatch::runMainUntil;
using platform::foundation::URL;
using testsupport::ScopedEnv;
using State = SuperScanService::ScanState;
using namespace std::chrono_literals;

namespace {

using Dispatch = std::shared_ptr<threadloom::SerialGCDService>;

constexpr auto kTick = 1ms;

struct CategorySpec {
    CategoryInfomationKind kind;
    std::vector<std::string> folders;
};

// Every folder becomes a directory URL. Category finderIDs run from 50 upward, so they never
// coincide with the positions 0, 1, 2 used as result keys.
FeatureInformationPtr makeFeature(std::int64_t finderID, const std::vector<CategorySpec>& categories) {
    auto feature = std::make_shared<FeatureInformation>(
        finderID, 1, "", "Feature", "", std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    for (const CategorySpec& spec : categories) {
        std::vector<URL> urls;
        for (const std::string& folder : spec.folders) urls.push_back(URL::fileURL(folder, true));
        // Category finderIDs far from the positions, so a result keyed by the wrong one shows.
        const auto finder = static_cast<std::int64_t>(50 + feature->categoryInfo.size());
        feature->categoryInfo.push_back(std::make_shared<CategoryInformation>(
            1, finder, "Category", "", 0, "", static_cast<std::int64_t>(spec.kind), urls,
            std::vector<FileInformationPtr>{}, feature, std::any(), 0, false));
    }
    return feature;
}

// Everything one scan reported; callbacks hold it by shared pointer so a late tick finds it alive.
struct Recorder {
    std::vector<std::pair<std::string, std::int64_t>> progress;
    // Counts progress, singleDone, done and trash-done callbacks that ran off the main thread;
    // percent callbacks are not counted. Fields are unlocked and are read on the main thread after
    // finish.
    int offMain = 0;
    std::vector<float> percents;
    std::vector<std::pair<std::int64_t, std::int64_t>> singleDone;
    std::vector<SuperScanService::ScanResults> done;
    std::vector<std::int64_t> trashTotals;

    // The trash scan completes through TrashDone rather than DoneCallback, so either kind counts
    // as a done.
    int doneCalls() const { return static_cast<int>(done.size() + trashTotals.size()); }
};
using RecorderPtr = std::shared_ptr<Recorder>;

SuperScanService::ProgressCallback progressTo(const RecorderPtr& r) {
    return [r](const std::string& path, std::int64_t size) {
        r->offMain += isMainThread() ? 0 : 1;
        r->progress.emplace_back(path, size);
    };
}
SuperScanService::ShowPercentCallback percentsTo(const RecorderPtr& r) {
    return [r](float value) { r->percents.push_back(value); };
}
SuperScanService::SingleDoneCallback singleDoneTo(const RecorderPtr& r) {
    return [r](std::int64_t position, std::int64_t size) {
        r->offMain += isMainThread() ? 0 : 1;
        r->singleDone.emplace_back(position, size);
    };
}
SuperScanService::DoneCallback doneTo(const RecorderPtr& r) {
    return [r](const SuperScanService::ScanResults& results) {
        r->offMain += isMainThread() ? 0 : 1;
        r->done.push_back(results);
    };
}
TrashBinScanService::TrashDone trashDoneTo(const RecorderPtr& r, const FeatureInformationPtr& expected) {
    return [r, expected](const FeatureInformationPtr& feature, std::int64_t total) {
        r->offMain += isMainThread() ? 0 : 1;
        // The trash scan must hand back the very feature it was started with.
        EXPECT_EQ(feature, expected);
        r->trashTotals.push_back(total);
    };
}

// Pumps the main queue until the scan's done arrived, then a little longer so that a second done
// or a late callback would show.
bool finish(const RecorderPtr& r) {
    // Waits up to 20 seconds for a first done, then pumps 100 ms more with a predicate that never
    // holds.
    const bool arrived = runMainUntil([&] { return r->doneCalls() > 0; }, 20s);
    runMainUntil([] { return false; }, 100ms);
    return arrived;
}

std::vector<std::string> titles(const std::vector<FileInformationPtr>& records) {
    std::vector<std::string> names;
    // Unlike the fixture's titles, each name carries its size, as in folder=15.
    for (const auto& record : records) names.push_back(record->title + "=" + std::to_string(record->size));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

class JunkScans : public ::testing::Test {
protected:
    std::string home(const std::string& relative) const { return (dir.path() / relative).string(); }

    testsupport::TempDir dir;
    ScopedEnv homeEnv{"HOME", dir.path().string()};
    // With this setting, the user trash lands at .local/share/Trash/files inside the temp folder.
    ScopedEnv dataEnv{"XDG_DATA_HOME", (dir.path() / ".local/share").string()};
    Dispatch dispatch =
        std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
};

// One scanner behind the entry every driver calls, for the checks all three share.
struct Scanner {
    std::string name;
    std::function<void(const FeatureInformationPtr&, const std::string& version, const RecorderPtr&,
                       const Dispatch&)>
        start;
    // False for trash, which reports through TrashDone and sends no per-category singleDone.
    bool reportsSingleDone;
};

std::vector<Scanner> scanners() {
    return {
        {"photo",
         [](const FeatureInformationPtr& f, const std::string& version, const RecorderPtr& r,
            const Dispatch& d) {
             PhotoScanService::scaniPhotoJunk(f, version, progressTo(r), percentsTo(r), singleDoneTo(r),
                                              doneTo(r), d);
         },
         true},
        {"trash",
         [](const FeatureInformationPtr& f, const std::string& version, const RecorderPtr& r,
            const Dispatch& d) {
             TrashBinScanService::scanTrashBin(f, version, progressTo(r), percentsTo(r), singleDoneTo(r),
                                               trashDoneTo(r, f), "", d);
         },
         false},
        {"email",
         [](const FeatureInformationPtr& f, const std::string& version, const RecorderPtr& r,
            const Dispatch& d) {
             EmailScanService::scanEmailJunk(f, version, progressTo(r), percentsTo(r), singleDoneTo(r),
                                             doneTo(r), d);
         },
         true},
    };
}

}  // namespace

TEST_F(JunkScans, EachEntryScansOnceOnTheMainQueueAndOnlyForPro) {
    dir.write("Pictures/My.photoslibrary/resources/media/master/a.jpg", "12345");
    dir.write(".local/share/Trash/files/old.txt", "12345");
    dir.write("Library/Mail/V10/ACC/INBOX.mbox/M/Attachments/1/r.pdf", "12345");
    const std::vector<CategorySpec> categories{
        {CategoryInfomationKind::Common, {home(".local/share/Trash/files")}},
        {CategoryInfomationKind::EmailAttachment, {}},
    };
    std::int64_t finderID = 600;
    for (const Scanner& scanner : scanners()) {
        SCOPED_TRACE(scanner.name);
        // A fresh feature per scanner, finderIDs 601 to 603, keeps one scanner's status from
        // touching the next.
        auto feature = makeFeature(++finderID, categories);

        // Capitalised, upper-case, empty and other version words start nothing: no callback of any
        // kind, and the feature gets no scan status.
        for (const char* word : {"Pro", "PRO", "", "regular"}) {
            auto ignored = std::make_shared<Recorder>();
            scanner.start(feature, word, ignored, dispatch);
            // 20 ms of pumping gives any wrongly started scan time to report.
            runMainUntil([] { return false; }, 20ms);
            EXPECT_EQ(ignored->progress.size() + ignored->percents.size() + ignored->singleDone.size(), 0u)
                << word;
            EXPECT_EQ(ignored->doneCalls(), 0) << word;
        }
        EXPECT_EQ(SuperScanService::scanStatus(feature->finderID), std::nullopt);

        // A second start while the first runs is refused silently.
        auto first = std::make_shared<Recorder>();
        auto second = std::make_shared<Recorder>();
        scanner.start(feature, "pro", first, dispatch);
        // The second start finds the first still running and returns without calling any of its
        // callbacks.
        scanner.start(feature, "pro", second, dispatch);
        ASSERT_TRUE(finish(first));
        EXPECT_EQ(first->doneCalls(), 1);
        EXPECT_EQ(second->doneCalls() + second->singleDone.size() + second->progress.size(), 0u);
        // Every counted callback of the first scan ran on the main queue.
        EXPECT_EQ(first->offMain, 0);
        EXPECT_FALSE(first->progress.empty());
        // Photo and mail send one singleDone per category, two here; trash sends none.
        EXPECT_EQ(first->singleDone.size(), scanner.reportsSingleDone ? categories.size() : 0u);
        // After the scan, the status recorded under the feature's finderID is end.
        EXPECT_EQ(SuperScanService::scanStatus(feature->finderID), static_cast<std::int64_t>(State::end));

        // A finished scan may run again.
        auto again = std::make_shared<Recorder>();
        scanner.start(feature, "pro", again, dispatch);
        ASSERT_TRUE(finish(again));
        EXPECT_EQ(again->doneCalls(), 1);
        // A rerun over the same files reports as many progress items as the first run.
        EXPECT_EQ(again->progress.size(), first->progress.size());
    }
}

TEST_F(JunkScans, TrashListsDirectChildrenAndFillsTheCategories) {
    dir.write(".local/share/Trash/files/folder/a", "1234567890");
    dir.write(".local/share/Trash/files/folder/sub/b", "12345");
    dir.write(".local/share/Trash/files/loose1", "123");
    dir.write(".local/share/Trash/files/.hidden", "12");
    dir.write(".local/share/Trash/files/empty", "");
    // A second trash under Volume is reached through an OtherTrashBin category.
    dir.write("Volume/.Trash-1000/files/stick.txt", "1234");
    dir.write("notafolder", "1234");
    const std::string trash = home(".local/share/Trash/files");
    // Four categories: the user trash, the Volume trash, one holding a file and a missing path,
    // and an OtherTrashBin with no folders.
    auto feature =
        makeFeature(610, {
                             {CategoryInfomationKind::Common, {trash}},
                             {CategoryInfomationKind::OtherTrashBin, {home("Volume/.Trash-1000/files")}},
                             {CategoryInfomationKind::Common, {home("notafolder"), home("missing")}},
                             {CategoryInfomationKind::OtherTrashBin, {}},
                         });
    auto r = std::make_shared<Recorder>();
    TrashBinScanService::scanProTrashBin(feature, progressTo(r), percentsTo(r), singleDoneTo(r),
                                         trashDoneTo(r, feature), "", dispatch, kTick);
    ASSERT_TRUE(finish(r));
    // One total of 24 is expected: folder 10 + 5, loose1 3, .hidden 2 and stick.txt 4. The empty
    // file adds 0.
    ASSERT_EQ(r->trashTotals, std::vector<std::int64_t>{15 + 3 + 2 + 4});
    EXPECT_TRUE(r->singleDone.empty());
    // The trash scan sends neither singleDone nor done, only the TrashDone.
    EXPECT_TRUE(r->done.empty());

    const auto& categories = feature->categoryInfo;
    // Only direct children become records, with folder summed as one item of 15, so the category
    // size is 15 + 3 + 2. The zero-size file gets no record.
    EXPECT_EQ(titles(categories[0]->childrens),
              (std::vector<std::string>{".hidden=2", "folder=15", "loose1=3"}));
    EXPECT_EQ(categories[0]->size, 20);
    EXPECT_EQ(titles(categories[1]->childrens), (std::vector<std::string>{"stick.txt=4"}));
    EXPECT_EQ(categories[1]->size, 4);
    EXPECT_TRUE(categories[2]->childrens.empty()) << "a file named as a trash folder gives nothing";
    EXPECT_EQ(categories[2]->size, 0);
    EXPECT_TRUE(categories[3]->childrens.empty());

    struct Case {
        std::size_t category;
        bool canDelete;
    };
    // Records in the user trash are not deletable, while those in another volume's trash are. Each
    // record's finderID is its index within its category.
    for (const auto& c : std::vector<Case>{{0, false}, {1, true}}) {
        SCOPED_TRACE(c.category);
        const auto& records = categories[c.category]->childrens;
        for (std::size_t k = 0; k < records.size(); ++k) {
            EXPECT_EQ(records[k]->canDelete, c.canDelete) << records[k]->title;
            EXPECT_EQ(records[k]->finderID(), static_cast<std::int64_t>(k));
        }
    }
    // Progress names exactly the kept items: nothing inside the trashed folder.
    std::vector<std::string> progressPaths;
    for (const auto& [path, size] : r->progress) progressPaths.push_back(path);
    // Progress includes the empty file that got no record, but nothing inside folder.
    EXPECT_EQ(sorted(progressPaths), sorted({trash + "/.hidden", trash + "/empty", trash + "/folder",
                                             trash + "/loose1", home("Volume/.Trash-1000/files/stick.txt")}));
}

TEST_F(JunkScans, PhotoScanWalksTheLastLibrarysFoldersForEveryCategory) {
    const std::string library = "Pictures/B.photoslibrary/";
    // Library A sorts first and is ignored even though category 0 names it as its folder; only B,
    // the last library, is walked.
    dir.write("Pictures/A.photoslibrary/resources/media/master/ignored.jpg", "123456789");
    dir.write(library + "resources/media/face/f.png", "12");
    dir.write(library + "resources/media/master/IMG_1.PNG", "12345");
    dir.write(library + "resources/media/master/IMG_2.jpg.tmp", "123");
    dir.write(library + "resources/Version/album.jpg/inner.jpeg", "1234");
    dir.write(library + "resources/Version/album.jpg/notes.txt", "1");
    dir.write(library + "resources/caches/.hidden.jpg", "1234567");
    dir.write(library + "resources/caches/thumb.jpeg", "1");
    dir.write(library + "resources/other/x.jpg", "123");
    auto feature = makeFeature(620, {{CategoryInfomationKind::Common, {home("Pictures/A.photoslibrary")}},
                                     {CategoryInfomationKind::Common, {}}});
    auto r = std::make_shared<Recorder>();
    PhotoScanService::scanProiPhotoJunk(feature, progressTo(r), percentsTo(r), singleDoneTo(r), doneTo(r),
                                        dispatch, kTick);
    ASSERT_TRUE(finish(r));
    ASSERT_EQ(r->done.size(), 1u);
    const auto& results = r->done[0];
    ASSERT_EQ(results.size(), 2u);
    // Kept: IMG_2.jpg.tmp 3, album.jpg summed as a folder 5 (inner.jpeg 4 + notes.txt 1), f.png 2,
    // inner.jpeg 4 again on its own, and thumb.jpeg 1, for a total of 15. Dropped: IMG_1.PNG by
    // case, .hidden.jpg as hidden, and x.jpg under resources/other.
    const std::vector<std::string> expected{"IMG_2.jpg.tmp=3", "album.jpg=5", "f.png=2", "inner.jpeg=4",
                                            "thumb.jpeg=1"};
    for (std::int64_t position : {0, 1}) {
        SCOPED_TRACE(position);
        // Results are keyed by category position, not by finderIDs 50 and 51.
        ASSERT_TRUE(results.count(position));
        EXPECT_EQ(titles(results.at(position).first), expected);
        EXPECT_EQ(results.at(position).second->fileSize + results.at(position).second->folderSize, 15);
    }
    // Each category gets its own record objects rather than one shared list.
    EXPECT_NE(results.at(0).first[0], results.at(1).first[0]) << "each category gets records of its own";
    std::map<std::int64_t, std::int64_t> sizes(r->singleDone.begin(), r->singleDone.end());
    EXPECT_EQ(sizes, (std::map<std::int64_t, std::int64_t>{{0, 15}, {1, 15}}));
    // The photo scan returns its records through done and leaves the categories' childrens
    // untouched.
    EXPECT_TRUE(feature->categoryInfo[0]->childrens.empty()) << "the caller fills the categories";
}

TEST_F(JunkScans, PhotoScanWithoutLibraryCompletesEveryCategoryByPosition) {
    // A folder without the .photoslibrary suffix is not a library, so no library is found.
    dir.write("Pictures/NotALibrary/resources/caches/a.jpg", "123");
    auto feature =
        makeFeature(630, {{CategoryInfomationKind::Common, {}}, {CategoryInfomationKind::Common, {}}});
    auto r = std::make_shared<Recorder>();
    PhotoScanService::scanProiPhotoJunk(feature, progressTo(r), percentsTo(r), singleDoneTo(r), doneTo(r),
                                        dispatch, kTick);
    ASSERT_TRUE(finish(r));
    ASSERT_EQ(r->done.size(), 1u);
    std::vector<std::int64_t> keys;
    // Every position still gets an empty result of size 0.
    for (const auto& [key, result] : r->done[0]) {
        keys.push_back(key);
        EXPECT_TRUE(result.first.empty());
        EXPECT_EQ(result.second->fileSize + result.second->folderSize, 0);
    }
    EXPECT_EQ(keys, (std::vector<std::int64_t>{0, 1}));
    ASSERT_EQ(r->singleDone.size(), 2u);
    EXPECT_EQ(r->singleDone[0].second + r->singleDone[1].second, 0);
    // The categories count as finished steps, so the ticker runs to its end.
    EXPECT_TRUE(runMainUntil([&] { return !r->percents.empty() && r->percents.back() == 1.0f; }, 5s));
}

TEST_F(JunkScans, EmailAttachmentsComeFromTheMailFolderOtherCategoriesFromTheirOwn) {
    // The Mail folder is looked up as Library/Mail under HOME.
    const std::string message = "Library/Mail/V10/ACC/INBOX.mbox/MSG/Data/";
    dir.write(message + "Attachments/77/2/report.pdf", "1234567");
    dir.write(message + "Attachments/77/2/.hidden", "12");
    dir.write(message + "attachments/77/2/lower.pdf", "123");
    dir.write("Library/Mail/V10/Attachments/note.txt", "1234");
    dir.write("Downloads/Mail/loose.eml", "12345");
    dir.write("Downloads/Mail/.hidden.eml", "12");
    dir.write("Downloads/Mail/empty.eml", "");
    dir.write("Downloads/Mail/folder/deep/x", "123");
    dir.write("Downloads/Mail/Tool.app/Contents/y", "1234");
    // EmailAttachment categories 0 and 2 both list attachments from the Mail folder, ignoring
    // their own Downloads/Mail folder. Common category 1 lists its folder's direct children.
    // Common category 3 has no folder.
    auto feature = makeFeature(640, {{CategoryInfomationKind::EmailAttachment, {home("Downloads/Mail")}},
                                     {CategoryInfomationKind::Common, {home("Downloads/Mail")}},
                                     {CategoryInfomationKind::EmailAttachment, {}},
                                     {CategoryInfomationKind::Common, {}}});
    auto r = std::make_shared<Recorder>();
    EmailScanService::scanProEmailJunk(feature, progressTo(r), percentsTo(r), singleDoneTo(r), doneTo(r),
                                       dispatch, kTick);
    ASSERT_TRUE(finish(r));
    ASSERT_EQ(r->done.size(), 1u);
    const auto& results = r->done[0];
    // report.pdf and .hidden sit deep below an Attachments folder. lower.pdf under the lower-case
    // attachments folder and note.txt directly under V10/Attachments are left out.
    const std::vector<std::string> attachments{".hidden=2", "report.pdf=7"};
    EXPECT_EQ(titles(results.at(0).first), attachments);
    EXPECT_EQ(titles(results.at(2).first), attachments);
    // Direct children of Downloads/Mail, with folder and Tool.app each summed as one item. The
    // hidden .hidden.eml and the empty empty.eml are not listed.
    EXPECT_EQ(titles(results.at(1).first),
              (std::vector<std::string>{"Tool.app=4", "folder=3", "loose.eml=5"}));
    EXPECT_TRUE(results.at(3).first.empty());

    std::map<std::int64_t, std::int64_t> sizes(r->singleDone.begin(), r->singleDone.end());
    // The sizes are 9 = 7 + 2 for each attachment category and 12 = 5 + 3 + 4 for the Common one.
    EXPECT_EQ(sizes, (std::map<std::int64_t, std::int64_t>{{0, 9}, {1, 12}, {2, 9}, {3, 0}}));

    // Without a Mail folder the attachment categories still complete, empty.
    std::filesystem::remove_all(dir.path() / "Library/Mail");
    auto again = std::make_shared<Recorder>();
    EmailScanService::scanProEmailJunk(feature, progressTo(again), percentsTo(again), singleDoneTo(again),
                                       doneTo(again), dispatch, kTick);
    ASSERT_TRUE(finish(again));
    ASSERT_EQ(again->done.size(), 1u);
    EXPECT_TRUE(again->done[0].at(0).first.empty());
    // The Common category does not depend on the Mail folder and lists the same items as before.
    EXPECT_EQ(titles(again->done[0].at(1).first), titles(results.at(1).first));
}

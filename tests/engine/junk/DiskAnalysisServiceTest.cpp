/*
 * Drives the disk analysis scan over temporary folders and checks the tree it builds, the
 * callbacks it makes and the sort that follows a clean. Each scan goes through the scan helper,
 * which records progress folders, percents and completion sizes into an Outcome and signals its
 * semaphore on completion. Tests therefore wait on that semaphore before reading the feature. A
 * finished scan adds one All category holding a root record whose descendants are numbered in
 * pre-order. Stop and restart are checked by holding the dispatch queue shut with a semaphore, and
 * the last test feeds sortCategory hand-built trees made by node.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "JunkScanFixture.h"
#include "TempDir.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/FilesKind.h"
#include "engine/junk/DiskAnalysisService.h"
#include "platform/dispatch/Semaphore.h"

using namespace kelvra;
using junktest::makeDispatch;
using junktest::makeFeature;
using platform::dispatch::Semaphore;
using platform::foundation::URL;
using namespace std::chrono_literals;

namespace {

// Collects what one scan reports; finished starts at zero, so a wait blocks until the done
// callback runs.
struct Outcome {
    std::vector<std::string> progress;
    std::vector<float> percents;
    std::vector<std::int64_t> done;
    Semaphore finished{0};
};

// Always passes the word pro, the only word tried in these tests that starts a scan. The progress
// callback must see size 0 for every folder, and the per-item callback must never fire.
void scan(const FeatureInformationPtr& feature, const std::filesystem::path& path, Outcome& outcome,
          const std::shared_ptr<threadloom::SerialGCDService>& dispatch) {
    DiskAnalysisService::scanDiskAnalysisService(
        feature, URL::fileURL(path.string(), true), "pro",
        [&](const std::string& folder, std::int64_t size) {
            EXPECT_EQ(size, 0);
            outcome.progress.push_back(folder);
        },
        [&](float value) { outcome.percents.push_back(value); },
        [](std::int64_t, std::int64_t) { ADD_FAILURE() << "singleDone is never called"; },
        [&](const FeatureInformationPtr&, std::int64_t size) {
            outcome.done.push_back(size);
            outcome.finished.signal();
        },
        dispatch);
}

// Builds a record whose title and URL are both path, with a delete error text naming that path, so
// the joined error text shows which records failed.
FileInformationPtr node(const std::string& path, std::int64_t size, std::int64_t state, DeleteStatus status,
                        std::vector<FileInformationPtr> children = {}) {
    auto record = std::make_shared<FileInformation>(state, 0, 0, path, "", size, Date(), URL::fileURL(path, false), "",
                                                    true, true, std::any(), std::move(children), nullptr, 1, 0,
                                                    nullptr);
    record->deleteStatus = static_cast<std::int64_t>(status);
    record->deleteErrorDesc = "error of " + path;
    return record;
}

}  // namespace

TEST(DiskAnalysisService, TwoFilesGiveARootOfTheirSumNumberedInMergeOrder) {
    testsupport::TempDir dir;
    dir.write("scan/a.txt", "abc");
    dir.write("scan/b.txt", "hello");
    auto feature = makeFeature(41);
    Outcome outcome;
    scan(feature, dir.path() / "scan", outcome, makeDispatch());
    ASSERT_TRUE(outcome.finished.wait(10s));
    // a.txt holds 3 bytes and b.txt holds 5, so the completion reports 3 + 5 = 8.
    EXPECT_EQ(outcome.done, std::vector<std::int64_t>{8});
    // The scan reports three fixed progress steps, the first being the float nearest one third.
    EXPECT_EQ(outcome.percents, (std::vector<float>{1.0f / 3.0f, 2.0f / 3.0f, 1.0f}));
    EXPECT_FLOAT_EQ(outcome.percents[0], 0.33333334f);
    EXPECT_TRUE(outcome.progress.empty()) << "no folder below the scanned one";
    ASSERT_EQ(feature->categoryInfo.size(), 1u);
    const auto& all = feature->categoryInfo.front();
    EXPECT_EQ(all->title, "All");
    EXPECT_EQ(all->kind, static_cast<std::int64_t>(CategoryInfomationKind::AnalysisDisk));
    EXPECT_EQ(all->size, 8);
    ASSERT_EQ(all->childrens.size(), 1u);
    const auto& root = all->childrens.front();
    EXPECT_EQ(root->title, "scan");
    // The scanned folder is numbered 0 with parent -1, and its two files follow as 1 and 2 at
    // level 1.
    EXPECT_EQ(root->finderID(), 0);
    EXPECT_EQ(root->parentFinderID, -1);
    ASSERT_EQ(root->childrens.size(), 2u);
    for (std::int64_t i = 0; i < 2; ++i) {
        const auto& child = root->childrens[static_cast<size_t>(i)];
        EXPECT_EQ(child->finderID(), i + 1);
        EXPECT_EQ(child->parentFinderID, 0);
        EXPECT_EQ(child->levelInt, 1);
        EXPECT_EQ(child->parentFileInfo.lock(), root);
        EXPECT_EQ(child->fileKind, static_cast<std::int64_t>(FilesKind::File));
    }
    EXPECT_EQ(root->childrens[0]->title, "a.txt");
    EXPECT_EQ(root->childrens[1]->size, 5);
    // Once completion has been reported, the scan state for feature 41 reads end.
    EXPECT_EQ(SuperScanService::scanStatus(41), static_cast<std::int64_t>(SuperScanService::ScanState::end));
}

TEST(DiskAnalysisService, NestedFoldersAreNumberedInPreOrderAndHiddenItemsAndLinksCount) {
    testsupport::TempDir dir;
    dir.write("scan/sub/inner/file #1.bin", "1234567");
    dir.write("scan/sub/.hidden", "xy");
    dir.write("scan/z.txt", "z");
    std::filesystem::create_symlink("/usr", dir.path() / "scan/sub/link");  // measured as the link itself
    auto feature = makeFeature(42);
    Outcome outcome;
    scan(feature, dir.path() / "scan", outcome, makeDispatch());
    ASSERT_TRUE(outcome.finished.wait(10s));
    // A symbolic link is measured by its own size, the length of its target text (here 4), not by
    // what it points to.
    std::int64_t linkSize = static_cast<std::int64_t>(std::string("/usr").size());
    // 7 + 2 + 1 + 4 = 14, because the hidden file and the link count like any other item.
    EXPECT_EQ(outcome.done, std::vector<std::int64_t>{7 + 2 + 1 + linkSize});
    // Progress arrives in no fixed order, so it is sorted before comparing; only the two folders
    // below the scanned one are reported.
    std::sort(outcome.progress.begin(), outcome.progress.end());
    EXPECT_EQ(outcome.progress, (std::vector<std::string>{(dir.path() / "scan/sub").string(),
                                                          (dir.path() / "scan/sub/inner").string()}));
    const auto& root = feature->categoryInfo.front()->childrens.front();
    // Top-level entries join the root in the order their merges run, so find them by name.
    ASSERT_EQ(root->childrens.size(), 2u);
    auto byTitle = [](const std::vector<FileInformationPtr>& list, const std::string& title) {
        for (const auto& item : list)
            if (item->title == title) return item;
        return FileInformationPtr();
    };
    auto sub = byTitle(root->childrens, "sub");
    ASSERT_TRUE(sub && byTitle(root->childrens, "z.txt"));
    // sub holds 7 + 2 + 4 = 13, while z.txt stays outside it.
    EXPECT_EQ(sub->size, 7 + 2 + linkSize);
    ASSERT_EQ(sub->childrens.size(), 3u);
    // Inside a folder the entries come out in name order, unlike at the top level.
    EXPECT_EQ(sub->childrens[0]->title, ".hidden");
    EXPECT_EQ(sub->childrens[1]->title, "inner");
    EXPECT_EQ(sub->childrens[2]->title, "link");
    const auto& inner = sub->childrens[1];
    EXPECT_EQ(inner->parentFinderID, sub->finderID());
    EXPECT_EQ(inner->levelInt, 2);
    EXPECT_EQ(inner->childrens.front()->levelInt, 3);
    EXPECT_EQ(inner->childrens.front()->parentFileInfo.lock(), inner);
    EXPECT_TRUE(sub->childrens[2]->childrens.empty()) << "a link to a folder is not followed";

    // Pre-order: every node's number is one more than the node visited before it.
    std::vector<FileInformationPtr> stack{root};
    // The walk must visit seven records in all: root, sub, .hidden, inner, its file, link and
    // z.txt.
    std::int64_t expected = 0;
    while (!stack.empty()) {
        auto current = stack.back();
        stack.pop_back();
        EXPECT_EQ(current->finderID(), expected++) << current->title;
        if (auto parent = current->parentFileInfo.lock()) {
            const std::string path = parent->url.path() + "/" + current->title;
            // symlink_status does not follow the link, so link counts as a non-folder, matching a
            // URL built from the link itself.
            const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(path));
            EXPECT_EQ(current->url, URL::fileURL(path, folder)) << path;
        }
        // Pushing children in reverse makes the stack pop them first to last, which is what the
        // pre-order numbering needs.
        for (auto it = current->childrens.rbegin(); it != current->childrens.rend(); ++it) stack.push_back(*it);
    }
    EXPECT_EQ(expected, 7);
}

TEST(DiskAnalysisService, EmptyOrMissingFoldersFinishAtOnceAndOtherWordsDoNothing) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "empty");
    struct Case {
        const char* name;
        std::filesystem::path path;
    };
    std::int64_t id = 43;
    // An empty folder and a missing one both complete with 0 and all three percents, leaving a
    // root with no children.
    for (const auto& c : std::vector<Case>{{"empty", dir.path() / "empty"}, {"missing", dir.path() / "missing"}}) {
        SCOPED_TRACE(c.name);
        auto feature = makeFeature(id++);
        Outcome outcome;
        scan(feature, c.path, outcome, makeDispatch());
        ASSERT_TRUE(outcome.finished.wait(10s));
        EXPECT_EQ(outcome.done, std::vector<std::int64_t>{0});
        EXPECT_EQ(outcome.percents, (std::vector<float>{1.0f / 3.0f, 2.0f / 3.0f, 1.0f}));
        ASSERT_EQ(feature->categoryInfo.size(), 1u);
        EXPECT_TRUE(feature->categoryInfo.front()->childrens.front()->childrens.empty());
    }
    auto feature = makeFeature(id);
    std::atomic<int> calls{0};
    // Any word other than the exact lowercase pro, including Pro and empty text, starts nothing:
    // no callback runs and no scan state is recorded for the feature.
    for (const char* word : {"regular", "Pro", ""})
        DiskAnalysisService::scanDiskAnalysisService(
            feature, URL::fileURL(dir.path().string(), true), word, [&](auto&&...) { ++calls; },
            [&](float) { ++calls; }, [&](auto&&...) { ++calls; }, [&](auto&&...) { ++calls; }, makeDispatch());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SuperScanService::scanStatus(id), std::nullopt);
}

TEST(DiskAnalysisService, StopCompletesOnceWithZeroAndARestartSupersedesTheOldRun) {
    testsupport::TempDir dir;
    dir.write("scan/a/file", "12345");
    dir.write("scan/b", "12");
    testsupport::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
    auto dispatch = makeDispatch();
    Semaphore gate(0);
    dispatch->globalRun([&] { gate.wait(); });  // holds every merge until released
    auto feature = makeFeature(45);
    Outcome stopped;
    // This run reports its first percent and then stalls behind the gate.
    scan(feature, dir.path() / "scan", stopped, dispatch);

    Outcome refused;
    scan(feature, dir.path() / "scan", refused, dispatch);  // still running: only logged

    std::vector<std::int64_t> stopDone;
    // The stop reports 0 through its own callback before returning, while the gate still holds the
    // stopped run.
    DiskAnalysisService::stopDsikAnalysis(feature, [&](const FeatureInformationPtr&, std::int64_t size) {
        stopDone.push_back(size);
    });
    EXPECT_EQ(stopDone, std::vector<std::int64_t>{0});
    Outcome restarted;
    // A new scan after the stop replaces the stopped run; releasing the gate lets only this one
    // finish, with 5 + 2 = 7.
    scan(feature, dir.path() / "scan", restarted, dispatch);
    gate.signal();
    ASSERT_TRUE(restarted.finished.wait(10s));
    // Drains the queue so that anything the stopped run might still deliver has landed before its
    // Outcome is read.
    dispatch->syncVariableSafetyRun([] {}, true);
    EXPECT_EQ(restarted.done, std::vector<std::int64_t>{7});
    EXPECT_TRUE(stopped.done.empty()) << "the stop was its completion";
    EXPECT_EQ(stopped.percents, std::vector<float>{1.0f / 3.0f});
    EXPECT_TRUE(refused.done.empty() && refused.percents.empty());
    EXPECT_EQ(feature->categoryInfo.size(), 1u) << "only the finished run adds a category";
    const std::string log = junktest::engineLogText();
    // The log must show both the refused second start and the stop.
    EXPECT_NE(log.find("scanDiskAnalysisService Scanning\n"), std::string::npos);
    EXPECT_NE(log.find("DiskAnalysisService stopDiskAnalysis Supend\n"), std::string::npos);
}

TEST(DiskAnalysisService, PruningCountsOnlyWhatWasReallyDeleted) {
    testsupport::TempDir dir;
    // On disk: a ticked folder whose leaves were all deleted, one of its subfolders still holding
    // a file the clean never knew of, and an empty one.
    std::filesystem::create_directories(dir.path() / "gone/empty");
    dir.write("gone/kept/stranger", "s");
    std::string gone = (dir.path() / "gone").string();

    using DS = DeleteStatus;
    auto deletedFile = node("/r/deleted", 10, 1, DS::DeleteSuccess);
    auto failedFile = node("/r/failed", 20, 1, DS::DeleteError);
    auto untouched = node("/r/untouched", 30, 0, DS::None);
    // The folder is ticked with no status of its own, and every leaf below it has DeleteSuccess
    // (kept's only child x included), so it counts as deleted as a whole.
    auto goneFolder = node(gone, 12, 1, DS::None,
                           {node(gone + "/empty", 4, 1, DS::DeleteSuccess),
                            node(gone + "/kept", 8, 1, DS::None, {node(gone + "/kept/x", 8, 1, DS::DeleteSuccess)})});
    // Only this record points at a real folder, so the sort's removal of emptied folders is
    // checked on disk here.
    goneFolder->url = URL::fileURL(gone, true);
    auto halfFailed = node("/r/half", 9, 1, DS::None,
                           {node("/r/half/ok", 4, 1, DS::DeleteSuccess), node("/r/half/bad", 5, 1, DS::DeleteError)});
    auto mixed = node("/r/mixed", 7, -1, DS::None,
                      {node("/r/mixed/ticked", 3, 1, DS::DeleteSuccess), node("/r/mixed/kept", 4, 0, DS::None)});
    auto root = node("/r", 108, -1, DS::None, {deletedFile, failedFile, untouched, goneFolder, halfFailed, mixed});
    auto category = std::make_shared<CategoryInformation>(0, 0, "All", "", 108, "", 13, std::vector<URL>{},
                                                          std::vector<FileInformationPtr>{root}, nullptr, std::any(),
                                                          0, false);

    auto [bytes, failed, text] = DiskAnalysisService::sortCategory(category);
    // Freed bytes are the deleted file's 10, the whole gone folder at its own size 12 rather than
    // its children's sizes, half/ok's 4 and mixed/ticked's 3, for 29 in total.
    EXPECT_EQ(bytes, 10 + 12 + 4 + 3);
    // Failures are gathered in tree order, the top-level failed file before the one inside half,
    // and each error text ends in a newline.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0], failedFile);
    EXPECT_EQ(failed[1]->title, "/r/half/bad");
    EXPECT_EQ(text, "error of /r/failed\nerror of /r/half/bad\n");
    // Only fully deleted records leave the root; folders holding a failure or an unticked child
    // stay with their remaining children.
    EXPECT_EQ(root->childrens, (std::vector<FileInformationPtr>{failedFile, untouched, halfFailed, mixed}));
    // Each surviving folder shrinks by what went: root 108 - 29 = 79, half 9 - 4 = 5, mixed 7 - 3
    // = 4.
    EXPECT_EQ(root->size, 108 - bytes);
    EXPECT_EQ(halfFailed->size, 5);
    // Records kept after a failed delete are unticked again.
    EXPECT_EQ(halfFailed->state, 0);
    EXPECT_EQ(failedFile->state, 0);
    EXPECT_EQ(mixed->size, 4);
    EXPECT_EQ(mixed->childrens.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(gone + "/empty")) << "empty folders go";
    EXPECT_TRUE(std::filesystem::exists(gone + "/kept/stranger")) << "files the clean did not delete stay";

    auto empty = std::make_shared<CategoryInformation>(0, 0, "All", "", 0, "", 13, std::vector<URL>{},
                                                       std::vector<FileInformationPtr>{}, nullptr, std::any(), 0,
                                                       false);
    // An empty category yields nothing freed, no failures and empty text.
    auto [noBytes, noFailed, noText] = DiskAnalysisService::sortCategory(empty);
    EXPECT_EQ(noBytes, 0);
    EXPECT_TRUE(noFailed.empty());
    EXPECT_EQ(noText, "");
}

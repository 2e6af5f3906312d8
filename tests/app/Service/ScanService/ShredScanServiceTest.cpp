/*
 * Tests the shred driver's list handling, the request it sends and how it writes each outcome
 * back, with the shredder replaced by a fake. The fake records every URL list it is handed and
 * only answers when the test calls answer with a map from path to code and message, so the test
 * can check what happens before and after the answer. The last test instead runs a second driver
 * with its own shredder on a real temporary tree and pumps the Qt event loop until the finish
 * callback fires.
 */
#include "Service/ScanService/ShredScanService.h"

#include "FakeShredder.h"
#include "TempDir.h"
#include "kit/MainQueuePump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using platform::foundation::URL;
namespace fs = std::filesystem;

namespace {

class ShredScanServiceTest : public ::testing::Test {
protected:
    // The shred entry is swapped before any test body runs; only the fixture's driver_ gets the
    // fake.
    void SetUp() override { driver_.shred = fake_->call(); }

    // Parent folders are created first so nested names such as "tree/deeper/two" work; the file
    // holds `bytes` copies of 'x', so its size on disk equals `bytes`.
    URL file(const std::string& name, std::size_t bytes) {
        const fs::path path = temp_.path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << std::string(bytes, 'x');
        return URL::fileURL(path.string());
    }
    // Paths of the listed items in list order, read from each item's URL.
    std::vector<std::string> paths() const {
        std::vector<std::string> result;
        for (const auto& item : driver_.shredData) result.push_back(item->url.path());
        return result;
    }
    // A size of -1 with zero calls means the finish callback has not fired yet.
    struct Finished {
        int calls = 0;
        std::int64_t size = -1;
        std::vector<std::string> errorFiles;
    };
    // The callback holds `finished` by reference, so it must outlive the fake's answer.
    void start(Finished& finished) {
        driver_.shredStart([&finished](std::int64_t size, const std::vector<std::string>& errorFiles) {
            ++finished.calls;
            finished.size = size;
            finished.errorFiles = errorFiles;
        });
    }

    testsupport::TempDir temp_;
    std::shared_ptr<FakeShredder> fake_ = std::make_shared<FakeShredder>();
    ShredScanService driver_;
};

}  // namespace

// Setting replaces the list and keeps duplicates; adding appends only URLs not already listed and
// keeps the existing item objects with their state.
TEST_F(ShredScanServiceTest, SettingReplacesTheListAndAddingSkipsListedUrls) {
    const URL a = file("a", 10);
    const URL b = file("b", 20);
    const URL folder = URL::fileURL(temp_.path().string());
    ASSERT_TRUE(folder.hasDirectoryPath());

    // Each of the two fresh items starts unchecked, with no outcome and no description; its title
    // is the last path component and its size is the file's 10 bytes.
    driver_.setPreShredFiles({a, a});
    ASSERT_EQ(driver_.shredData.size(), 2u) << "no de-duplication when setting";
    for (const auto& item : driver_.shredData) {
        EXPECT_EQ(item->state, 0);
        EXPECT_FALSE(item->shredState);
        EXPECT_TRUE(item->description.empty());
        EXPECT_EQ(item->title, "a");
        EXPECT_EQ(item->size, 10);
    }

    driver_.setPreShredFiles({a});
    const ShredModelPtr kept = driver_.shredData.front();
    kept->state = 1;
    kept->shredState = 2;
    kept->description = "busy";
    // "a" is skipped because it is listed, "b" appears once although given twice, and the folder
    // is sized from the files under it: 10 + 20 = 30.
    driver_.addPreShredFiles({a, b, b, folder});
    ASSERT_EQ(driver_.shredData.size(), 3u);
    EXPECT_EQ(driver_.shredData[0], kept);
    EXPECT_EQ(kept->state, 1);
    EXPECT_EQ(kept->shredState, 2);
    EXPECT_EQ(kept->description, "busy");
    EXPECT_EQ(driver_.shredData[1]->url, b);
    EXPECT_EQ(driver_.shredData[2]->size, 30) << "a folder counts what lies below it";

    // Setting an empty list clears it.
    driver_.setPreShredFiles({});
    EXPECT_TRUE(driver_.shredData.empty());
}

// Seven files of 1000 bytes: every file except "unchecked" is ticked, the engine answers five of
// them plus one path that is not listed, and "silent" gets no answer at all.
TEST_F(ShredScanServiceTest, OnlyCheckedItemsAreSentAndEveryOutcomeIsWrittenBack) {
    std::vector<URL> urls;
    for (const char* name : {"ok", "shred", "delete", "privilege", "prepare", "unchecked", "silent"}) {
        urls.push_back(file(name, 1000));
    }
    driver_.setPreShredFiles(urls);
    // Adding an empty list must leave the list exactly as it was set.
    driver_.addPreShredFiles({});
    for (auto& item : driver_.shredData) item->state = item->title == "unchecked" ? 0 : 1;
    // The size counted is the one taken when the item was added.
    std::ofstream(urls[0].path()) << std::string(5000, 'y');

    Finished finished;
    start(finished);
    ASSERT_EQ(fake_->requests.size(), 1u);
    std::vector<URL> expected = urls;
    // Index 5 is "unchecked", the only item that is not sent.
    expected.erase(expected.begin() + 5);
    EXPECT_EQ(fake_->requests.front(), expected) << "checked items, in list order";
    EXPECT_EQ(finished.calls, 0) << "nothing until the engine answers";

    // Codes 1 to 4 are failures, and a failure may come without a message, as "prepare" does; the
    // unlisted path has to be ignored.
    fake_->answer({{urls[0].path(), {0, ""}},
                   {urls[1].path(), {1, "overwrite failed"}},
                   {urls[2].path(), {2, "unlink failed"}},
                   {urls[3].path(), {3, "no helper"}},
                   {urls[4].path(), {4, ""}},
                   {"/nowhere/listed", {0, ""}}});
    EXPECT_EQ(finished.calls, 1);
    // Only the code-0 item counts, at the 1000 bytes recorded when it was added, not the 5000 now
    // on disk.
    EXPECT_EQ(finished.size, 1000);
    EXPECT_EQ(std::set<std::string>(finished.errorFiles.begin(), finished.errorFiles.end()),
              (std::set<std::string>{urls[1].path(), urls[2].path(), urls[3].path(), urls[4].path()}));
    // `code` is the expected shredState, where nullopt means the item was never answered; `state`
    // is the expected check state afterwards.
    struct Case {
        std::size_t index;
        std::optional<int> code;
        std::string message;
        int state;
    };
    for (const Case& c : {Case{0, 0, "", 0}, Case{1, 1, "overwrite failed", 0}, Case{2, 2, "unlink failed", 0},
                          Case{3, 3, "no helper", 0}, Case{4, 4, "", 0}, Case{5, std::nullopt, "", 0},
                          Case{6, std::nullopt, "", 1}}) {
        SCOPED_TRACE(driver_.shredData[c.index]->title);
        EXPECT_EQ(driver_.shredData[c.index]->shredState, c.code);
        EXPECT_EQ(driver_.shredData[c.index]->description, c.message);
        EXPECT_EQ(driver_.shredData[c.index]->state, c.state) << "reported items are unchecked, others kept";
    }
}

// Both duplicates are sent, but the single answer for their path goes only to the first item; the
// size is counted once, so it is 7, not 14.
TEST_F(ShredScanServiceTest, TwoItemsOfOnePathGiveTheOutcomeToTheFirst) {
    const URL a = file("a", 7);
    driver_.setPreShredFiles({a, a});
    for (auto& item : driver_.shredData) item->state = 1;
    Finished finished;
    start(finished);
    // Duplicates are not merged when the request is built.
    EXPECT_EQ(fake_->requests.front().size(), 2u);
    fake_->answer({{a.path(), {0, ""}}});
    EXPECT_EQ(finished.size, 7);
    EXPECT_EQ(driver_.shredData[0]->shredState, 0);
    EXPECT_FALSE(driver_.shredData[1]->shredState);
    EXPECT_EQ(driver_.shredData[1]->state, 1);
}

// An empty request still goes to the engine, and its empty answer still ends the run once, with
// size 0 and no error files.
TEST_F(ShredScanServiceTest, NothingCheckedStillFinishesOnceWithNothing) {
    driver_.setPreShredFiles({file("a", 3)});
    Finished finished;
    start(finished);
    ASSERT_EQ(fake_->requests.size(), 1u);
    EXPECT_TRUE(fake_->requests.front().empty());
    fake_->answer({});
    EXPECT_EQ(finished.calls, 1);
    EXPECT_EQ(finished.size, 0);
    EXPECT_TRUE(finished.errorFiles.empty());
}

// The engine itself on a small tree: nested files, an empty file and a link to a file outside.
TEST_F(ShredScanServiceTest, TheEngineShredsATreeAndRemovesALinkButNotItsTarget) {
    // The real driver's completion comes back through the main queue, and the loop below delivers
    // it through processEvents.
    kit::MainQueuePump::install();
    const URL outside = file("outside/target", 4096);
    file("tree/one", 100);
    file("tree/deeper/two", 300);
    file("tree/empty", 0);
    const fs::path tree = temp_.path() / "tree";
    fs::create_symlink(outside.path(), tree / "link");
    fs::create_symlink(outside.path(), temp_.path() / "picked-link");
    // A symbolic link's own size is the length of the target path it stores, so both links count
    // as that many bytes.
    const std::int64_t linkSize = static_cast<std::int64_t>(outside.path().size());

    ShredScanService driver;  // with the engine's own shredder
    driver.setPreShredFiles({URL::fileURL(tree.string()), URL::fileURL((temp_.path() / "picked-link").string())});
    ASSERT_EQ(driver.shredData.size(), 2u);
    // 100 + 300 + 0 for the regular files, plus the link inside the tree counted as itself rather
    // than as its 4096-byte target.
    EXPECT_EQ(driver.shredData[0]->size, 100 + 300 + 0 + linkSize) << "the link inside counts as itself";
    EXPECT_EQ(driver.shredData[1]->size, linkSize) << "a picked link counts as itself";
    for (auto& item : driver.shredData) item->state = 1;

    int calls = 0;
    std::int64_t total = -1;
    std::vector<std::string> failed;
    driver.shredStart([&](std::int64_t size, const std::vector<std::string>& errorFiles) {
        ++calls;
        total = size;
        failed = errorFiles;
    });
    // Pump events in 20 ms slices for up to 20 seconds, stopping as soon as the finish callback
    // has run.
    for (QDeadlineTimer deadline(20000); calls == 0 && !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(calls, 1);
    EXPECT_TRUE(failed.empty());
    // The total is the tree's 400 bytes plus two link sizes; the 4096-byte target is never
    // included.
    EXPECT_EQ(total, 100 + 300 + 2 * linkSize);
    // symlink_status is used so that a link left dangling would still be detected; the whole tree
    // folder must be gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_.path() / "picked-link")));
    ASSERT_TRUE(fs::exists(outside.path())) << "the target of a link is never shredded";
    // The target keeps its full length and its original 'x' content, so it was neither overwritten
    // nor truncated.
    EXPECT_EQ(fs::file_size(outside.path()), 4096u);
    std::ifstream target(outside.path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), std::string(4096, 'x'));
    // A successful item gets code 0 and is unticked.
    for (const auto& item : driver.shredData) {
        EXPECT_EQ(item->shredState, 0);
        EXPECT_EQ(item->state, 0);
    }
}

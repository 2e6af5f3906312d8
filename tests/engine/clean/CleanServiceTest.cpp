/*
 * Drives CleanService against real files in a temporary folder. HelperStandIn decides what the
 * shared helper client hands out, and FakeHelper scripts play the helper's answers. Each test
 * builds records and categories, starts a clean, and waits through Recorder for its single
 * allFinish. It then checks the files left on disk, each record's delete status and size, what was
 * sent to the helper, and how the returned category list was regrouped.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "CleanFixture.h"
#include "TempDir.h"
#include "engine/clean/CleanService.h"
#include "engine/clean/PrivilegeHelper.h"
#include "engine/core/FilesKind.h"

namespace fs = std::filesystem;
using namespace cleantest;
using json = nlohmann::json;

namespace {

// Status values the clean writes into each record's deleteStatus, cast to integers so they compare
// directly with that field.
constexpr std::int64_t kSuccess = static_cast<std::int64_t>(DeleteStatus::DeleteSuccess);
constexpr std::int64_t kError = static_cast<std::int64_t>(DeleteStatus::DeleteError);
constexpr std::int64_t kNone = static_cast<std::int64_t>(DeleteStatus::None);

// Points the helper client at `helper` (nothing: the helper cannot be had, with `text`).
class HelperStandIn {
public:
    // Installs a proxy override on the shared client. Each request increments requests and returns
    // helper; when helper is null, it returns no proxy and text as the reason.
    explicit HelperStandIn(std::shared_ptr<FakeHelper> helper, std::string text = "") {
        PrivilegeHelper::shard().setProxyOverride([this, helper, text] {
            ++requests;
            return std::pair<HelperProxy, std::optional<std::string>>{
                helper, helper ? std::nullopt : std::optional<std::string>(text)};
        });
    }
    // Resets the shared client so the override does not carry into later tests.
    ~HelperStandIn() { PrivilegeHelper::shard().resetForTesting(); }
    std::atomic<int> requests{0};
};

// Answers every path as the real helper would with this outcome.
FakeHelper::Script answerAll(bool removed, const std::string& desc = "") {
    // Echoes each sent entry back with DeleteStatus 1 on removal, or 3 plus DeleteDesc otherwise.
    // On success it also removes the path itself, so the disk matches the answer; the overall
    // reply carries the same flag and code.
    return [removed, desc](const platform::ipc::Dictionary& dict, platform::ipc::HandleEventReply& reply,
                           platform::ipc::RequestFailed&) {
        json results = json::object();
        for (const auto& [path, entry] : dict.items()) {
            results[path] = entry;
            results[path]["DeleteStatus"] = removed ? 1 : 3;
            if (!removed) {
                results[path]["DeleteDesc"] = desc;
            }
            if (removed) {
                fs::remove_all(path);
            }
        }
        reply(removed, removed ? 1 : 3, results);
    };
}

}  // namespace

// States follow the comments below: 1 checked, 0 unchecked, -1 partly checked.
TEST(CleanService, MarksTheSelectionAndRegroupsACommonClean) {
    testsupport::TempDir dir;
    // Writes a ten-byte file under the temp folder and returns its path, so every leaf's recorded
    // size of 10 matches its file.
    auto p = [&](const std::string& name) { return dir.write(name, std::string(10, 'x')).string(); };
    // A: checked category with unchecked children → every child goes.
    auto a1 = record(p("a/1"), 0, 10);
    auto a2 = record(p("a/2"), 0, 10);
    // B: partly checked; folder F partly checked with two checked leaves and an unchecked one.
    auto f1 = record(p("b/f/1"), 1, 10);
    auto f2 = record(p("b/f/2"), 1, 10);
    auto f3 = record(p("b/f/3"), 0, 10);
    // The folder's size of 30 is its three ten-byte leaves; after the clean it should fall to 10
    // for the one leaf kept.
    auto folder = record((dir.path() / "b/f").string(), -1, 30, true, {f1, f2, f3});
    auto checkedLeaf = record(p("b/x"), 1, 10);
    auto uncheckedLeaf = record(p("b/y"), 0, 10);
    // C: unchecked category: nothing in it is touched even if ticked.
    auto c1 = record(p("c/1"), 1, 10);
    // D: checked with a checked child: emptied by the clean, so it leaves the list.
    auto d1 = record(p("d/1"), 1, 10);
    // Identifiers start at 5, so the 0, 1, 2 renumbering checked below cannot pass by accident.
    auto categories = std::vector<CategoryInformationPtr>{
        category(1, {a1, a2}, true, 5), category(-1, {folder, checkedLeaf, uncheckedLeaf}, true, 6),
        category(0, {c1}, true, 7), category(1, {d1}, true, 8)};
    // No helper can be had, so requests staying at 0 shows every removal here succeeded directly.
    HelperStandIn standIn(nullptr, "unused");
    auto recorder = std::make_shared<Recorder>();
    CleanService::cleanCategorys(categories, CleanServiceType::Common, recorder, nullptr);
    ASSERT_TRUE(recorder->waitForFinish());

    EXPECT_EQ(recorder->finishes, 1);
    // Exactly these three steps are reported here; the single-category cases below also end at
    // 0.75.
    EXPECT_EQ(recorder->percents, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    // Callbacks must come from a worker even though waitForFinish is spinning the main loop
    // meanwhile.
    EXPECT_FALSE(recorder->onMainThread);
    EXPECT_EQ(standIn.requests, 0) << "nothing needed the helper";
    // 60 is the six ten-byte leaves removed: a/1, a/2, b/f/1, b/f/2, b/x and d/1.
    EXPECT_EQ(recorder->size, 60);
    EXPECT_EQ(recorder->status, 0);
    EXPECT_TRUE(recorder->errors.empty());
    for (const auto& gone : {"a/1", "a/2", "b/f/1", "b/f/2", "b/x", "d/1"}) {
        EXPECT_FALSE(fs::exists(dir.path() / gone)) << gone;
    }
    for (const auto& kept : {"b/f/3", "b/y", "c/1"}) {
        EXPECT_TRUE(fs::exists(dir.path() / kept)) << kept;
    }
    EXPECT_EQ(folder->deleteStatus, kNone) << "the partly checked folder itself is never marked";

    // D emptied and dropped; A keeps its records, which were not ticked themselves (only checked
    // children leave the list); B keeps F (with its one remaining child) and y; identifiers renumbered.
    ASSERT_EQ(recorder->categories.size(), 3u);
    EXPECT_EQ(recorder->categories[0]->childrens.size(), 2u);
    EXPECT_EQ(a1->deleteStatus, kSuccess);
    const auto& b = recorder->categories[1];
    for (std::int64_t k = 0; k < 3; ++k) {
        // With D dropped, the three remaining categories are renumbered 0, 1 and 2 in their
        // original order.
        EXPECT_EQ(recorder->categories[static_cast<size_t>(k)]->finderID(), k);
    }
    ASSERT_EQ(b->childrens.size(), 2u);
    EXPECT_EQ(b->childrens[0], folder);
    EXPECT_EQ(folder->childrens, std::vector<FileInformationPtr>{f3});
    // The folder's 30 loses its two removed ten-byte leaves, leaving 10; B's 20 is that 10 plus
    // y's 10, with b/x gone.
    EXPECT_EQ(folder->size, 10);
    EXPECT_EQ(b->size, 20);
    // With only unchecked children left, both B and the folder drop from partly checked to
    // unchecked.
    EXPECT_EQ(b->state, 0);
    EXPECT_EQ(folder->state, 0);
    EXPECT_EQ(b->childrens[1], uncheckedLeaf);
    // y moves from position 2 to 1 after b/x leaves the list and takes identifier 1 to match.
    EXPECT_EQ(uncheckedLeaf->finderID(), 1);
}

// Records with canDelete false are not removed by the process; all of them must reach the helper
// in one event before anything on disk changes.
TEST(CleanService, RecordsTheProcessMayNotRemoveGoToTheHelperOnly) {
    testsupport::TempDir dir;
    const auto shared = dir.write("shared", "12345").string();
    auto first = record(shared, 1, 5, false, {}, 1);
    // The same path recorded twice is grouped under one key in the sent dictionary, with
    // sub-entries "0" and "1".
    auto second = record(shared, 1, 5, false, {}, 2);  // another record of the same path
    auto leaves = std::vector<FileInformationPtr>{record(dir.write("root/1", "1").string(), 0, 1, false),
                                                  record(dir.write("root/2", "2").string(), 0, 1, false),
                                                  record(dir.write("root/3", "3").string(), 0, 1, false)};
    // A folder record whose three leaves cannot be deleted directly; only the leaves are sent.
    auto folder = record((dir.path() / "root").string(), 1, 3, false, leaves, 3);
    std::atomic<bool> untouchedBeforeHelper{false};
    auto helper = std::make_shared<FakeHelper>([&](const platform::ipc::Dictionary& dict,
                                                   platform::ipc::HandleEventReply& reply,
                                                   platform::ipc::RequestFailed& failed) {
        // Captures whether the shared file and a leaf still existed when the helper was asked,
        // showing the process left them alone.
        untouchedBeforeHelper = fs::exists(shared) && fs::exists(dir.path() / "root/1");
        answerAll(true)(dict, reply, failed);
    });
    HelperStandIn standIn(helper);
    auto recorder = std::make_shared<Recorder>();
    CleanService::cleanCategorys({category(-1, {first, second, folder})}, CleanServiceType::Common, recorder,
                                 nullptr);
    ASSERT_TRUE(recorder->waitForFinish());

    EXPECT_TRUE(untouchedBeforeHelper);
    ASSERT_EQ(helper->dicts.size(), 1u);
    // The whole batch arrives as a single event numbered 1.
    EXPECT_EQ(helper->events, std::vector<int32_t>{1});
    const json& sent = helper->dicts.front();
    EXPECT_EQ(sent.size(), 4u) << "one entry per leaf path; the folder record itself is never sent";
    ASSERT_TRUE(sent.contains(shared));
    EXPECT_EQ(sent[shared].size(), 2u);
    EXPECT_TRUE(sent[shared].contains("0") && sent[shared].contains("1"));
    EXPECT_FALSE(sent.contains((dir.path() / "root").string()));
    // 13 counts both five-byte records of the shared path plus the three one-byte leaves.
    EXPECT_EQ(recorder->size, 5 + 5 + 3) << "both records of the shared path count";
    EXPECT_EQ(first->deleteStatus, kSuccess);
    EXPECT_EQ(second->deleteStatus, kSuccess);
    EXPECT_EQ(recorder->status, 0);
}

// Each way the helper side can end must produce exactly one allFinish: no proxy, a failure
// callback, per-path failures, or a success followed by stray extra callbacks.
TEST(CleanService, EveryUnfinishedPrivilegedHalfEndsInExactlyOneReport) {
    struct Case {
        const char* name;
        std::shared_ptr<FakeHelper> helper;
        std::string unavailableText;
        int status;
        std::string text;
        std::int64_t leafStatus;
    };
    // With no proxy or a failed request, the leaf stays at Deleteing and the finish carries status
    // 3 and text ","; per-path failures give status 0 and each description followed by a comma.
    const std::vector<Case> cases = {
        {"helper refused", nullptr, "Get admain authorization fail!", 3, ",",
         static_cast<std::int64_t>(DeleteStatus::Deleteing)},
        {"connection lost after sending",
         std::make_shared<FakeHelper>(
             [](const platform::ipc::Dictionary&, platform::ipc::HandleEventReply&,
                platform::ipc::RequestFailed& failed) { failed("connection ended"); }),
         "", 3, ",", static_cast<std::int64_t>(DeleteStatus::Deleteing)},
        {"helper answers failures", std::make_shared<FakeHelper>(answerAll(false, "Operation not permitted")),
         "", 0, "Operation not permitted,", kError},
        {"late second reply",
         std::make_shared<FakeHelper>([](const platform::ipc::Dictionary& dict,
                                         platform::ipc::HandleEventReply& reply,
                                         platform::ipc::RequestFailed& failed) {
             // After the normal answer, the script calls reply and failed again; these late calls
             // must add no second finish and leave the leaf at DeleteSuccess.
             answerAll(true)(dict, reply, failed);
             reply(true, 1, json::object());
             failed("late");
         }),
         "", 0, "", kSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        auto leaf = record(dir.write("protected", "x").string(), 1, 1, false);
        HelperStandIn standIn(c.helper, c.unavailableText);
        auto recorder = std::make_shared<Recorder>();
        CleanService::cleanCategorys({category(-1, {leaf})}, CleanServiceType::Common, recorder, nullptr);
        ASSERT_TRUE(recorder->waitForFinish());
        // Spins the main loop another 30 ms, so any late second allFinish has time to arrive
        // before finishes is checked.
        platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(30));
        EXPECT_EQ(recorder->finishes, 1);
        EXPECT_EQ(recorder->status, c.status);
        EXPECT_EQ(recorder->text, c.text);
        EXPECT_EQ(leaf->deleteStatus, c.leafStatus);
        // Only a leaf that did not end in success is listed among the errors.
        EXPECT_EQ(recorder->errors.size(), c.leafStatus == kSuccess ? 0u : 1u);
        EXPECT_EQ(recorder->percents.back(), 0.75f);
    }
}

// In duplicate groups, a checked group removes all its members and a partly checked group removes
// only ticked ones; an unchecked group removes none, even when its members are ticked.
TEST(CleanService, GroupsAndSingleCategoryEntriesMarkOnlyWhatIsTicked) {
    testsupport::TempDir dir;
    auto m = [&](const std::string& name, std::int64_t state) {
        return record(dir.write(name, "abc").string(), state, 3);
    };
    auto groupOne = record((dir.path() / "g1").string(), 1, 6, true, {m("g1/a", 0), m("g1/b", 0)});
    auto groupTwo = record((dir.path() / "g2").string(), -1, 6, true, {m("g2/a", 1), m("g2/b", 0)});
    auto groupThree = record((dir.path() / "g3").string(), 0, 6, true, {m("g3/a", 1)});
    auto all = category(-1, {groupOne, groupTwo, groupThree});
    HelperStandIn standIn(nullptr, "unused");
    auto recorder = std::make_shared<Recorder>();
    CleanService::cleanDuplicateAndSimilarCategorys(all, CleanServiceType::Duplicate, recorder);
    ASSERT_TRUE(recorder->waitForFinish());
    EXPECT_FALSE(fs::exists(dir.path() / "g1/a"));
    EXPECT_FALSE(fs::exists(dir.path() / "g1/b"));
    EXPECT_TRUE(fs::exists(dir.path() / "g1")) << "a group node is never removed";
    EXPECT_FALSE(fs::exists(dir.path() / "g2/a"));
    EXPECT_TRUE(fs::exists(dir.path() / "g2/b"));
    EXPECT_TRUE(fs::exists(dir.path() / "g3/a"));
    // 9 is g1/a, g1/b and g2/a at three bytes each.
    EXPECT_EQ(recorder->size, 9);

    // A flat list for cleanLargeAndOldCategorys: only state 1 counts as ticked, so -1 behaves like
    // 0.
    auto large = category(-1, {m("l/1", 1), m("l/2", 0), m("l/3", -1)});
    auto second = std::make_shared<Recorder>();
    CleanService::cleanLargeAndOldCategorys(large, CleanServiceType::LargeAndOldFile, second);
    ASSERT_TRUE(second->waitForFinish());
    EXPECT_FALSE(fs::exists(dir.path() / "l/1"));
    EXPECT_TRUE(fs::exists(dir.path() / "l/2"));
    EXPECT_TRUE(fs::exists(dir.path() / "l/3")) << "no partly checked handling in a flat list";
    EXPECT_EQ(second->size, 3);
}

// The trash item is removed directly, together with its info file. The vanished path fails direct
// removal and goes to the helper, whose failure answer leaves it at DeleteError.
TEST(CleanService, AFailedDirectRemovalGoesToTheHelperAndRemovingATrashItemDropsItsInfo) {
    testsupport::TempDir dir;
    // The info file is named after the item with ".trashinfo" appended, under the sibling info
    // folder.
    const auto item = dir.write("Trash/files/old.txt", "0123456789");
    const auto info = dir.write("Trash/info/old.txt.trashinfo", "[Trash Info]\n");
    auto trashed = record(item.string(), 1, 10);
    // Never written to disk, so direct removal of this path cannot succeed.
    auto missing = record((dir.path() / "vanished").string(), 1, 7);
    auto helper = std::make_shared<FakeHelper>(answerAll(false, "No such file or directory"));
    HelperStandIn standIn(helper);
    auto recorder = std::make_shared<Recorder>();
    CleanService::cleanCategorys({category(1, {trashed, missing})}, CleanServiceType::Common, recorder,
                                 nullptr);
    ASSERT_TRUE(recorder->waitForFinish());
    EXPECT_FALSE(fs::exists(item));
    EXPECT_FALSE(fs::exists(info));
    EXPECT_EQ(recorder->size, 10) << "the failed record's size does not count";
    ASSERT_EQ(helper->dicts.size(), 1u);
    EXPECT_TRUE(helper->dicts.front().contains(missing->url.path()));
    EXPECT_FALSE(helper->dicts.front().contains(item.string())) << "removed leaves are not sent again";
    EXPECT_EQ(missing->deleteStatus, kError);
    // Each helper description is followed by a comma in the finish text.
    EXPECT_EQ(recorder->text, "No such file or directory,");
}

/*
 * Exercises Helper directly, with no socket. send() calls handleEvent and records which callback
 * fired; it expects the callback before handleEvent returns, because its Answer is returned right
 * afterwards. quickOptions() points the extension folders and package lists at a temporary root,
 * so no test touches the system's own. The cases cover delete (event 1), shred (event 2),
 * maintenance under event 3 chosen by OperationValue, close-helper (event 4), version and
 * uninstall. Each case checks the per-path DeleteStatus and DeleteDesc entries and what is left on
 * disk.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "KelvraVersion.h"
#include "TempDir.h"
#include "helper-tool/Helper.h"

namespace fs = std::filesystem;
using helper::Dictionary;
using helper::Helper;
using helper::HelperOptions;
using json = nlohmann::json;

namespace {

// Collects either outcome of one event. calls counts both callbacks together, so a test can
// require exactly one of them.
struct Answer {
    bool replied = false;
    bool success = false;
    int32_t code = 0;
    json results;
    std::optional<std::string> failed;
    int calls = 0;
};

Answer send(Helper& helper, int32_t event, const json& dict) {
    Answer answer;
    helper.handleEvent(
        event, dict,
        [&](bool success, int32_t code, const Dictionary& results) {
            ++answer.calls;
            answer.replied = true;
            answer.success = success;
            answer.code = code;
            answer.results = results;
        },
        [&](const std::string& reason) {
            ++answer.calls;
            answer.failed = reason;
        });
    return answer;
}

// Extension folders under `root`; no package lists unless a test writes some under `root`/dpkg.
HelperOptions quickOptions(const fs::path& root = "/nonexistent") {
    HelperOptions options;
    // 18 s: a delete on a loaded machine never runs out of time unless a test means it to.
    options.deleteTick = std::chrono::milliseconds(100);
    // A no-op, so close-helper does not end the test binary. One test swaps in a counter instead.
    options.exitProcess = [] {};
    // With the default root, the folders lie under a missing directory, so no real path counts as
    // an extension item.
    options.rootPolicy.extensionFolders = helper::RootPolicy::extensionFolders(root.string());
    options.rootPolicy.packageLists = (root / "dpkg").string();
    return options;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Every path sent gets its own result, whether it was removed or refused. One refusal makes the
// whole batch fail with code 3 without stopping the rest.
TEST(Helper, DeleteReportsEveryPathBesideTheEntriesItWasSent) {
    testsupport::TempDir dir;
    const auto removable = dir.write("cache/item", "x");
    dir.write("cache/folder/inner", "y");
    const std::string missing = (dir.path() / "gone").string();
    // The helper's own file and a file a package lists are refused; the rest of the batch goes on.
    const auto config = dir.write("helper.conf", "AllowedUser=nobody\n");
    const auto packaged = dir.write("packaged/data", "x");
    // A package list under root/dpkg naming the file. The DeleteDesc below shows the name before
    // the colon is reported as the owner.
    dir.write("dpkg/fixture:amd64.list",
              "/.\n" + packaged.parent_path().string() + "\n" + packaged.string() + "\n");
    HelperOptions options = quickOptions(dir.path());
    options.rootPolicy.ownFiles = {config.string()};
    Helper helper(options);

    // A relative path, a path containing "..", and a value that is not an object are each refused
    // rather than normalised. Each object value comes back with DeleteStatus added.
    const json request = {{removable.string(), {{"0", 4}, {"1", 9}}},
                          {config.string(), {{"0", 1}}},
                          {packaged.string(), {{"0", 2}}},
                          {(dir.path() / "cache/folder").string(), {{"0", 5}}},
                          {missing, {{"0", 6}}},
                          {"relative/path", {{"0", 7}}},
                          {(dir.path() / "cache/../cache/item").string(), {{"0", 8}}},
                          {(dir.path() / "not-a-map").string(), "text"}};
    const Answer answer = send(helper, 1, request);
    ASSERT_TRUE(answer.replied);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 3);
    EXPECT_EQ(answer.results[removable.string()], (json{{"0", 4}, {"1", 9}, {"DeleteStatus", 1}}));
    EXPECT_EQ(answer.results[(dir.path() / "cache/folder").string()], (json{{"0", 5}, {"DeleteStatus", 1}}));
    EXPECT_EQ(answer.results[missing],
              (json{{"0", 6}, {"DeleteStatus", 3}, {"DeleteDesc", "No such file or directory"}}));
    EXPECT_EQ(answer.results["relative/path"]["DeleteStatus"], 3);
    EXPECT_EQ(answer.results[(dir.path() / "cache/../cache/item").string()]["DeleteStatus"], 3);
    EXPECT_EQ(answer.results[(dir.path() / "not-a-map").string()]["DeleteStatus"], 3);
    EXPECT_EQ(answer.results[config.string()],
              (json{{"0", 1}, {"DeleteStatus", 3}, {"DeleteDesc", "the helper's own file"}}));
    EXPECT_EQ(answer.results[packaged.string()],
              (json{{"0", 2}, {"DeleteStatus", 3}, {"DeleteDesc", "owned by package fixture"}}));
    // No entry is dropped: eight paths sent, eight results.
    EXPECT_EQ(answer.results.size(), request.size());
    EXPECT_FALSE(fs::exists(removable));
    EXPECT_FALSE(fs::exists(dir.path() / "cache/folder"));
    EXPECT_TRUE(fs::exists(config));
    EXPECT_TRUE(fs::exists(packaged));
}

// OperationValue 3 removes only items sitting directly in an extension folder or its Disabled
// twin. An item nested inside another item, or one in an unrelated folder, is refused.
TEST(Helper, MaintenanceDeleteTakesOnlyItemsOfTheExtensionFolders) {
    testsupport::TempDir dir;
    const auto pane = dir.write("Library/PreferencePanes Disabled/A.prefPane/Info", "a");
    const auto nested = dir.write("Library/Spotlight/B.mdimporter/Contents/Info", "b");
    const auto elsewhere = dir.write("Library/Other/C.plugin", "c");
    Helper helper(quickOptions(dir.path()));

    const std::string a = pane.parent_path().string();
    const Answer answer = send(helper, 3,
                               {{"OperationValue", 3},
                                {a, json::object()},
                                {nested.parent_path().string(), json::object()},
                                {elsewhere.string(), json::object()}});
    ASSERT_TRUE(answer.replied);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 3);
    EXPECT_EQ(answer.results[a], (json{{"DeleteStatus", 1}}));
    EXPECT_EQ(answer.results[nested.parent_path().string()],
              (json{{"DeleteStatus", 3}, {"DeleteDesc", "outside the extension folders"}}));
    EXPECT_EQ(answer.results[elsewhere.string()]["DeleteStatus"], 3);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(nested));
    EXPECT_TRUE(fs::exists(elsewhere));
}

// Shred refuses an empty file ("size error!"), a symlink, and a file with a second hard link. Only
// the ordinary file is overwritten and removed, and the batch answers code 5.
TEST(Helper, ShredOverwritesAndRemovesOrLeavesTheFileWithTheReason) {
    testsupport::TempDir dir;
    const auto secret = dir.write("secret", "classified");
    const auto empty = dir.write("empty", "");
    const auto target = dir.write("target", "not selected");
    fs::create_symlink(target, dir.path() / "link");
    // A second name would carry the overwrite to a file the caller may not name.
    const auto linked = dir.write("linked", "reached through a second name");
    fs::create_hard_link(linked, dir.path() / "second-name");
    Helper helper(quickOptions());

    const Answer answer = send(helper, 2,
                               {{secret.string(), json::object()},
                                {empty.string(), json::object()},
                                {(dir.path() / "link").string(), json::object()},
                                {(dir.path() / "second-name").string(), json::object()}});
    ASSERT_TRUE(answer.replied);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 5);
    EXPECT_EQ(answer.results[secret.string()], (json{{"DeleteStatus", 1}, {"Path", secret.string()}}));
    EXPECT_EQ(answer.results[empty.string()],
              (json{{"DeleteStatus", 5}, {"DeleteDesc", "size error!"}, {"Path", empty.string()}}));
    EXPECT_EQ(answer.results[(dir.path() / "link").string()]["DeleteStatus"], 5);
    EXPECT_EQ(answer.results[(dir.path() / "second-name").string()]["DeleteStatus"], 5);
    EXPECT_EQ(answer.results[(dir.path() / "second-name").string()]["DeleteDesc"], "more than one link");
    EXPECT_FALSE(fs::exists(secret));
    EXPECT_TRUE(fs::exists(empty));
    // The symlink's target was not overwritten through the link.
    EXPECT_EQ(read(target), "not selected");
    EXPECT_EQ(read(linked), "reached through a second name");
}

// Each move must go from an extension folder to its partner folder exactly, never over an existing
// item and never from outside those folders.
TEST(Helper, MovesGoOnlyBetweenAnExtensionFolderAndItsTwin) {
    testsupport::TempDir dir;
    const fs::path library = dir.path() / "Library";
    const auto a = dir.write("Library/Spotlight/a.mdimporter/Info", "a").parent_path();
    const auto b = dir.write("Library/Spotlight/b.mdimporter/Info", "b").parent_path();
    const auto c = dir.write("Library/Internet Plug-Ins Disabled/c.plugin", "c");
    const auto d = dir.write("Library/PreferencePanes/d.prefPane", "d");
    const auto e = dir.write("Library/PreferencePanes/e.prefPane", "e");
    const auto user = dir.write("user-file", "payload");
    const auto other = dir.write("other-user-file", "payload");
    dir.write("Library/Spotlight Disabled/b.mdimporter/Info", "older b");
    const bool preloadBefore = fs::exists("/etc/ld.so.preload");
    Helper helper(quickOptions(dir.path()));

    struct Case {
        fs::path from;
        fs::path to;
        int status;
        std::string desc;
    };
    const std::vector<Case> cases = {
        // The twin folder does not exist yet: it alone is made.
        {a, library / "Spotlight Disabled/a.mdimporter", 1, ""},
        {b, library / "Spotlight Disabled/b.mdimporter", 3, "File exists"},
        {c, library / "Internet Plug-Ins/c.plugin", 1, ""},
        {d, library / "PreferencePanes Disabled/deeper/d.prefPane", 3,
         "destination outside the partner folder " + (library / "PreferencePanes Disabled").string()},
        {e, library / "Spotlight Disabled/e.prefPane", 3,
         "destination outside the partner folder " + (library / "PreferencePanes Disabled").string()},
        {user, "/etc/ld.so.preload", 3, "source outside the extension folders"},
        {other, library / "Spotlight/user-file", 3, "source outside the extension folders"},
    };
    // A source that does not exist gets status 3 and does not stop the other cases.
    json request = {{"OperationValue", 4}, {(library / "Spotlight/none").string(), json::object()}};
    for (const auto& c : cases) {
        request[c.from.string()] = {{"ToPath", c.to.string()}};
    }
    const Answer answer = send(helper, 3, request);
    ASSERT_TRUE(answer.replied);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 6);
    EXPECT_EQ(answer.results[(library / "Spotlight/none").string()]["DeleteStatus"], 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.string() + " -> " + c.to.string());
        json expected = {{"ToPath", c.to.string()}, {"DeleteStatus", c.status}, {"Path", c.from.string()}};
        if (!c.desc.empty()) {
            expected["DeleteDesc"] = c.desc;
        }
        EXPECT_EQ(answer.results[c.from.string()], expected);
        // The source stays in place unless the move succeeded.
        EXPECT_EQ(fs::exists(c.from), c.status != 1);
        // The destination exists either because the move made it or because it was already there,
        // which is the "File exists" case.
        EXPECT_EQ(fs::exists(c.to), c.status == 1 || c.desc == "File exists");
    }
    EXPECT_EQ(read(library / "Spotlight Disabled/a.mdimporter/Info"), "a");
    // The earlier copy in the twin folder was not overwritten.
    EXPECT_EQ(read(library / "Spotlight Disabled/b.mdimporter/Info"), "older b");
    // Both PreferencePanes moves were refused, so the helper never created that twin.
    EXPECT_FALSE(fs::exists(library / "PreferencePanes Disabled"));
    EXPECT_EQ(fs::exists("/etc/ld.so.preload"), preloadBefore);
}

// Flush (operation 2) succeeds only when its command spawns, exits 0 and writes nothing to stdout
// or stderr; otherwise it answers code 8. The DNS operation (1) runs its commands in order, stops
// at the first bad one and answers code 7. The touch marker shows whether the second command ran.
TEST(Helper, MaintenanceSucceedsOnlyForSpawnedSilentCommandsThatExitZero) {
    testsupport::TempDir dir;
    const std::string marker = (dir.path() / "second-ran").string();
    struct Case {
        const char* name;
        int operation;
        std::vector<std::vector<std::string>> dnsCommands;
        std::vector<std::string> cacheCommand;
        bool success;
        int32_t code;
        bool secondRan;
    };
    const std::vector<std::string> touch = {"/usr/bin/touch", marker};
    const std::vector<Case> cases = {
        {"flush, silent", 2, {}, {"/bin/true"}, true, 1, false},
        {"flush, exits 1", 2, {}, {"/bin/false"}, false, 8, false},
        {"flush, prints", 2, {}, {"/bin/echo", "flushed"}, false, 8, false},
        {"flush, prints to stderr", 2, {}, {"/bin/ls", "/nonexistent-path"}, false, 8, false},
        {"flush, missing command", 2, {}, {"/nonexistent/flush"}, false, 8, false},
        {"dns, both silent", 1, {{"/bin/true"}, touch}, {}, true, 1, true},
        {"dns, first prints", 1, {{"/bin/echo", "x"}, touch}, {}, false, 7, false},
        {"dns, first missing", 1, {{"/nonexistent/flush"}, touch}, {}, false, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case so the marker reflects only that case's run.
        fs::remove(marker);
        HelperOptions options = quickOptions();
        options.dnsFlushCommands = c.dnsCommands;
        options.cacheFlushCommand = c.cacheCommand;
        Helper helper(options);
        const Answer answer = send(helper, 3, {{"OperationValue", c.operation}});
        ASSERT_TRUE(answer.replied);
        EXPECT_EQ(answer.success, c.success);
        EXPECT_EQ(answer.code, c.code);
        // Maintenance answers carry no per-path results.
        EXPECT_EQ(answer.results, json::object());
        EXPECT_EQ(fs::exists(marker), c.secondRan);
    }
}

// Events 9 and 0, OperationValue 5, a string "3", or a missing OperationValue each call the
// failure callback once, never reply, and leave the file alone.
TEST(Helper, UnknownEventsAndOperationsDoNothingAndAreNotAnswered) {
    testsupport::TempDir dir;
    const auto file = dir.write("stays", "x");
    Helper helper(quickOptions(dir.path()));
    for (const auto& [event, dict] : std::vector<std::pair<int32_t, json>>{
             {9, {{file.string(), json::object()}}},
             {0, {{file.string(), json::object()}}},
             {3, {{"OperationValue", 5}, {file.string(), json::object()}}},
             {3, {{"OperationValue", "3"}, {file.string(), json::object()}}},
             {3, {{file.string(), json::object()}}}}) {
        SCOPED_TRACE(dict.dump());
        const Answer answer = send(helper, event, dict);
        EXPECT_FALSE(answer.replied);
        EXPECT_TRUE(answer.failed);
        EXPECT_EQ(answer.calls, 1);
    }
    EXPECT_TRUE(fs::exists(file));
}

// Event 4 calls exitProcess once and invokes neither callback.
TEST(Helper, CloseHelperEndsTheProcessWithoutAReply) {
    int exits = 0;
    HelperOptions options = quickOptions();
    options.exitProcess = [&] { ++exits; };
    Helper helper(options);
    const Answer answer = send(helper, 4, json::object());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(answer.calls, 0);
}

// A delete that runs out of time replies once, with code 2, and lists only the paths finished so
// far. Paths after the one in hand are left untouched.
TEST(Helper, DeleteThatOverrunsItsLimitAnswersOnceWithThePathsDoneSoFar) {
    testsupport::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(dir.write("f" + std::to_string(i), "x").string());
    }
    std::mutex mutex;
    std::condition_variable changed;
    int replies = 0;
    Answer answer;
    HelperOptions options = quickOptions();
    // The time runs out about 100 ms in: long after the first path, well before the held second one.
    options.deleteLimit = 3;
    options.deleteTick = std::chrono::milliseconds(50);
    // Hold the work on the second path until the time-out has answered.
    options.willRemovePath = [&](const std::string& path) {
        if (path == paths[1]) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return replies > 0; });
        }
    };
    Helper helper(options);
    json request = json::object();
    for (const auto& p : paths) {
        request[p] = {{"0", 1}};
    }
    // Failure is reported through ADD_FAILURE because a delete must answer by reply even on
    // time-out.
    helper.handleEvent(
        1, request,
        [&](bool success, int32_t code, const Dictionary& results) {
            std::lock_guard lock(mutex);
            ++replies;
            answer.success = success;
            answer.code = code;
            answer.results = results;
            changed.notify_all();
        },
        [&](const std::string&) { ADD_FAILURE() << "a delete is always answered"; });
    EXPECT_EQ(replies, 1);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 2);
    // Only the first path finished before the time ran out.
    EXPECT_EQ(answer.results, (json{{paths[0], {{"0", 1}, {"DeleteStatus", 1}}}}));
    // The path in hand when the time ran out may still go; nothing after it is touched.
    EXPECT_TRUE(fs::exists(paths[2]));
    // Even if the held path is removed once it is released, the paths after it never are.
    EXPECT_TRUE(fs::exists(paths[3]));
}

TEST(Helper, VersionAndUninstall) {
    testsupport::TempDir dir;
    const auto tool = dir.write("libexec/tool", "binary");
    const auto service = dir.write("units/helper.service", "unit");
    HelperOptions options = quickOptions();
    // The socket unit listed first does not exist. The service unit and the tool do.
    options.jobFiles = {(dir.path() / "units/helper.socket").string(), service.string()};
    options.toolFile = tool.string();
    Helper helper(options);

    std::string version;
    // No failure callback is given. The version is expected through the reply callback alone.
    helper.getHelperVersion([&](const std::string& v) { version = v; }, nullptr);
    EXPECT_EQ(version, KELVRA_VERSION_STRING);

    int calls = 0;
    bool success = true;
    std::string message;
    helper.uninstall(
        [&](bool s, const std::string& m) {
            ++calls;
            success = s;
            message = m;
        },
        nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(success) << "the socket unit was already gone";
    EXPECT_EQ(message, "No such file or directory");
    EXPECT_FALSE(fs::exists(service));
    EXPECT_FALSE(fs::exists(tool));
}

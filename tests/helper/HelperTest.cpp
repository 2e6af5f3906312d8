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

HelperOptions quickOptions() {
    HelperOptions options;
    options.deleteTick = std::chrono::milliseconds(1);
    options.exitProcess = [] {};
    return options;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Helper, DeleteReportsEveryPathBesideTheEntriesItWasSent) {
    testsupport::TempDir dir;
    const auto removable = dir.write("cache/item", "x");
    dir.write("cache/folder/inner", "y");
    const std::string missing = (dir.path() / "gone").string();
    Helper helper(quickOptions());

    const json request = {{removable.string(), {{"0", 4}, {"1", 9}}},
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
    EXPECT_EQ(answer.results.size(), request.size());
    EXPECT_FALSE(fs::exists(removable));
    EXPECT_FALSE(fs::exists(dir.path() / "cache/folder"));

    // The same through maintenance operation 3, and a request that fully succeeds.
    const auto another = dir.write("another", "z");
    const Answer viaMaintenance =
        send(helper, 3, {{"OperationValue", 3}, {another.string(), json::object()}});
    EXPECT_TRUE(viaMaintenance.success);
    EXPECT_EQ(viaMaintenance.code, 1);
    EXPECT_EQ(viaMaintenance.results, (json{{another.string(), {{"DeleteStatus", 1}}}}));
    EXPECT_FALSE(fs::exists(another));
}

TEST(Helper, ShredOverwritesAndRemovesOrLeavesTheFileWithTheReason) {
    testsupport::TempDir dir;
    const auto secret = dir.write("secret", "classified");
    const auto empty = dir.write("empty", "");
    const auto target = dir.write("target", "not selected");
    fs::create_symlink(target, dir.path() / "link");
    Helper helper(quickOptions());

    const Answer answer = send(helper, 2,
                               {{secret.string(), json::object()},
                                {empty.string(), json::object()},
                                {(dir.path() / "link").string(), json::object()}});
    ASSERT_TRUE(answer.replied);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 5);
    EXPECT_EQ(answer.results[secret.string()], (json{{"DeleteStatus", 1}, {"Path", secret.string()}}));
    EXPECT_EQ(answer.results[empty.string()],
              (json{{"DeleteStatus", 5}, {"DeleteDesc", "size error!"}, {"Path", empty.string()}}));
    EXPECT_EQ(answer.results[(dir.path() / "link").string()]["DeleteStatus"], 5);
    EXPECT_FALSE(fs::exists(secret));
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_EQ(read(target), "not selected");
}

TEST(Helper, MoveCreatesTheDestinationFolderButNeverReplacesAnItem) {
    testsupport::TempDir dir;
    const auto plugin = dir.write("Spotlight/a.mdimporter/Info", "a");
    const auto blocked = dir.write("Spotlight/b.mdimporter/Info", "b");
    dir.write("Spotlight Disabled/b.mdimporter/Info", "older b");
    const auto toA = dir.path() / "Spotlight Disabled/new/a.mdimporter";
    const auto toB = dir.path() / "Spotlight Disabled/b.mdimporter";
    const std::string a = plugin.parent_path().string();
    const std::string b = blocked.parent_path().string();
    Helper helper(quickOptions());

    const Answer answer = send(helper, 3,
                               {{"OperationValue", 4},
                                {a, {{"ToPath", toA.string()}}},
                                {b, {{"ToPath", toB.string()}}},
                                {(dir.path() / "no-destination").string(), json::object()}});
    ASSERT_TRUE(answer.replied);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 6);
    EXPECT_EQ(answer.results[a], (json{{"ToPath", toA.string()}, {"DeleteStatus", 1}, {"Path", a}}));
    EXPECT_EQ(
        answer.results[b],
        (json{{"ToPath", toB.string()}, {"DeleteStatus", 3}, {"DeleteDesc", "File exists"}, {"Path", b}}));
    EXPECT_EQ(answer.results[(dir.path() / "no-destination").string()]["DeleteStatus"], 3);
    EXPECT_EQ(read(toA / "Info"), "a");
    EXPECT_EQ(read(blocked), "b");
    EXPECT_EQ(read(toB / "Info"), "older b");
}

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
        fs::remove(marker);
        HelperOptions options = quickOptions();
        options.dnsFlushCommands = c.dnsCommands;
        options.cacheFlushCommand = c.cacheCommand;
        Helper helper(options);
        const Answer answer = send(helper, 3, {{"OperationValue", c.operation}});
        ASSERT_TRUE(answer.replied);
        EXPECT_EQ(answer.success, c.success);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.results, json::object());
        EXPECT_EQ(fs::exists(marker), c.secondRan);
    }
}

TEST(Helper, UnknownEventsAndOperationsDoNothingAndAreNotAnswered) {
    testsupport::TempDir dir;
    const auto file = dir.write("stays", "x");
    Helper helper(quickOptions());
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

TEST(Helper, CloseHelperEndsTheProcessWithoutAReply) {
    int exits = 0;
    HelperOptions options = quickOptions();
    options.exitProcess = [&] { ++exits; };
    Helper helper(options);
    const Answer answer = send(helper, 4, json::object());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(answer.calls, 0);
}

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
    EXPECT_EQ(answer.results, (json{{paths[0], {{"0", 1}, {"DeleteStatus", 1}}}}));
    // The path in hand when the time ran out may still go; nothing after it is touched.
    EXPECT_TRUE(fs::exists(paths[2]));
    EXPECT_TRUE(fs::exists(paths[3]));
}

TEST(Helper, VersionAndUninstall) {
    testsupport::TempDir dir;
    const auto tool = dir.write("libexec/tool", "binary");
    const auto service = dir.write("units/helper.service", "unit");
    HelperOptions options = quickOptions();
    options.jobFiles = {(dir.path() / "units/helper.socket").string(), service.string()};
    options.toolFile = tool.string();
    Helper helper(options);

    std::string version;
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

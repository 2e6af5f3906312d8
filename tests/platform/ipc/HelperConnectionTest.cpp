#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "platform/ipc/HelperConnection.h"

using namespace platform::ipc;
using json = nlohmann::json;

namespace {

// A stand-in helper: accepts one connection and lets the test decide what to send back.
class ScriptedServer {
public:
    explicit ScriptedServer(const std::string& path) {
        std::string error;
        listener_ = UnixSocket::listenAt(path, 0600, std::nullopt, error);
        EXPECT_TRUE(listener_.valid()) << error;
    }
    // Accepts, reads `count` requests, then hands them to `respond` with the channel.
    void serve(size_t count, std::function<void(std::vector<HelperRequest>&, FrameChannel&)> respond) {
        thread_ = std::thread([this, count, respond = std::move(respond)] {
            FrameChannel channel(listener_.accept());
            std::vector<HelperRequest> requests;
            std::vector<uint8_t> frame;
            while (requests.size() < count && channel.read(frame) == FrameChannel::ReadStatus::Frame) {
                requests.push_back(*HelperMessageCodec::decodeRequest(frame));
            }
            respond(requests, channel);
        });
    }
    ~ScriptedServer() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    UnixSocket listener_;
    std::thread thread_;
};

struct Outcomes {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    void add(std::string text) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(text));
        changed.notify_all();
    }
    bool waitFor(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= count; });
    }
};

}  // namespace

TEST(HelperConnection, MatchesOutOfOrderRepliesToTheirRequests) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "helper.sock").string();
    ScriptedServer server(path);
    server.serve(3, [](std::vector<HelperRequest>& requests, FrameChannel& channel) {
        // Answer last first; the second request is one the helper does not act on.
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            HelperReply reply;
            reply.id = it->id;
            reply.ignored = it->event == 9;
            reply.success = true;
            reply.code = it->event;
            reply.results = {{"echo", it->dict}};
            channel.write(HelperMessageCodec::encodeReply(reply));
        }
    });
    std::string error;
    auto connection = HelperConnection::connect(path, error);
    ASSERT_TRUE(connection) << error;
    Outcomes outcomes;
    for (int event : {1, 9, 2}) {
        connection->handleEvent(
            event, {{"/p", event}},
            [&, event](bool success, int32_t code, const Dictionary& results) {
                outcomes.add("reply " + std::to_string(event) + " " + std::to_string(success) + " " +
                             std::to_string(code) + " " + results.dump());
            },
            [&, event](const std::string&) { outcomes.add("failed " + std::to_string(event)); });
    }
    ASSERT_TRUE(outcomes.waitFor(3));
    EXPECT_EQ(outcomes.events, (std::vector<std::string>{"reply 2 1 2 {\"echo\":{\"/p\":2}}", "failed 9",
                                                         "reply 1 1 1 {\"echo\":{\"/p\":1}}"}));
}

TEST(HelperConnection, LostConnectionFailsEveryPendingRequestOnceThenInvalidates) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "helper.sock").string();
    ScriptedServer server(path);
    server.serve(2, [](std::vector<HelperRequest>& requests, FrameChannel& channel) {
        HelperReply reply;
        reply.id = requests.front().id;
        reply.success = true;
        reply.code = 1;
        channel.write(HelperMessageCodec::encodeReply(reply));
        // A reply to an id nobody asked for is dropped, then the helper goes away.
        reply.id = 999;
        channel.write(HelperMessageCodec::encodeReply(reply));
    });
    std::string error;
    auto connection = HelperConnection::connect(path, error);
    ASSERT_TRUE(connection) << error;
    Outcomes outcomes;
    connection->setInvalidationHandler([&] { outcomes.add("invalidated"); });
    for (int event : {1, 2}) {
        connection->handleEvent(
            event, json::object(),
            [&, event](bool, int32_t, const Dictionary&) { outcomes.add("reply " + std::to_string(event)); },
            [&, event](const std::string&) { outcomes.add("failed " + std::to_string(event)); });
    }
    ASSERT_TRUE(outcomes.waitFor(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room for a wrong second call to show
    EXPECT_EQ(outcomes.events, (std::vector<std::string>{"reply 1", "failed 2", "invalidated"}));
    EXPECT_FALSE(connection->isValid());

    // After the end, a request fails at once and a late handler runs at once.
    connection->handleEvent(1, json::object(), nullptr,
                            [&](const std::string&) { outcomes.add("failed late"); });
    connection->setInvalidationHandler([&] { outcomes.add("late handler"); });
    EXPECT_EQ(outcomes.events.back(), "late handler");
    EXPECT_EQ(outcomes.events[outcomes.events.size() - 2], "failed late");
}

TEST(HelperConnection, RefusesASocketServedByAnotherAccount) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "helper.sock").string();
    std::string error;
    UnixSocket listener = UnixSocket::listenAt(path, 0600, std::nullopt, error);
    ASSERT_TRUE(listener.valid()) << error;
    const uid_t self = ::geteuid();
    EXPECT_FALSE(HelperConnection::connect(path, error, self + 1));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(HelperConnection::connect(path, error, self));
    EXPECT_FALSE(HelperConnection::connect((dir.path() / "missing.sock").string(), error));
}

TEST(UnixSocket, ListenerNeverReplacesAFileThatIsNotASocket) {
    testsupport::TempDir dir;
    const auto file = dir.write("data", "keep me");
    std::string error;
    EXPECT_FALSE(UnixSocket::listenAt(file.string(), 0600, std::nullopt, error).valid());
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

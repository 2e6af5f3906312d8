/*
 * Tests HelperConnection, the client side of a framed socket protocol, against a scripted server
 * thread, and tests how UnixSocket::listenAt treats its path. Requests go out as encoded frames
 * carrying ids, and replies are matched back to their callbacks by id. Losing the connection fails
 * each pending request once and runs the invalidation handler. The last part replaces the C
 * library's chown, chmod and fchownat for the whole test program. Just before such a call it swaps
 * the socket for a symbolic link, and the test checks that the listener changes nothing through
 * it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "AsUser.h"
#include "TempDir.h"
#include "platform/ipc/HelperConnection.h"

using namespace platform::ipc;
using json = nlohmann::json;

namespace {

// A stand-in helper: accepts one connection and lets the test decide what to send back.
class ScriptedServer {
public:
    // Listens with mode 0600 and no group. A failure is recorded, but the test goes on and fails
    // later when connecting.
    explicit ScriptedServer(const std::string& path) {
        std::string error;
        listener_ = UnixSocket::listenAt(path, 0600, std::nullopt, error);
        EXPECT_TRUE(listener_.valid()) << error;
    }
    // Accepts, reads `count` requests, then hands them to `respond` with the channel.
    void serve(size_t count, std::function<void(std::vector<HelperRequest>&, FrameChannel&)> respond) {
        thread_ = std::thread([this, count, respond = std::move(respond)] {
            // accept blocks until the client connects. The channel is local to the thread, so it
            // ends when respond returns.
            FrameChannel channel(listener_.accept());
            std::vector<HelperRequest> requests;
            std::vector<uint8_t> frame;
            while (requests.size() < count && channel.read(frame) == FrameChannel::ReadStatus::Frame) {
                requests.push_back(*HelperMessageCodec::decodeRequest(frame));
            }
            respond(requests, channel);
        });
    }
    // Joining here keeps the thread from outliving the listener and whatever the test's callbacks
    // captured.
    ~ScriptedServer() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    UnixSocket listener_;
    std::thread thread_;
};

// Gathers callback results, which may arrive on other threads, under a mutex. waitFor blocks for
// up to ten seconds until at least count events are recorded and returns false on timeout.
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
            // Event 9 is marked ignored. The expected output shows the client reports it through
            // the failure callback even though success is true.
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
    // Sent in the order 1, 9, 2. Each callback captures its own event, so each recorded line names
    // the request it answered.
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
    // The order follows the server's replies, last request first, so matching is by id and not by
    // arrival order.
    EXPECT_EQ(outcomes.events, (std::vector<std::string>{"reply 2 1 2 {\"echo\":{\"/p\":2}}", "failed 9",
                                                         "reply 1 1 1 {\"echo\":{\"/p\":1}}"}));
}

TEST(HelperConnection, LostConnectionFailsEveryPendingRequestOnceThenInvalidates) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "helper.sock").string();
    ScriptedServer server(path);
    // The server waits for both requests, answers only the first, sends one reply with an unknown
    // id, and then returns.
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
    // Three events are expected: the reply to 1, a single failure for 2, and the invalidation.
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
    // No server thread is used. connect's third argument is the account expected to serve the
    // socket: self + 1 is refused with an error message and self is accepted.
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
    // listenAt fails rather than remove a regular file standing at its path, and the file is left
    // as it was.
    const auto file = dir.write("data", "keep me");
    std::string error;
    EXPECT_FALSE(UnixSocket::listenAt(file.string(), 0600, std::nullopt, error).valid());
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

namespace {

// Stands in for another account that may write the socket's folder and wins every race: just before
// the process changes the owner or mode of an entry of `plantFolder`, a socket there is swapped for a
// link to `plantTarget`. These definitions take the place of the C library's for the whole test
// program; unarmed they only pass the call on.
std::string plantFolder;
// An empty plantFolder leaves the replaced functions unarmed. plantTarget is where the planted
// link points.
std::string plantTarget;

// Makes the path absolute. A relative path is joined to the folder of dirFd, read through
// /proc/self/fd, and AT_FDCWD or an unreadable link makes it give up. It acts only when the
// entry's parent is exactly plantFolder and lstat, which does not follow links, shows a socket.
void plantLinkIfSocket(int dirFd, const char* path) {
    if (plantFolder.empty() || path == nullptr) {
        return;
    }
    std::string full = path;
    if (full.empty() || full.front() != '/') {
        char folder[4096];
        const std::string fdLink = "/proc/self/fd/" + std::to_string(dirFd);
        const ssize_t n = dirFd == AT_FDCWD ? -1 : ::readlink(fdLink.c_str(), folder, sizeof folder - 1);
        if (n <= 0) {
            return;
        }
        full = std::string(folder, static_cast<size_t>(n)) + "/" + full;
    }
    struct stat info {};
    if (full.substr(0, full.rfind('/')) != plantFolder || ::lstat(full.c_str(), &info) != 0 ||
        !S_ISSOCK(info.st_mode)) {
        return;
    }
    const std::string link = plantFolder + "/planted";
    // The link is made under a side name and then renamed over the socket, so the swap happens in
    // one step. If the rename fails, the side link is removed.
    if (::symlink(plantTarget.c_str(), link.c_str()) == 0 && ::rename(link.c_str(), full.c_str()) != 0) {
        ::unlink(link.c_str());
    }
}

}  // namespace

extern "C" int chown(const char* path, uid_t owner, gid_t group) {
    plantLinkIfSocket(AT_FDCWD, path);
    // Goes straight to the system call, because calling chown from here would call this same
    // definition again.
    return static_cast<int>(::syscall(SYS_fchownat, AT_FDCWD, path, owner, group, 0));
}

extern "C" int chmod(const char* path, mode_t mode) {
    plantLinkIfSocket(AT_FDCWD, path);
    // The raw fchmodat system call takes no flags argument, so only the folder, path and mode are
    // passed.
    return static_cast<int>(::syscall(SYS_fchmodat, AT_FDCWD, path, mode));
}

extern "C" int fchownat(int dirFd, const char* path, uid_t owner, gid_t group, int flags) {
    plantLinkIfSocket(dirFd, path);
    return static_cast<int>(::syscall(SYS_fchownat, dirFd, path, owner, group, flags));
}

TEST(UnixSocket, ListenerChangesNoFileThroughALinkPlantedOnItsWay) {
    testsupport::TempDir dir;
    const auto target = dir.write("target", "root's file");
    // Owner-only permissions give a known mode and group to compare against after the swap.
    std::filesystem::permissions(target,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    struct stat before {};
    ASSERT_EQ(::lstat(target.c_str(), &before), 0);
    const std::string path = (dir.path() / "helper.sock").string();
    // A group is requested only where the test can change owners, so the ownership step runs when
    // possible. Otherwise no group is passed.
    const std::optional<gid_t> group =
        testsupport::canChangeOwners() ? std::optional<gid_t>(testsupport::kNobodyGid) : std::nullopt;
    std::string error;

    // A link already at the socket path makes listenAt fail rather than replace it.
    std::filesystem::create_symlink(target, path);
    EXPECT_FALSE(UnixSocket::listenAt(path, 0666, group, error).valid()) << "a link at the path stays";
    std::filesystem::remove(path);

    // Armed only around this one call. The result of listenAt is not checked here, only that the
    // target's mode and group stayed the same.
    plantFolder = dir.path().string();
    plantTarget = target.string();
    UnixSocket raced = UnixSocket::listenAt(path, 0666, group, error);
    plantFolder.clear();
    struct stat after {};
    ASSERT_EQ(::lstat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // Closing and unlinking clear whatever the swap left at the path before the clean run below.
    raced.close();
    ::unlink(path.c_str());

    // Without interference the socket gets exactly the requested mode, and the requested group or,
    // when none was given, the process's own group.
    UnixSocket listener = UnixSocket::listenAt(path, 0660, group, error);
    ASSERT_TRUE(listener.valid()) << error;
    struct stat socketInfo {};
    ASSERT_EQ(::lstat(path.c_str(), &socketInfo), 0);
    EXPECT_TRUE(S_ISSOCK(socketInfo.st_mode));
    EXPECT_EQ(socketInfo.st_mode & 07777, 0660u);
    EXPECT_EQ(socketInfo.st_gid, group.value_or(::getegid()));
    // Two entries, the target and the socket, show that nothing else, such as a temporary folder
    // or a leftover link, remains in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
        << "no folder left behind";
}

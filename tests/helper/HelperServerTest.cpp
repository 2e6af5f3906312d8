/*
 * Runs the helper's socket server end to end. RunningServer hosts a Helper and a HelperServer on a
 * thread of this root process, and StandaloneHelper spawns the installed tool with its own
 * configuration and socket. Clients connect through HelperConnection, often from a child process
 * running as nobody via runAsNobody. request() turns each asynchronous reply or failure into one
 * comparable string. The tests check the peer policy, the closing of bad frames, quitting when
 * idle, and what root refuses to do for the user. A server must be listening before any client
 * forks, and each one is ended either by requestQuit or by killing the spawned process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "AsUser.h"
#include "ChildProcess.h"
#include "KelvraVersion.h"
#include "TempDir.h"
#include "helper-tool/Helper.h"
#include "helper-tool/HelperServer.h"
#include "platform/ipc/HelperConnection.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using platform::ipc::Dictionary;
using platform::ipc::HelperConnection;
using platform::ipc::UnixSocket;

// Read by StandaloneHelper so the spawned tool inherits this process's environment, with its
// root-prefix variable swapped for the test folder.
extern char** environ;

namespace {

// The helper on a thread of this (root) process, listening in a folder the client may reach.
class RunningServer {
public:
    // Builds the Helper, opens the listening socket and starts run() on its own thread. The
    // constructor returns only after that thread has begun, so a test can connect at once.
    RunningServer(const testsupport::TempDir& dir, helper::PeerPolicy policy,
                  helper::ServerOptions options = quick())
        : path_((dir.path() / "helper.sock").string()) {
        // Owner rwx plus search for group and others, 0711, lets the nobody client reach the
        // socket inside the folder without being able to list it.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        helper::HelperOptions helperOptions;
        // A no-op, so a close-helper event reaching this in-process server cannot end the test
        // binary.
        helperOptions.exitProcess = [] {};
        helper_ = std::make_unique<helper::Helper>(helperOptions);
        std::string error;
        // Mode 0660 with the nobody group, so the child switched to nobody connects through group
        // permission while the file stays root's.
        UnixSocket listener = UnixSocket::listenAt(path_, 0660, testsupport::kNobodyGid, error);
        EXPECT_TRUE(listener.valid()) << error;
        server_ =
            std::make_unique<helper::HelperServer>(std::move(listener), *helper_, std::move(policy), options);
        // Clients are forked from this process: the server thread must be settled in its loop first,
        // so the fork never copies a lock it holds while starting up.
        std::promise<void> started;
        // The task touches `started` only before set_value, so the local promise may go out of
        // scope once the wait below returns.
        done_ = std::async(std::launch::async, [this, &started] {
            started.set_value();
            return server_->run();
        });
        started.get_future().wait();
        // A short margin after the task has started, so run() has time to reach its loop before
        // any test forks a client.
        std::this_thread::sleep_for(10ms);
    }
    ~RunningServer() {
        // run() must return before server_ and helper_ are destroyed, because its thread is still
        // using them until then.
        server_->requestQuit();
        done_.wait();
    }
    // A 10 s launch check means no test loses its server before it connects. QuitsWhenNoClientCame
    // cuts it to 30 ms to force that quit.
    static helper::ServerOptions quick() {
        helper::ServerOptions options;
        options.launchCheck = 10s;
        options.slice = 1s;
        return options;
    }
    const std::string& path() const { return path_; }
    helper::HelperServer& server() { return *server_; }
    // True when run() returned within `limit`.
    bool endsWithin(std::chrono::milliseconds limit) {
        // Reports ready only once run() has returned. A timeout leaves the server running, and the
        // destructor still stops it.
        return done_.wait_for(limit) == std::future_status::ready;
    }

private:
    std::string path_;
    // Declared before server_, which is built from *helper_. Members are destroyed in reverse
    // order, so server_ goes first.
    std::unique_ptr<helper::Helper> helper_;
    std::unique_ptr<helper::HelperServer> server_;
    // Holds run()'s return value. Waiting on it is how both endsWithin and the destructor learn
    // the thread has finished.
    std::future<int> done_;
};

// Sends one event and waits for its outcome: "reply <success> <code> <results>" or "failed".
std::string request(HelperConnection& connection, int32_t event, const json& dict) {
    // Whichever callback runs fills the promise, and get() blocks until one does. If neither
    // callback runs, the call never returns.
    std::promise<std::string> outcome;
    connection.handleEvent(
        event, dict,
        [&](bool success, int32_t code, const Dictionary& results) {
            // std::to_string prints the bool as 1 or 0, so a successful delete reads "reply 1 1
            // {...}".
            outcome.set_value("reply " + std::to_string(success) + " " + std::to_string(code) + " " +
                              results.dump());
        },
        [&](const std::string&) { outcome.set_value("failed"); });
    return outcome.get_future().get();
}

// Opens a fresh connection for a single event and drops it afterwards. A connect error comes back
// as text, so the caller's comparison fails instead of the call blocking.
std::string requestOnce(const std::string& socket, int32_t event, const json& dict) {
    std::string error;
    auto connection = HelperConnection::connect(socket, error);
    if (!connection) {
        return "no connection: " + error;
    }
    return request(*connection, event, dict);
}

bool waitFor(const std::function<bool()>& condition) {
    // At most 1000 polls 5 ms apart, about 5 s. The final check means the return value reflects
    // the state at the end, even after the loop gave up.
    for (int i = 0; i < 1000 && !condition(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

helper::PeerPolicy allow(uid_t uid) {
    // Only allowedUid is set, so no executable restriction applies unless a test adds one.
    helper::PeerPolicy policy;
    policy.allowedUid = uid;
    return policy;
}

}  // namespace

// A nobody client gets root to delete (event 1) and shred (event 2) files in a root-owned folder,
// and each reply echoes the keys it was sent.
TEST(HelperServer, AUserClientGetsRootOnlyFilesDeletedAndShredded) {
    testsupport::TempDir dir;
    RunningServer server(dir, allow(testsupport::kNobodyUid));
    // Root's files in a root folder: the user cannot remove them alone.
    const auto locked = dir.path() / "locked";
    fs::create_directory(locked);
    const auto deletable = dir.write("locked/cache.db", "cache");
    const auto secret = dir.write("locked/secret.txt", "secret");

    const auto child = testsupport::runAsNobody([&] {
        // This direct unlink should fail. If it succeeded, the extra line would make the output
        // comparison fail and show that the setup proves nothing.
        std::string lines = ::unlink(deletable.c_str()) == 0 ? "user could delete\n" : "";
        std::string error;
        auto connection = HelperConnection::connect(server.path(), error);
        if (!connection) {
            return "no connection: " + error;
        }
        // The "0":0 entry is caller data and must come back unchanged next to DeleteStatus.
        lines += request(*connection, 1, {{deletable.string(), {{"0", 0}}}}) + "\n";
        lines += request(*connection, 2, {{secret.string(), json::object()}});
        return lines;
    });
    EXPECT_EQ(child.exitCode, 0);
    // Delete adds only DeleteStatus 1, while shred also reports the Path it acted on.
    EXPECT_EQ(child.output, "reply 1 1 {\"" + deletable.string() + "\":{\"0\":0,\"DeleteStatus\":1}}\n" +
                                "reply 1 1 {\"" + secret.string() + "\":{\"DeleteStatus\":1,\"Path\":\"" +
                                secret.string() + "\"}}");
    EXPECT_FALSE(fs::exists(deletable));
    EXPECT_FALSE(fs::exists(secret));
}

// Two refusals: a peer whose uid is not the allowed one, and the allowed uid running a program
// outside allowedExecutables. Either way the connection is closed and the request ends as
// "failed".
TEST(HelperServer, PeersOtherThanTheConfiguredUserOrProgramAreClosed) {
    testsupport::TempDir dir;
    const auto file = dir.write("stays", "x");
    {
        RunningServer server(dir, allow(testsupport::kNobodyUid));
        // This process runs as root, which is not the configured user.
        EXPECT_EQ(requestOnce(server.path(), 1, {{file.string(), json::object()}}), "failed");
    }
    {
        helper::PeerPolicy policy = allow(testsupport::kNobodyUid);
        // The test child is not this executable, so the uid matches but the program check refuses
        // it.
        policy.allowedExecutables = {"/opt/Kelvra Virezar.app/Contents/MacOS/Kelvra Virezar"};
        RunningServer server(dir, policy);
        const auto child = testsupport::runAsNobody([&] {
            return requestOnce(server.path(), 1, {{file.string(), json::object()}});
        });
        EXPECT_EQ(child.output, "failed");
    }
    // Neither refused request removed anything.
    EXPECT_TRUE(fs::exists(file));
}

// Each byte sequence is written on a fresh raw socket. The helper must drop that connection
// without harming the others.
TEST(HelperServer, MalformedOrOversizedFramesEndTheConnection) {
    testsupport::TempDir dir;
    RunningServer server(dir, allow(::geteuid()));
    std::string keeperError;
    auto keeper = HelperConnection::connect(server.path(), keeperError);  // keeps the helper from idling out
    ASSERT_TRUE(keeper) << keeperError;
    for (const auto& bytes :
         {std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xFF}, std::vector<uint8_t>{0, 0, 0, 2, 0xA0, 0xFF}}) {
        std::string error;
        UnixSocket socket = UnixSocket::connectTo(server.path(), error);
        ASSERT_TRUE(socket.valid()) << error;
        ASSERT_EQ(::write(socket.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        char byte = 0;
        // read() returning 0 is end of file, meaning the server closed its side.
        EXPECT_EQ(::read(socket.fd(), &byte, 1), 0) << "the helper closes the connection";
    }
    // Event 9 is not a known event, so a live connection answers it with a failure. Getting that
    // answer shows the keeper survived the bad connections.
    EXPECT_EQ(request(*keeper, 9, json::object()), "failed") << "other connections are still served";
}

// Two ways of idling out: no client arrives before the launch check, or the last connected client
// leaves.
TEST(HelperServer, QuitsWhenNoClientCameOrTheLastOneLeft) {
    testsupport::TempDir dir;
    {
        helper::ServerOptions options = RunningServer::quick();
        options.launchCheck = 30ms;
        RunningServer server(dir, allow(::geteuid()), options);
        // With a 30 ms launch check and nobody connecting, run() returns by itself.
        EXPECT_TRUE(server.endsWithin(5s)) << "no client: quits after the launch check";
    }
    {
        RunningServer server(dir, allow(::geteuid()));
        std::string error;
        auto first = HelperConnection::connect(server.path(), error);
        auto second = HelperConnection::connect(server.path(), error);
        ASSERT_TRUE(first && second) << error;
        // The server registers connections on its own thread, so the count lags connect() and has
        // to be polled.
        ASSERT_TRUE(waitFor([&] { return server.server().connectionCount() == 2; }));
        first->invalidate();
        ASSERT_TRUE(waitFor([&] { return server.server().connectionCount() == 1; }));
        // While one client remains, run() must keep going.
        EXPECT_FALSE(server.endsWithin(100ms)) << "one client still connected";
        EXPECT_EQ(request(*second, 9, json::object()), "failed") << "still served";
        second->invalidate();
        EXPECT_TRUE(server.endsWithin(5s)) << "the last client left";
    }
}

namespace {

// The installed program in standalone socket mode, serving "nobody", with its configuration in
// `dir` and the extension folders under `dir` (the root prefix).
class StandaloneHelper {
public:
    // Spawns the bundled tool in socket mode, with a config that allows only nobody and a 10 s
    // launch check.
    explicit StandaloneHelper(const testsupport::TempDir& dir)
        : socket_((dir.path() / "helper.sock").string()),
          config_(dir.write("helper.conf", "# test\nAllowedUser=nobody\n")) {
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        const std::string tool =
            KELVRA_BUNDLE_DIR "/Contents/Library/LaunchServices/com.kelvra.KelvraZadirorHelper";
        const std::vector<std::string> argv = {tool,    "--config",          config_.string(), "--socket",
                                               socket_, "--launch-check-ms", "10000"};
        // The test folder becomes the root prefix. rfind(..., 0) == 0 is a prefix test that drops
        // any inherited value, so only one copy reaches the tool.
        std::vector<std::string> env = {"KELVRA_ROOT=" + dir.path().string()};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("KELVRA_ROOT=", 0) != 0) {
                env.emplace_back(*e);
            }
        }
        // These pointers refer into argv and env, which stay alive across posix_spawn. Both lists
        // end with the null entry exec requires.
        std::vector<char*> args;
        std::vector<char*> envp;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        for (const auto& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        args.push_back(nullptr);
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, tool.c_str(), nullptr, nullptr, args.data(), envp.data()) != 0) {
            // A pid of -1 makes listening() false and the destructor do nothing.
            pid_ = -1;
        }
    }
    ~StandaloneHelper() {
        // A WNOHANG waitpid that returns the pid has just reaped a child that already exited.
        // Otherwise the child is killed and reaped, so it never outlives the test.
        if (pid_ > 0 && !status_ && ::waitpid(pid_, nullptr, WNOHANG) != pid_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool listening() {
        // The socket file appears once the tool has bound it. If it has not appeared within about
        // 5 s, this is false.
        return pid_ > 0 && waitFor([&] { return fs::exists(socket_); });
    }
    const std::string& socket() const { return socket_; }
    const fs::path& config() const { return config_; }
    // The wait status once the process has ended (waiting a few seconds for it).
    std::optional<int> exitStatus() {
        // A status is cached once it is reaped, because waitpid cannot report the same child
        // twice.
        waitFor([&] {
            int status = 0;
            if (!status_ && pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            }
            return status_.has_value();
        });
        // Stays empty if the process has not ended within about 5 s.
        return status_;
    }

private:
    std::string socket_;
    fs::path config_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The results of a "reply <success> <code> <results>" line.
json resultsOf(const std::string& line) {
    // Parses from the first brace. For example, "reply 0 3 {\"a\":1}" yields {"a":1], and a
    // "failed" line yields a null json.
    const size_t start = line.find('{');
    return start == std::string::npos ? json() : json::parse(line.substr(start));
}

}  // namespace

// After the version query succeeds, event 4 makes the tool exit without replying. The request
// therefore reads "failed" and the exit status must be a clean 0.
TEST(HelperTool, ServesTheConfiguredUserAndExitsOnCloseHelper) {
    testsupport::TempDir dir;
    StandaloneHelper helper(dir);
    ASSERT_TRUE(helper.listening());

    const auto child = testsupport::runAsNobody([&] {
        std::string error;
        auto connection = HelperConnection::connect(helper.socket(), error);
        if (!connection) {
            return "no connection: " + error;
        }
        std::promise<std::string> version;
        connection->getHelperVersion([&](const std::string& v) { version.set_value(v); },
                                     [&](const std::string&) { version.set_value("failed"); });
        return version.get_future().get() + " " + request(*connection, 4, json::object());
    });
    // The version is the build's version string, and the close request gets no reply.
    EXPECT_EQ(child.output, std::string(KELVRA_VERSION_STRING) + " failed");
    const auto status = helper.exitStatus();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// The user must not become root through the helper: no file of the user's planted where the system
// loads code, no protected file removed, no overwrite through a second name. What the suite needs
// still happens in the same batches.
TEST(HelperTool, RootActsOnlyWhereTheSuiteNeedsIt) {
    // Each of three batches mixes requests root must refuse with one it should carry out, and
    // checks both outcomes on disk.
    testsupport::TempDir dir;
    // A protected file of the test's own: /run is a protected tree and is emptied at boot.
    std::string runFile = "/run/kelvra-test-XXXXXX";
    // mkstemp rewrites the X's in place with a unique name, so runFile holds the real path
    // afterwards.
    const int runFd = ::mkstemp(runFile.data());
    ASSERT_GE(runFd, 0);
    ::close(runFd);
    // Removes the /run file when the test leaves, including an early return from a failed ASSERT.
    struct Remove {
        std::string path;
        ~Remove() { ::unlink(path.c_str()); }
    } removeRunFile{runFile};

    const auto junk = dir.write("locked/junk.cache", "junk");
    const auto importer = dir.write("Library/Spotlight/Foo.mdimporter", "importer");
    const auto shared = dir.write("shared/data", "keep");
    // Gives shared/data a second name, which shred must refuse.
    fs::create_hard_link(shared, dir.path() / "shared/second-name");
    std::vector<fs::path> payloads;
    for (int i = 0; i < 3; ++i) {
        payloads.push_back(dir.write("payload" + std::to_string(i), "code"));
        // The payloads belong to nobody, like files a user could plant, and sit outside every
        // extension folder.
        ASSERT_EQ(::chown(payloads.back().c_str(), testsupport::kNobodyUid, testsupport::kNobodyGid), 0);
    }
    // The pid makes the folder name unique. The folder must still be missing afterwards, since a
    // move must not create it.
    const std::string missingFolder = "/etc/kelvra-test-" + std::to_string(::getpid());
    // Recorded so the check below compares with the starting state instead of assuming the file is
    // absent.
    const bool preloadBefore = fs::exists("/etc/ld.so.preload");
    // The disabled twin of the Spotlight folder, which does not exist yet. The move must create
    // it.
    const fs::path disabled = dir.path() / "Library/Spotlight Disabled/Foo.mdimporter";

    StandaloneHelper helper(dir);
    ASSERT_TRUE(helper.listening());
    // Expected results: the /run file is a protected system path, the config is the helper's own
    // file, and junk is removable.
    const json deletes = {{runFile, json::object()},
                          {helper.config().string(), json::object()},
                          {junk.string(), json::object()}};
    // OperationValue 4 is a move between an extension folder and its twin. Only the importer
    // qualifies.
    const json moves = {{"OperationValue", 4},
                        {payloads[0].string(), {{"ToPath", "/etc/ld.so.preload"}}},
                        {payloads[1].string(), {{"ToPath", missingFolder + "/preload"}}},
                        {payloads[2].string(), {{"ToPath", "/etc/cron.d/kelvra-test"}}},
                        {importer.string(), {{"ToPath", disabled.string()}}}};
    const json shreds = {{(dir.path() / "shared/second-name").string(), json::object()}};
    const auto child = testsupport::runAsNobody([&] {
        std::string error;
        auto connection = HelperConnection::connect(helper.socket(), error);
        if (!connection) {
            return "no connection: " + error;
        }
        // All three batches go over one connection in order, one reply line each, which the
        // getline calls below split apart.
        return request(*connection, 1, deletes) + "\n" + request(*connection, 3, moves) + "\n" +
               request(*connection, 2, shreds);
    });
    std::istringstream lines(child.output);
    std::string deleteReply;
    std::string moveReply;
    std::string shredReply;
    std::getline(lines, deleteReply);
    std::getline(lines, moveReply);
    std::getline(lines, shredReply);

    // Success 0 with code 3 means the delete batch had refusals.
    EXPECT_EQ(deleteReply.substr(0, 10), "reply 0 3 ") << child.output;
    const json deleted = resultsOf(deleteReply);
    EXPECT_EQ(deleted[runFile], (json{{"DeleteStatus", 3}, {"DeleteDesc", "protected system path"}}));
    EXPECT_EQ(deleted[helper.config().string()],
              (json{{"DeleteStatus", 3}, {"DeleteDesc", "the helper's own file"}}));
    EXPECT_EQ(deleted[junk.string()], (json{{"DeleteStatus", 1}}));
    EXPECT_TRUE(fs::exists(runFile));
    EXPECT_TRUE(fs::exists(helper.config()));
    EXPECT_FALSE(fs::exists(junk));

    // A move batch with refusals answers code 6.
    EXPECT_EQ(moveReply.substr(0, 10), "reply 0 6 ") << child.output;
    const json moved = resultsOf(moveReply);
    for (const auto& payload : payloads) {
        SCOPED_TRACE(payload.string());
        EXPECT_EQ(moved[payload.string()]["DeleteStatus"], 3);
        EXPECT_EQ(moved[payload.string()]["DeleteDesc"], "source outside the extension folders");
        EXPECT_TRUE(fs::exists(payload));
    }
    EXPECT_EQ(fs::exists("/etc/ld.so.preload"), preloadBefore);
    EXPECT_FALSE(fs::exists(missingFolder));
    EXPECT_FALSE(fs::exists("/etc/cron.d/kelvra-test"));
    EXPECT_EQ(moved[importer.string()]["DeleteStatus"], 1);
    EXPECT_TRUE(fs::exists(disabled));
    struct stat twin {};
    // The twin folder created by the helper must be root's with mode 0755, so the user cannot
    // write into it.
    ASSERT_EQ(::stat(disabled.parent_path().c_str(), &twin), 0);
    EXPECT_EQ(twin.st_uid, 0u);
    EXPECT_EQ(twin.st_mode & 07777, 0755u);

    // A shred batch with refusals answers code 5. The data behind the second name must be
    // unchanged.
    EXPECT_EQ(shredReply.substr(0, 10), "reply 0 5 ") << child.output;
    EXPECT_EQ(resultsOf(shredReply)[(dir.path() / "shared/second-name").string()]["DeleteDesc"],
              "more than one link");
    std::ifstream in(shared);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

// The tool exits 1 and never creates its socket when the config is world-writable, lacks
// AllowedUser, has an unknown key, or is missing.
TEST(HelperTool, RefusesToStartWithoutATrustworthyConfiguration) {
    testsupport::TempDir dir;
    const std::string tool =
        KELVRA_BUNDLE_DIR "/Contents/Library/LaunchServices/com.kelvra.KelvraZadirorHelper";
    const std::string socket = (dir.path() / "helper.sock").string();
    const auto writable = dir.write("open.conf", "AllowedUser=nobody\n");
    // Adds write permission for others to the config, which the tool must refuse.
    fs::permissions(writable, fs::perms::others_write, fs::perm_options::add);
    const auto noUser = dir.write("nouser.conf", "AllowedExecutable=/usr/bin/true\n");
    const auto unknownKey = dir.write("unknown.conf", "AllowedUser=nobody\nAllowEveryone=yes\n");
    for (const auto& config : {writable, noUser, unknownKey, dir.path() / "missing.conf"}) {
        SCOPED_TRACE(config.string());
        const auto result = testsupport::runChild({tool, "--config", config.string(), "--socket", socket});
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_FALSE(fs::exists(socket));
    }
    const auto idle = dir.write("good.conf", "AllowedUser=nobody\n");
    // A good config with a 20 ms launch check and no client: the tool exits 0 and removes its
    // socket.
    const auto result = testsupport::runChild(
        {tool, "--config", idle.string(), "--socket", socket, "--launch-check-ms", "20"});
    EXPECT_EQ(result.exitCode, 0) << "no client came: quits on its own";
    EXPECT_FALSE(fs::exists(socket));
}

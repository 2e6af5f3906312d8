/*
 * Runs ShreadService end to end on real files in a temporary directory and checks both its single
 * completion answer and what is left on disk. shredAndWait turns paths into file URLs, starts a
 * shred and pumps the main queue until the callback fires, and describe flattens the resulting
 * Outcome into one comparable string. The first test runs as the test process's own account. The
 * second runs as nobody with the privilege helper forced to fail. The third runs as nobody against
 * a real helper process spawned on a private socket.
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
#include <thread>

#include "AsUser.h"
#include "KelvraVersion.h"
#include "TempDir.h"
#include "engine/clean/PrivilegeHelper.h"
#include "engine/clean/ShreadService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ipc/HelperConnection.h"

extern char** environ;

namespace fs = std::filesystem;
using kelvra::ShreadService;
using platform::foundation::URL;

namespace {

// Everything the shred callback reported. done stays false when no answer came within the wait,
// and onMain records whether the callback ran on the main thread.
struct Outcome {
    bool done = false;
    bool flag = false;
    ShreadService::Answer answer;
    bool onMain = false;
};

// Blocks for up to 20 seconds while running the main queue, so callbacks posted there can fire.
// Every path becomes a non-directory file URL, folders included.
Outcome shredAndWait(ShreadService& service, const std::vector<std::string>& paths) {
    Outcome outcome;
    std::vector<URL> urls;
    for (const auto& p : paths) {
        urls.push_back(URL::fileURL(p, false));
    }
    service.shred(urls, [&](bool flag, const ShreadService::Answer& answer) {
        outcome.done = true;
        outcome.flag = flag;
        outcome.answer = answer;
        outcome.onMain = platform::dispatch::isMainThread();
    });
    platform::dispatch::runMainUntil([&] { return outcome.done; }, std::chrono::seconds(20));
    return outcome;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the flag, or "no answer", then one " name=number:text" item per answer entry in the
// answer's own iteration order. It uses only the file name, so the temporary directory never
// appears; a file rejected with code 3 and no text gives "false roots.txt=3:".
std::string describe(const Outcome& outcome) {
    std::string text = outcome.done ? (outcome.flag ? "true" : "false") : "no answer";
    for (const auto& [path, entry] : outcome.answer) {
        text +=
            " " + fs::path(path).filename().string() + "=" + std::to_string(entry.first) + ":" + entry.second;
    }
    return text;
}

}  // namespace

TEST(ShreadService, OverwritesTheUsersFilesInPlaceAndRemovesThem) {
    testsupport::TempDir dir;
    const auto secret = dir.write("secret.txt", "account number 1234");
    // A second name for the same inode shows what the shred left in the file's blocks.
    fs::create_hard_link(secret, dir.path() / "witness");
    const auto empty = dir.write("empty", "");
    const auto target = dir.write("target.txt", "not selected");
    // The link points outside the selection, and the test later checks that the target kept its
    // text.
    fs::create_symlink(target, dir.path() / "link");
    const auto folder = dir.path() / "folder";
    dir.write("folder/a", "aaa");
    dir.write("folder/sub/b", "bbb");
    // This link inside the folder must be removed as a link, never followed to the target.
    fs::create_symlink(target, folder / "sub/link-out");
    fs::create_directory(dir.path() / "empty-folder");

    ShreadService service;
    const auto outcome =
        shredAndWait(service, {secret.string(), empty.string(), (dir.path() / "link").string(),
                               (dir.path() / "missing").string(), folder.string(),
                               (dir.path() / "empty-folder").string()});
    ASSERT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.onMain);
    // The missing path gets no entry, and the folder answers once for its whole tree.
    EXPECT_EQ(describe(outcome), "true empty=0: folder=0: link=0: secret.txt=0:");
    // "account number 1234" is 19 bytes. The surviving hard link shows all 19 are now zero, so the
    // blocks were overwritten before the name was removed.
    EXPECT_EQ(read(dir.path() / "witness"), std::string(19, '\0'));
    EXPECT_EQ(read(target), "not selected");
    for (const auto& gone : {secret, empty, dir.path() / "link", folder}) {
        // symlink_status checks the link itself, so a removed link is not hidden by its
        // still-existing target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
    }
    EXPECT_TRUE(fs::exists(dir.path() / "empty-folder")) << "an empty folder is neither removed nor reported";

    // An empty selection still completes, with a true flag and no entries.
    const auto nothing = shredAndWait(service, {});
    EXPECT_EQ(describe(nothing), "true");
}

TEST(ShreadService, OtherUsersFilesFailWithoutTheHelper) {
    testsupport::TempDir dir;
    // Full permissions on the directory let nobody reach the root-owned file, so only the file's
    // ownership stands in the way.
    fs::permissions(dir.path(), fs::perms::all);
    const auto roots = dir.write("roots.txt", "root data");
    const auto child = testsupport::runAsNobody([&] {
        // The override hands back no proxy plus an error text, so any fallback to the helper
        // fails.
        kelvra::PrivilegeHelper::shard().setProxyOverride([] {
            return std::pair<kelvra::HelperProxy, std::optional<std::string>>{
                nullptr, "Get admain authorization fail!"};
        });
        ShreadService service;
        return describe(shredAndWait(service, {roots.string()}));
    });
    // The file gets code 3 with empty text, the overall flag is false, and its bytes are
    // unchanged.
    EXPECT_EQ(child.output, "false roots.txt=3:");
    EXPECT_EQ(read(roots), "root data");
}

// The engine as a user, the helper as root: the user's files are shredded in the engine, the root
// file in the user's folder by the helper, and the folder answers once for all of them.
TEST(ShreadService, AMixedFolderIsFinishedByTheHelperRunningAsRoot) {
    testsupport::TempDir dir;
    // Group and others may traverse but not list the top directory, so nobody reaches home only by
    // its name.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    // The user's home holds the folder, so the user may remove the folder itself.
    const auto home = dir.path() / "home";
    const auto folder = home / "mine";
    for (const auto& name : {"1", "2", "3"}) {
        dir.write("home/mine/" + std::string(name), "user data");
        ::chown((folder / name).c_str(), testsupport::kNobodyUid, testsupport::kNobodyGid);
    }
    // roots keeps root ownership among the nobody-owned files, so the engine running as nobody
    // cannot finish the folder on its own.
    const auto roots = dir.write("home/mine/roots", "root data");
    ::chown(folder.c_str(), testsupport::kNobodyUid, testsupport::kNobodyGid);
    ::chown(home.c_str(), testsupport::kNobodyUid, testsupport::kNobodyGid);

    // The installed helper program, standalone on a socket in the fixture.
    const std::string tool =
        KELVRA_BUNDLE_DIR "/Contents/Library/LaunchServices/com.kelvra.KelvraZadirorHelper";
    // The config names nobody as the allowed user.
    const auto config = dir.write("helper.conf", "AllowedUser=nobody\n");
    const std::string socket = (dir.path() / "helper.sock").string();
    std::vector<std::string> argv = {tool,   "--config",          config.string(), "--socket",
                                     socket, "--launch-check-ms", "20000"};
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, args.data(), environ), 0);
    // Polls for the socket for at most 1000 × 5 ms = 5 seconds. If it never appears, the connect
    // in the override below fails and its error text is returned.
    for (int i = 0; i < 1000 && !fs::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    const auto child = testsupport::runAsNobody([&] {
        // Every call of the override opens a new connection to the spawned helper's socket and
        // returns the connect error text when that fails.
        kelvra::PrivilegeHelper::shard().setProxyOverride([&] {
            std::string connectError;
            kelvra::HelperProxy proxy = platform::ipc::HelperConnection::connect(socket, connectError);
            if (!proxy) {
                return std::pair<kelvra::HelperProxy, std::optional<std::string>>{nullptr, connectError};
            }
            return std::pair<kelvra::HelperProxy, std::optional<std::string>>{proxy, std::nullopt};
        });
        ShreadService service;
        return describe(shredAndWait(service, {folder.string()}));
    });
    int status = 0;
    ::kill(pid, SIGTERM);  // it quits by itself once the engine is gone; this only bounds a failure
    ::waitpid(pid, &status, 0);
    // The answer holds one entry for the folder alone, with code 0, even though part of it was
    // removed by the helper.
    EXPECT_EQ(child.output, "true mine=0:");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(roots));
}

#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/LogService.h"
#include "engine/uninstall/AppMetadata.h"
#include "engine/uninstall/UninstallScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ipc/HelperProtocol.h"
#include "threading/SerialGCDService.h"

namespace uninstalltest {

namespace fs = std::filesystem;

inline std::string infoPlist(const std::string& identifier, const std::string& name) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
    if (!identifier.empty()) body += "<key>CFBundleIdentifier</key><string>" + identifier + "</string>\n";
    if (!name.empty()) body += "<key>CFBundleName</key><string>" + name + "</string>\n";
    return body + "</dict></plist>\n";
}

// An ".app" folder with an Info.plist (no identifier when `identifier` is empty) and an executable
// of `executableBytes` bytes (sparse, so large bundles cost no disk).
inline fs::path makeBundle(const fs::path& path, const std::string& identifier, const std::string& name = "",
                           std::int64_t executableBytes = 100) {
    fs::create_directories(path / "Contents/MacOS");
    std::ofstream(path / "Contents/Info.plist") << infoPlist(identifier, name);
    std::ofstream(path / "Contents/MacOS/main").close();
    fs::resize_file(path / "Contents/MacOS/main", static_cast<std::uintmax_t>(executableBytes));
    return path;
}

// /bin/true marked as an AppImage of type 2.
inline fs::path makeAppImage(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::copy_file("/bin/true", path, fs::copy_options::overwrite_existing);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(8);
    file.write("AI\x02", 3);
    return path;
}

inline fs::path writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
    return path;
}

// The uninstaller feature as the catalogue builds it: "All", "Unused", "Leftovers", each with an
// empty application list. Every test gets its own finderID so scan states never meet.
inline kelvra::FeatureInformationPtr makeUninstallFeature() {
    static std::atomic<std::int64_t> next{7100};
    auto feature = std::make_shared<kelvra::FeatureInformation>(
        next++, 1, "", "Uninstaller", "", std::vector<kelvra::CategoryInformationPtr>{}, nullptr, std::any());
    const char* titles[] = {"All", "Unused", "Leftovers"};
    for (std::int64_t k = 0; k < 3; ++k) {
        auto category = std::make_shared<kelvra::CategoryInformation>(
            0, k, titles[k], "", 0, "", static_cast<std::int64_t>(kelvra::CategoryInfomationKind::App),
            std::vector<platform::foundation::URL>{}, std::vector<kelvra::FileInformationPtr>{}, feature, std::any(), 0,
            false);
        category->childrenCateogry.emplace();
        feature->categoryInfo.push_back(category);
    }
    return feature;
}

// The Linux backend with the answers a test wants in place of the index's.
class FakeMetadata : public kelvra::AppMetadata {
public:
    std::vector<std::string> paths;
    std::map<std::string, LastUsed> uses;
    std::function<void()> beforeQueryAnswer;            // runs inside applicationPaths()
    std::function<void(const std::string&)> onInfo;      // runs before each info()
    std::map<std::string, std::vector<std::string>> found;

    std::vector<std::string> applicationPaths() override {
        if (beforeQueryAnswer) beforeQueryAnswer();
        return paths;
    }
    std::optional<Info> info(const std::string& path) override {
        if (onInfo) onInfo(path);
        return AppMetadata::info(path);
    }
    LastUsed lastUsed(const std::string& path) override {
        const auto at = uses.find(path);
        return at == uses.end() ? LastUsed{} : at->second;
    }
    std::vector<std::string> findByName(const std::string& query) override {
        const auto at = found.find(query);
        return at == found.end() ? std::vector<std::string>{} : at->second;
    }
};

// A helper object in the test: records what it is sent and answers as the test says.
class FakeHelper : public platform::ipc::HelperProtocol {
public:
    using Dictionary = platform::ipc::Dictionary;
    using Script = std::function<void(const Dictionary& dict, platform::ipc::HandleEventReply reply,
                                      platform::ipc::RequestFailed failed)>;
    Script script;
    std::mutex mutex;
    std::vector<std::pair<int32_t, Dictionary>> sent;

    void getHelperVersion(platform::ipc::VersionReply reply, platform::ipc::RequestFailed) override { reply("1"); }
    void handleEvent(int32_t event, const Dictionary& eventDict, platform::ipc::HandleEventReply reply,
                     platform::ipc::RequestFailed failed) override {
        {
            std::lock_guard lock(mutex);
            sent.emplace_back(event, eventDict);
        }
        if (script) script(eventDict, std::move(reply), std::move(failed));
    }
    void uninstall(platform::ipc::UninstallReply, platform::ipc::RequestFailed) override {}
    Dictionary lastSent() {
        std::lock_guard lock(mutex);
        return sent.empty() ? Dictionary() : sent.back().second;
    }
};

// A gate a background job waits at until the test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void waitReached() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return reached_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

// A home folder and a root prefix inside the test's folder; the shared metadata is put back after.
class UninstallTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path home = dir.path() / "home";
    fs::path root = dir.path() / "root";
    testsupport::ScopedEnv homeEnv{"HOME", home.string()};
    testsupport::ScopedEnv rootEnv{"KELVRA_ROOT", root.string()};
    testsupport::ScopedEnv dataEnv{"XDG_DATA_HOME", (home / ".local/share").string()};
    testsupport::ScopedEnv configEnv{"XDG_CONFIG_HOME", (home / ".config").string()};
    testsupport::ScopedEnv cacheEnv{"XDG_CACHE_HOME", (home / ".cache").string()};
    testsupport::ScopedEnv stateEnv{"XDG_STATE_HOME", (home / ".local/state").string()};
    std::shared_ptr<kelvra::AppMetadata> savedMetadata = kelvra::AppMetadata::shared();
    std::shared_ptr<threadloom::SerialGCDService> dispatch =
        std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);

    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(root);
        savedLog = kelvra::LogService::shard().logPath();
        std::ofstream(dir.path() / "FrameworkLog.txt").close();
        kelvra::LogService::shard().setLogPath(
            platform::foundation::URL::fileURL((dir.path() / "FrameworkLog.txt").string(), false));
        // The folder list is built once per process; each test has its own home.
        kelvra::UninstallScanService::setRegularFolderList(
            kelvra::UninstallScanService::getApplicationRegularFolder());
    }
    void TearDown() override {
        kelvra::AppMetadata::setShared(savedMetadata);
        kelvra::LogService::shard().flush();
        kelvra::LogService::shard().setLogPath(savedLog);
    }
    platform::foundation::URL savedLog = platform::foundation::URL::fileURL("", false);

    std::shared_ptr<FakeMetadata> installFake() {
        auto fake = std::make_shared<FakeMetadata>();
        kelvra::AppMetadata::setShared(fake);
        return fake;
    }
    // Marks `targetPath` (a path of the target system, "/usr/bin/x") as installed by a package.
    void dpkgOwns(const std::string& package, const std::vector<std::string>& targetPaths) {
        std::string list;
        for (const std::string& path : targetPaths) list += path + "\n";
        writeFile(root / "var/lib/dpkg/info" / (package + ".list"), list);
    }
};

// Waits (pumping the main queue) until `done` holds; true when it did in time.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return platform::dispatch::runMainUntil(done, limit);
}

}  // namespace uninstalltest

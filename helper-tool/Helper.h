#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/clean/ShredFileService.h"
#include "helper-tool/RootPolicy.h"
#include "platform/ipc/HelperProtocol.h"

namespace helper {

using platform::ipc::Dictionary;

struct HelperOptions {
    // A delete answers within `deleteLimit` ticks of `deleteTick` (180 one-second ticks).
    int32_t deleteLimit = 180;
    std::chrono::milliseconds deleteTick = std::chrono::seconds(1);
    // Maintenance operation 1 runs these in order, each only after the one before succeeded;
    // operation 2 runs `cacheFlushCommand` alone.
    std::vector<std::vector<std::string>> dnsFlushCommands;
    std::vector<std::string> cacheFlushCommand;
    // What `uninstall` removes: the service's unit files first, then the tool itself.
    std::vector<std::string> jobFiles;
    std::string toolFile;
    int64_t shredOneBufferLimit = kelvra::ShredFileService::kDefaultOneBufferLimit;
    // Where root may act; the production settings name the extension folders under the root prefix
    // and the tool's own files (the caller adds its configuration).
    RootPolicySettings rootPolicy;
    // Event 4 ends the process at once; tests put something observable here.
    std::function<void()> exitProcess;
    // Called before each path of a delete; lets a test hold the work while the time-out fires.
    std::function<void(const std::string& path)> willRemovePath;

    // The commands of this machine: systemd-resolved's cache flush where present, else nscd's.
    static HelperOptions production();
};

// Serves the helper protocol as root. Every path is judged by the RootPolicy (made afresh for each
// request) and handled through PathGuard; a refused or failed path never stops a request, and every
// path is reported.
class Helper : public platform::ipc::HelperProtocol {
public:
    explicit Helper(HelperOptions options);

    void getHelperVersion(platform::ipc::VersionReply reply, platform::ipc::RequestFailed failed) override;
    void handleEvent(int32_t event, const Dictionary& eventDict, platform::ipc::HandleEventReply reply,
                     platform::ipc::RequestFailed failed) override;
    void uninstall(platform::ipc::UninstallReply reply, platform::ipc::RequestFailed failed) override;

    // `extensionRemoval`: the maintenance delete, which takes extension folder items only.
    void deleteFile(const Dictionary& dict, const platform::ipc::HandleEventReply& reply,
                    bool extensionRemoval = false);
    void shred(const Dictionary& dict, const platform::ipc::HandleEventReply& reply);
    void move(const Dictionary& dict, const platform::ipc::HandleEventReply& reply);
    void maintenance(const Dictionary& dict, const platform::ipc::HandleEventReply& reply,
                     const platform::ipc::RequestFailed& failed);

private:
    HelperOptions options_;
};

}  // namespace helper

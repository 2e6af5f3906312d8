#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/ipc/HelperConnection.h"
#include "platform/ipc/HelperProtocol.h"

namespace kelvra {

using HelperProxy = std::shared_ptr<platform::ipc::HelperProtocol>;

// Texts that installation answers with.
class PrivilegeInstallResult {
public:
    static std::string blessError(int code);
    static constexpr const char* success = "";
    static constexpr const char* authorizationFail = "Create authorization fail!";
    static constexpr const char* getAdmainFail = "Get admain authorization fail!";
};

// The engine's one contact with the privileged helper: decides whether the helper is installed
// and current, installs it through pkexec and the bundle's install script, connects to its socket
// and hands out the proxy. One lock serialises all of it, so two callers never install twice or
// open two connections.
class PrivilegeHelper {
public:
    static constexpr const char* kSystemDomain = "kSMDomainSystemLaunchd";

    static PrivilegeHelper& shard();

    // (proxy, nothing) when the helper can be used, (nothing, text) when not. May block while the
    // administrator prompt is open.
    std::pair<HelperProxy, std::optional<std::string>> getHelperTool(const std::string& machServiceName,
                                                                     const std::string& privilegeType);
    // Installs the helper; "" on success, else the failure's text.
    std::string installPrivilege(const std::string& privilegeType, const std::string& machServiceName);
    // Asks a connected helper to quit; opens no connection.
    void closeHelper();
    // Whether the helper's files are in place and, with "ReInstallHelper", installed by this build.
    bool checkHelper(const std::string& machServiceName) const;

    // The service name every caller uses: the main bundle's identifier followed by "Helper".
    static std::string serviceName();

    // Stand-ins the tests set: where the helper listens, the account it must run as, and what runs
    // the installation (exit status of the install script as pkexec reports it; -1 when pkexec
    // could not be started).
    void setSocketPath(std::string path);
    void setRequiredPeerUid(std::optional<uid_t> uid);
    void setInstaller(std::function<int(const std::string& machServiceName)> installer);
    void setVersionWait(std::chrono::milliseconds wait);
    // Answers getHelperTool in place of installation and socket (a helper object in the test).
    void setProxyOverride(std::function<std::pair<HelperProxy, std::optional<std::string>>()> provider);
    bool hasProxyOverride() const;
    void resetForTesting();

private:
    PrivilegeHelper();
    std::shared_ptr<platform::ipc::HelperConnection> connectLocked(const std::string& machServiceName,
                                                                   std::string& error);
    bool versionMatches(const HelperProxy& proxy) const;
    static std::string hostVersion();
    int runInstaller(const std::string& machServiceName) const;

    // Drops the connection and proxy; they are released by the caller, outside fieldsMutex_, since
    // releasing the last reference waits for the connection's reader thread.
    std::shared_ptr<platform::ipc::HelperConnection> dropConnection();
    HelperProxy currentTool() const;

    // Held across a whole getHelperTool, installPrivilege or closeHelper.
    mutable std::recursive_mutex mutex_;
    // Guards only the two fields: the connection's invalidation handler takes it on the reader
    // thread while getHelperTool may hold mutex_.
    mutable std::mutex fieldsMutex_;
    std::shared_ptr<platform::ipc::HelperConnection> helpConnect_;  // guarded by fieldsMutex_
    HelperProxy helpTool_;                                          // guarded by fieldsMutex_
    std::string socketPath_;                                        // empty: /run/<service>.sock
    std::optional<uid_t> requiredPeerUid_ = uid_t{0};
    std::function<int(const std::string&)> installer_;
    std::chrono::milliseconds versionWait_{5000};
    std::function<std::pair<HelperProxy, std::optional<std::string>>()> proxyOverride_;
};

// The static side of closeHelper().
class ClosePrivilegeTool {
public:
    static void CloseHelper() { PrivilegeHelper::shard().closeHelper(); }
};

}  // namespace kelvra

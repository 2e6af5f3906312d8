/*
 * Runs the engine's single link to the privileged helper process. getHelperTool holds the
 * recursive lock for its whole run and first checks that the helper's socket unit and tool exist
 * (and, when the bundle asks for reinstalling, that this build installed them). When they don't,
 * it installs through pkexec, then connects to the helper's socket and asks its version,
 * reinstalling once on a mismatch. The connection and proxy sit in two fields behind a second,
 * narrower lock that the connection's invalidation handler also takes, so a dropped socket clears
 * them from the reader thread. Each install drops the current connection so the next connect
 * reaches the new helper.
 */
#include "engine/clean/PrivilegeHelper.h"

#include <unistd.h>

#include <filesystem>
#include <future>

#include "KelvraVersion.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/ProcessRunner.h"
#include "platform/foundation/UserDefaults.h"

namespace kelvra {

using platform::foundation::Bundle;
using platform::foundation::KnownLocations;

namespace {

constexpr const char* kNoProxy = "HelperTool as? HelperProtocol";
constexpr int kInstallerNotStarted = -1;

// Both paths go through rootPrefixed, and checkHelper treats the helper as missing unless both
// exist.
std::string toolPath(const std::string& service) {
    return KnownLocations::rootPrefixed("/usr/local/libexec/" + service);
}

std::string jobPath(const std::string& service) {
    return KnownLocations::rootPrefixed("/etc/systemd/system/" + service + ".socket");
}

}  // namespace

// Maps the installer's nonzero exit status to a text; a status without a case, such as 1 or 8,
// gives "bless unknown error:" followed by the number.
std::string PrivilegeInstallResult::blessError(int code) {
    switch (code) {
        case 2:
            return "blessError: kSMErrorInternalFailure";
        case 3:
            return "blessError: kSMErrorInvalidSignature";
        case 4:
            return "blessError: kSMErrorAuthorizationFailure";
        case 5:
            return "blessError: kSMErrorToolNotValid";
        case 6:
            return "blessError: kSMErrorJobNotFound";
        case 7:
            return "blessError: kSMErrorServiceUnavailable";
        case 9:
            return "Privilege Helper is disabled by other process. The command has been copied to your "
                   "pasteboard";
        case 10:
            return "blessError: kSMErrorInvalidPlist";
        default:
            return "bless unknown error:" + std::to_string(code);
    }
}

PrivilegeHelper::PrivilegeHelper() = default;

// Function-local static: built on the first call, one instance for the process, since the
// constructor is private.
PrivilegeHelper& PrivilegeHelper::shard() {
    static PrivilegeHelper instance;
    return instance;
}

std::string PrivilegeHelper::serviceName() {
    const std::string identifier = Bundle::main().bundleIdentifier();
    // An empty identifier yields an empty name, which ShreadService::helper treats as no helper
    // unless a proxy override is set.
    return identifier.empty() ? std::string() : identifier + "Helper";
}

std::string PrivilegeHelper::hostVersion() {
    return Bundle::main().infoString("CFBundleVersion").value_or("1.0.0");
}

void PrivilegeHelper::setSocketPath(std::string path) {
    std::lock_guard lock(mutex_);
    socketPath_ = std::move(path);
}

void PrivilegeHelper::setRequiredPeerUid(std::optional<uid_t> uid) {
    std::lock_guard lock(mutex_);
    requiredPeerUid_ = uid;
}

void PrivilegeHelper::setInstaller(std::function<int(const std::string&)> installer) {
    std::lock_guard lock(mutex_);
    installer_ = std::move(installer);
}

void PrivilegeHelper::setVersionWait(std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    versionWait_ = wait;
}

// Both fields are emptied before invalidate runs, so when the connection's invalidation handler
// compares its connection with helpConnect_ it finds no match and changes nothing.
std::shared_ptr<platform::ipc::HelperConnection> PrivilegeHelper::dropConnection() {
    std::lock_guard fields(fieldsMutex_);
    auto connection = std::move(helpConnect_);
    helpConnect_.reset();
    helpTool_.reset();
    if (connection) {
        connection->invalidate();
    }
    return connection;
}

HelperProxy PrivilegeHelper::currentTool() const {
    std::lock_guard fields(fieldsMutex_);
    return helpTool_;
}

void PrivilegeHelper::setProxyOverride(
    std::function<std::pair<HelperProxy, std::optional<std::string>>()> provider) {
    std::lock_guard lock(mutex_);
    proxyOverride_ = std::move(provider);
}

bool PrivilegeHelper::hasProxyOverride() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(proxyOverride_);
}

void PrivilegeHelper::resetForTesting() {
    std::lock_guard lock(mutex_);
    dropConnection();
    proxyOverride_ = nullptr;
    socketPath_.clear();
    // Restores the values the member initialisers give, so each test starts like a fresh instance.
    requiredPeerUid_ = uid_t{0};
    installer_ = nullptr;
    versionWait_ = std::chrono::milliseconds(5000);
}

bool PrivilegeHelper::checkHelper(const std::string& machServiceName) const {
    // One error_code serves both checks; an error reported by exists counts as the file being
    // absent.
    std::error_code ec;
    if (!std::filesystem::exists(jobPath(machServiceName), ec) ||
        !std::filesystem::exists(toolPath(machServiceName), ec)) {
        return false;
    }
    const Bundle bundle = Bundle::main();  // infoValue points into this handle's Info.plist
    const auto* reinstall = bundle.infoValue("ReInstallHelper");
    // A missing "ReInstallHelper" key or a non-boolean value counts as false, and then the files
    // being present is enough.
    const auto wanted = reinstall != nullptr ? reinstall->boolean() : std::nullopt;
    if (!wanted.value_or(false)) {
        return true;
    }
    // Example: with the key true and "<service>-Install" holding a version other than
    // hostVersion(), the helper is reinstalled even though its files exist.
    const auto installed =
        platform::foundation::UserDefaults::standard().string(machServiceName + "-Install");
    return installed && *installed == hostVersion();
}

int PrivilegeHelper::runInstaller(const std::string& machServiceName) const {
    // A test installer replaces pkexec entirely; its return value is taken as the exit status.
    if (installer_) {
        return installer_(machServiceName);
    }
    const std::string script = Bundle::main().contentsPath() + "/Library/LaunchServices/install-helper.sh";
    std::error_code ec;
    // The running executable's path goes to the script as its second argument; on a read error ec
    // is set and an empty string is passed.
    const std::string application = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const auto result = platform::foundation::ProcessRunner::run("pkexec", {script, application});
    if (!result.launched) {
        return kInstallerNotStarted;
    }
    // A script ended by a signal gives 2, which installPrivilege turns into the blessError(2)
    // text.
    return result.exitedNormally() ? result.exitCode : 2;
}

std::string PrivilegeHelper::installPrivilege(const std::string&, const std::string& machServiceName) {
    // mutex_ is recursive because getHelperTool already holds it when it calls this.
    std::lock_guard lock(mutex_);
    const int status = runInstaller(machServiceName);
    std::string text;
    if (status == kInstallerNotStarted) {
        text = PrivilegeInstallResult::authorizationFail;
    } else if (status == 126 || status == 127) {  // pkexec: the prompt was dismissed or refused
        text = PrivilegeInstallResult::getAdmainFail;
    } else if (status != 0) {
        text = PrivilegeInstallResult::blessError(status);
    } else {
        // Only a successful install records the version, which checkHelper later compares when
        // "ReInstallHelper" is set.
        platform::foundation::UserDefaults::standard().set(machServiceName + "-Install",
                                                           platform::foundation::PropertyList(hostVersion()));
    }
    // Dropped after every attempt, successful or not, so a connection to the replaced helper is
    // never reused.
    dropConnection();
    return text;
}

std::shared_ptr<platform::ipc::HelperConnection> PrivilegeHelper::connectLocked(
    const std::string& machServiceName, std::string& error) {
    {
        std::lock_guard fields(fieldsMutex_);
        // A still-valid connection is reused; otherwise it is dropped, which also clears the
        // proxy, before a fresh connect.
        if (helpConnect_ && helpConnect_->isValid()) {
            return helpConnect_;
        }
    }
    dropConnection();
    const std::string path = socketPath_.empty() ? "/run/" + machServiceName + ".sock" : socketPath_;
    auto connection = platform::ipc::HelperConnection::connect(path, error, requiredPeerUid_);
    if (!connection) {
        return nullptr;
    }
    // A weak capture keeps the handler from holding its own connection alive.
    std::weak_ptr<platform::ipc::HelperConnection> weak = connection;
    connection->setInvalidationHandler([this, weak] {
        std::shared_ptr<platform::ipc::HelperConnection> ended;
        HelperProxy endedTool;
        {
            std::lock_guard fields(fieldsMutex_);
            // owner_before in both directions is false only when weak and helpConnect_ share an
            // owner, so a late handler from an older connection cannot clear a newer one.
            if (!weak.owner_before(helpConnect_) && !helpConnect_.owner_before(weak)) {
                ended = std::move(helpConnect_);
                endedTool = std::move(helpTool_);
                helpConnect_.reset();
                helpTool_.reset();
            }
        }
        // `ended` may hold the last reference; releasing it here, on the reader thread, detaches.
    });
    std::lock_guard fields(fieldsMutex_);
    helpConnect_ = connection;
    return connection;
}

bool PrivilegeHelper::versionMatches(const HelperProxy& proxy) const {
    // The promise is shared with both callbacks, so an answer arriving after the wait has timed
    // out still has somewhere to go.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    proxy->getHelperVersion([answer](const std::string& version) { answer->set_value(version); },
                            [answer](const std::string&) { answer->set_value(std::string()); });
    // A timeout or an error (empty string) counts as a mismatch, which leads getHelperTool to
    // reinstall.
    if (future.wait_for(versionWait_) != std::future_status::ready) {
        return false;
    }
    return future.get() == KELVRA_VERSION_STRING;
}

std::pair<HelperProxy, std::optional<std::string>> PrivilegeHelper::getHelperTool(
    const std::string& machServiceName, const std::string& privilegeType) {
    std::lock_guard lock(mutex_);
    if (proxyOverride_) {
        return proxyOverride_();
    }
    bool installed = false;
    if (!checkHelper(machServiceName)) {
        const std::string text = installPrivilege(privilegeType, machServiceName);
        if (!text.empty()) {
            return {nullptr, text};
        }
        installed = true;
    }
    // A proxy set by an earlier call is handed out without another version check.
    if (auto tool = currentTool()) {
        return {tool, std::nullopt};
    }
    // Trace with files present and an outdated helper: attempt 0 connects, versions differ,
    // installs (dropping the connection), and attempt 1 connects afresh; a second mismatch breaks
    // out. If the install at the top already ran, the first mismatch breaks.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        auto connection = connectLocked(machServiceName, error);
        if (!connection) {
            // The connect error text is not passed on; callers get kNoProxy.
            return {nullptr, std::string(kNoProxy)};
        }
        // A helper left from an older build is replaced once, then connected to afresh.
        if (versionMatches(connection)) {
            std::lock_guard fields(fieldsMutex_);
            helpTool_ = connection;
            return {helpTool_, std::nullopt};
        }
        if (installed || attempt > 0) {
            break;
        }
        const std::string text = installPrivilege(privilegeType, machServiceName);
        if (!text.empty()) {
            return {nullptr, text};
        }
        installed = true;
    }
    // Drops the mismatching connection so the next call does not reuse it.
    dropConnection();
    return {nullptr, std::string(kNoProxy)};
}

void PrivilegeHelper::closeHelper() {
    std::lock_guard lock(mutex_);
    if (auto tool = currentTool()) {
        // Fire-and-forget: both callbacks ignore the outcome, and nothing is sent when no proxy
        // exists yet.
        tool->handleEvent(
            static_cast<int32_t>(platform::ipc::HelperHanldeEventID::CloseHelper),
            platform::ipc::Dictionary::object(), [](bool, int32_t, const platform::ipc::Dictionary&) {},
            [](const std::string&) {});
    }
}

}  // namespace kelvra

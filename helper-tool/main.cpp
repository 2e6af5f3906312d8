/*
 * Entry point of the root helper: it reads the access policy from the configuration, obtains a
 * listening socket either by path or through socket activation, and serves requests until the
 * server stops. The config path, and the socket path when one is given, join the root policy's own
 * files so the helper refuses to act on them.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "helper-tool/Helper.h"
#include "helper-tool/HelperConfig.h"
#include "helper-tool/HelperInfo.h"
#include "helper-tool/HelperServer.h"

namespace {

constexpr int kUsage = 2;

int usage() {
    std::cerr << "usage: com.kelvra.KelvraZadirorHelper [--config PATH] [--socket PATH]\n"
                 "       com.kelvra.KelvraZadirorHelper --version\n";
    return kUsage;
}

// Accepts only a whole non-negative decimal: "12" gives 12, while "", "12x" and "-1" give nothing.
std::optional<long> number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0) {
        return std::nullopt;
    }
    return value;
}

// systemd hands the listening socket over as descriptor 3 when it started us for a connection.
std::optional<int> activatedSocket() {
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    // The PID check ensures the variables were meant for this process and not inherited from a
    // parent; an unparsable count counts as zero.
    if (pid == nullptr || fds == nullptr || number(pid) != static_cast<long>(::getpid()) ||
        number(fds).value_or(0) < 1) {
        return std::nullopt;
    }
    return 3;
}

std::optional<gid_t> primaryGroup(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // Nothing when the user is unknown or the entry does not fit the 4096-byte buffer.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_gid;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << helper::helperVersion() << "\n";
        return 0;
    }
    std::string configPath = helper::HelperConfig::kDefaultPath;
    std::string socketPath;
    helper::ServerOptions serverOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Every option takes a value, so a trailing option without one, or "--version" among other
        // arguments, prints the usage and exits with 2.
        if (i + 1 >= argc) {
            return usage();
        }
        const char* value = argv[++i];
        if (option == "--config") {
            configPath = value;
        } else if (option == "--socket") {
            socketPath = value;
        } else if (option == "--launch-check-ms" && number(value)) {
            serverOptions.launchCheck = std::chrono::milliseconds(*number(value));
        } else if (option == "--slice-ms" && number(value)) {
            serverOptions.slice = std::chrono::milliseconds(*number(value));
        } else {
            return usage();
        }
    }

    std::string error;
    const auto policy = helper::HelperConfig::read(configPath, error);
    if (!policy) {
        helper::logLine("cannot start: " + error);
        return 1;
    }

    platform::ipc::UnixSocket listener;
    if (!socketPath.empty()) {
        // The allowed user's primary group, when found, is passed along with mode 0660.
        listener =
            platform::ipc::UnixSocket::listenAt(socketPath, 0660, primaryGroup(policy->allowedUid), error);
    } else if (const auto fd = activatedSocket()) {
        listener = platform::ipc::UnixSocket(*fd);
    } else {
        error = "no --socket given and not started by socket activation";
    }
    if (!listener.valid()) {
        helper::logLine("cannot start: " + error);
        return 1;
    }

    helper::HelperOptions options = helper::HelperOptions::production();
    options.rootPolicy.ownFiles.push_back(configPath);
    if (!socketPath.empty()) {
        options.rootPolicy.ownFiles.push_back(socketPath);
    }
    helper::Helper helper(std::move(options));
    helper::HelperServer server(std::move(listener), helper, *policy, serverOptions);
    const int status = server.run();
    // Only a socket created here by path is unlinked; an activated one is left alone.
    if (!socketPath.empty()) {
        ::unlink(socketPath.c_str());
    }
    return status;
}

/*
 * Turns the helper's configuration file into a PeerPolicy. read opens the file and checks that it
 * is a regular file owned by root that group and others cannot write. It then loads the file whole
 * and passes the text to parse. parse goes line by line, requires exactly one AllowedUser and
 * collects any number of AllowedExecutable paths. It stops at the first bad line with a message in
 * `error`. Account values go through the local accountId helper, which takes them as a number or
 * looks them up in the password database.
 */
#include "helper-tool/HelperConfig.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

namespace helper {

namespace {

// A value made only of digits is taken as the uid itself, e.g. "501" → 501 with no lookup. "501x"
// is not fully consumed, so it is looked up as an account name instead. Returns nullopt when
// neither works.
std::optional<uid_t> accountId(const std::string& value) {
    uid_t uid = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), uid);
    if (ec == std::errc() && end == value.data() + value.size()) {
        return uid;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwnam_r(value.c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_uid;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PeerPolicy> HelperConfig::parse(const std::string& text, std::string& error) {
    PeerPolicy policy;
    bool haveUser = false;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Only a '#' in the first column starts a comment. No whitespace is trimmed, so
        // "AllowedUser = root" yields the key "AllowedUser " and is refused as an unknown key.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The line is split at the first '=', so the value may itself contain '='.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error = "line " + std::to_string(number) + " is not Key=Value";
            return std::nullopt;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "AllowedUser") {
            const auto uid = accountId(value);
            // haveUser is tested first when the message is chosen, so a second AllowedUser is
            // reported as a duplicate even when its account is unknown.
            if (!uid || haveUser) {
                error = haveUser ? "more than one AllowedUser" : "unknown account " + value;
                return std::nullopt;
            }
            policy.allowedUid = *uid;
            haveUser = true;
        } else if (key == "AllowedExecutable") {
            if (value.empty() || value.front() != '/') {
                error = "AllowedExecutable must be an absolute path";
                return std::nullopt;
            }
            policy.allowedExecutables.push_back(value);
        } else {
            error = "unknown key " + key;
            return std::nullopt;
        }
    }
    if (!haveUser) {
        error = "no AllowedUser";
        return std::nullopt;
    }
    return policy;
}

std::optional<PeerPolicy> HelperConfig::read(const std::string& path, std::string& error) {
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::string text;
    // The checks run on the open descriptor, so they apply to the very file that is read. Masking
    // with 022 tests the group and other write bits, and the size must stay under 1 MiB (1 << 20 =
    // 1048576 bytes).
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
              (info.st_mode & 022) == 0 && info.st_size < (1 << 20);
    if (!ok) {
        error = path + ": must be a regular file owned by root and writable by root alone";
    }
    char buffer[4096];
    ssize_t n = 0;
    while (ok && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    return parse(text, error);
}

}  // namespace helper

/*
 * Decides access to protected user data by stat-ing and fully reading one probe file whose path is
 * fixed at construction. authorizationStatus() probes on every call, and openPreference() opens
 * the help page.
 */
#include "Service/PermissionService.h"

#include "kit/Workspace.h"
#include "platform/foundation/KnownLocations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Reads the whole file, as the probe must; true when the contents (possibly none) came back.
bool readWhole(const std::string& path) {
    // Only whether every read succeeds matters; the bytes are discarded. An empty file reads as
    // true.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        // An interrupted read is retried rather than treated as a failure.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

PermissionService::PermissionService()
    : userHomeFolderPath(platform::foundation::KnownLocations::home() + "/Library/Safari/History.db") {}

PermissionService& PermissionService::default_() {
    static PermissionService instance;
    return instance;
}

std::string PermissionService::description(FDAAuthorizationStatus status) {
    switch (status) {
    case FDAAuthorizationStatus::denied: return "denied";
    case FDAAuthorizationStatus::authorized: return "authorized";
    case FDAAuthorizationStatus::notDetermined: return "notDetermined";
    }
    // Covers values outside the three enumerators, which the switch does not handle.
    return "notDetermined";
}

PermissionService::FDAAuthorizationStatus PermissionService::authorizationStatus() const {
    struct stat status {};
    const bool exists = ::stat(userHomeFolderPath.c_str(), &status) == 0;
    const bool read = readWhole(userHomeFolderPath);
    // The read is attempted even when stat failed; a missing probe file always answers authorized.
    if (!exists) return FDAAuthorizationStatus::authorized;
    return read ? FDAAuthorizationStatus::authorized : FDAAuthorizationStatus::denied;
}

void PermissionService::openPreference() {
    kit::Workspace::shared().openURL(QUrl(QString::fromLatin1(helpPageAddress)));
}

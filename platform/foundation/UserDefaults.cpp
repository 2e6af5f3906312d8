/*
 * Backs each defaults suite with one shared Store that caches the decoded dictionary of its
 * property-list file and the stat signature it was read under. Reads lock the Store's mutex and
 * call refresh, which reloads only when the signature differs, and the typed getters then convert
 * the value found. Writes go through change, which adds an exclusive flock on a separate lock
 * file, refreshes, and edits a copy that it adopts only when writing succeeds.
 */
#include "platform/foundation/UserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

#include "KelvraVersion.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KnownLocations.h"

namespace platform::foundation {

namespace {

// Counts successful writes made in this process, across all suites.
std::atomic<std::uint64_t> changes{0};

// A new device or inode shows a replaced file, while size and the two times show one rewritten in
// place. All missing files compare equal, since every other field stays zero.
struct FileSignature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileSignature& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileSignature signatureOf(const std::string& path) {
    struct stat info {};
    FileSignature signature;
    if (::stat(path.c_str(), &info) != 0) return signature;
    signature.exists = true;
    signature.device = info.st_dev;
    signature.inode = info.st_ino;
    signature.size = info.st_size;
    signature.modified = info.st_mtim;
    signature.changed = info.st_ctim;
    return signature;
}

// Makes parents first by recursing on the text before the last '/', each with mode 0700. EEXIST is
// accepted so that a folder made concurrently between stat and mkdir still counts.
bool makeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const auto slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

struct UserDefaults::Store {
    std::string name;
    std::string folder;
    std::string path;
    std::string lockPath;

    std::mutex mutex;  // guards values and signature
    PropertyList::Dictionary values;
    FileSignature signature;

    // Caller holds `mutex`.
    void refresh() {
        // An unchanged signature keeps the cache, so a read costs one stat. Otherwise the cache is
        // emptied, and a missing file, one that fails to parse, or one whose top level is not a
        // dictionary leaves it empty until the file changes again.
        const FileSignature current = signatureOf(path);
        if (current == signature) return;
        signature = current;
        values.clear();
        if (!current.exists) return;
        if (auto contents = PropertyList::readFile(path)) {
            if (auto* entries = contents->dictionary()) values = std::move(*entries);
        }
    }

    std::optional<PropertyList> read(const std::string& key) {
        std::lock_guard lock(mutex);
        refresh();
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }

    bool change(const std::function<void(PropertyList::Dictionary&)>& edit) {
        // Lock order is mutex then flock: the mutex keeps this process's threads apart, and the
        // flock keeps other processes apart.
        std::lock_guard lock(mutex);
        if (!makeFolders(folder)) return false;
        const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd < 0) return false;
        while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Re-reading under the flock makes the edit start from what is on disk now, so keys
        // another process wrote meanwhile survive.
        refresh();
        // Editing a copy means a failed write leaves values and signature untouched, so the cache
        // never holds what the file lacks.
        PropertyList::Dictionary next = values;
        edit(next);
        const bool written = PropertyList(next).writeFile(path, PropertyList::Format::Xml);
        if (written) {
            values = std::move(next);
            // Recording the new signature stops the next read from reloading this write.
            signature = signatureOf(path);
            ++changes;
        }
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
        return written;
    }
};

std::uint64_t UserDefaults::changeCount() { return changes.load(); }

// Keyed by full path and never shrunk, so all handles for one file share one Store and its mutex.
// The preferences folder is looked up on every call.
UserDefaults UserDefaults::forName(const std::string& name) {
    static std::mutex registryMutex;
    static std::map<std::string, std::shared_ptr<Store>> registry;
    const std::string folder = KnownLocations::preferences();
    const std::string path = folder + "/" + name + ".plist";
    std::lock_guard lock(registryMutex);
    auto& store = registry[path];
    if (!store) {
        store = std::make_shared<Store>();
        store->name = name;
        store->folder = folder;
        store->path = path;
        store->lockPath = folder + "/." + name + ".plist.lock";
    }
    return UserDefaults(store);
}

UserDefaults UserDefaults::standard() {
    std::string identifier = Bundle::main().bundleIdentifier();
    // Falls back to KELVRA_BUNDLE_ID when the main bundle reports no identifier.
    if (identifier.empty()) identifier = KELVRA_BUNDLE_ID;
    return forName(identifier);
}

std::optional<UserDefaults> UserDefaults::suite(const std::string& name) {
    // An embedded '\0' is refused too, because the path would be cut short there when passed as a
    // C string.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name == "NSGlobalDomain") {
        return std::nullopt;
    }
    return forName(name);
}

const std::string& UserDefaults::name() const { return store_->name; }
const std::string& UserDefaults::filePath() const { return store_->path; }

std::optional<PropertyList> UserDefaults::object(const std::string& key) const { return store_->read(key); }

// Tries integer, then boolean, then real: 3.0 gives 3, -2.0 gives -2, and 3.5 gives nothing.
std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    const auto value = store_->read(key);
    if (!value) return std::nullopt;
    if (auto integer = value->integer()) return integer;
    if (auto flag = value->boolean()) return *flag ? 1 : 0;
    if (auto real = value->real()) {
        // 2^63 itself does not fit; every whole double below it does.
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -9223372036854775808.0 &&
            *real < 9223372036854775808.0) {
            return static_cast<std::int64_t>(*real);
        }
    }
    return std::nullopt;
}

// Checks boolean, then integer, then real: integer 1 gives true, real 0.0 gives false, and 2 gives
// nothing.
std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    const auto value = store_->read(key);
    if (!value) return std::nullopt;
    if (auto flag = value->boolean()) return flag;
    if (auto integer = value->integer(); integer && (*integer == 0 || *integer == 1)) return *integer == 1;
    if (auto real = value->real(); real && (*real == 0.0 || *real == 1.0)) return *real == 1.0;
    return std::nullopt;
}

// An integer beyond 2^53 in magnitude is rounded to the nearest double.
std::optional<double> UserDefaults::real(const std::string& key) const {
    const auto value = store_->read(key);
    if (!value) return std::nullopt;
    if (auto real = value->real()) return real;
    if (auto integer = value->integer()) return static_cast<double>(*integer);
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const auto value = store_->read(key);
    if (!value || value->string() == nullptr) return std::nullopt;
    return *value->string();
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(store_->mutex);
    store_->refresh();
    return store_->values;
}

bool UserDefaults::set(const std::string& key, PropertyList value) {
    return store_->change([&](PropertyList::Dictionary& values) { values.insert_or_assign(key, std::move(value)); });
}

// Removing a missing key still rewrites the file and advances changeCount.
bool UserDefaults::remove(const std::string& key) {
    return store_->change([&](PropertyList::Dictionary& values) { values.erase(key); });
}

}  // namespace platform::foundation

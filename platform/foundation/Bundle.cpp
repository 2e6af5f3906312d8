/*
 * Resolves the folder layout and Info.plist of a bundle, and finds the bundle that the running
 * program lies in. Each Bundle holds a shared State built once in the constructor, so path and
 * Info lookups read it without locking. main() works on process-wide state under mainMutex: either
 * a testing override root whose Bundle is cached and read again when its Info.plist's change stamp
 * differs, or a root detected once from /proc/self/exe and kept from then on. mainGeneration is
 * bumped on every override so readers can tell when to look again.
 */
#include "platform/foundation/Bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <string>

namespace platform::foundation {

struct Bundle::State {
    std::string root;
    PropertyList::Dictionary info;
};

namespace {

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "/a/b" gives "/a"; "/a", "a" and "" give "/", which ends the upward walk in
// detectMainBundleRoot.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string executablePath() {
    std::string buffer(PATH_MAX, '\0');
    // readlink writes no terminating NUL and returns the length, so the buffer is cut to `n`; a
    // failed or empty result gives "" and the caller falls back to ".".
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

std::string detectMainBundleRoot() {
    const std::string executable = executablePath();
    if (executable.empty()) return ".";
    // For "/opt/X.app/Contents/MacOS/x" the walk tests ".../MacOS", then "/opt/X.app/Contents",
    // which matches when it holds Info.plist and yields "/opt/X.app"; "/" itself is never tested.
    for (std::string folder = parentOf(executable); folder != "/"; folder = parentOf(folder)) {
        if (lastComponent(folder) == "Contents" && isRegularFile(folder + "/Info.plist")) {
            return parentOf(folder);
        }
    }
    return parentOf(executable);
}

// Identifies one version of a file: it differs once the file is written again.
std::string changeStamp(const std::string& path) {
    struct stat info {};
    // A missing file gives an empty stamp; otherwise inode, size and nanosecond mtime together
    // change when the file is rewritten in place or replaced by a rename.
    if (::stat(path.c_str(), &info) != 0) return {};
    return std::to_string(info.st_ino) + ':' + std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) +
           '.' + std::to_string(info.st_mtim.tv_nsec);
}

std::mutex mainMutex;
std::string overrideRoot;
std::optional<Bundle> overrideMain;  // read from overrideRoot
std::string overrideStamp;           // of its Info.plist when read
std::optional<Bundle> detectedMain;
// Atomic so mainRootGeneration can be read without taking mainMutex.
std::atomic<std::uint64_t> mainGeneration{0};

}  // namespace

Bundle::Bundle(const std::string& root) {
    auto state = std::make_shared<State>();
    // One trailing slash is trimmed ("/x/App.app/" becomes "/x/App.app"), but "/" stays as it is.
    state->root = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
    // A missing, unreadable or non-dictionary Info.plist leaves `info` empty.
    if (auto info = PropertyList::readFile(state->root + "/Contents/Info.plist")) {
        if (auto* entries = info->dictionary()) state->info = std::move(*entries);
    }
    state_ = std::move(state);
}

Bundle Bundle::main() {
    std::lock_guard lock(mainMutex);
    if (!overrideRoot.empty()) {
        // Read once, not at every lookup (style and text lookups ask for it all the time), and again
        // when its Info.plist was written since.
        const std::string stamp = changeStamp(overrideRoot + "/Contents/Info.plist");
        // Read again when nothing is cached yet or the stamp changed, including when the file
        // appeared or vanished.
        if (!overrideMain || stamp != overrideStamp) {
            overrideMain.emplace(overrideRoot);
            overrideStamp = stamp;
        }
        return *overrideMain;
    }
    // Detection runs only once; the result is kept for later calls.
    if (!detectedMain) detectedMain.emplace(detectMainBundleRoot());
    return *detectedMain;
}

void Bundle::setMainBundleRootForTesting(const std::string& root) {
    std::lock_guard lock(mainMutex);
    // Trimmed like the constructor's root; the empty text makes main() go back to detection.
    overrideRoot = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
    overrideMain.reset();
    // Bumped on every call, even when the root is the same as before.
    ++mainGeneration;
}

std::uint64_t Bundle::mainRootGeneration() { return mainGeneration.load(); }

const std::string& Bundle::bundlePath() const { return state_->root; }
std::string Bundle::contentsPath() const { return state_->root + "/Contents"; }
std::string Bundle::resourcesDirectory() const { return contentsPath() + "/Resources"; }
std::string Bundle::frameworksDirectory() const { return contentsPath() + "/Frameworks"; }
std::string Bundle::executableDirectory() const { return contentsPath() + "/MacOS"; }

const PropertyList::Dictionary& Bundle::infoDictionary() const { return state_->info; }

const PropertyList* Bundle::infoValue(const std::string& key) const {
    const auto found = state_->info.find(key);
    return found == state_->info.end() ? nullptr : &found->second;
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
    const PropertyList* value = infoValue(key);
    if (value == nullptr || value->string() == nullptr) return std::nullopt;
    return *value->string();
}

std::string Bundle::bundleIdentifier() const { return infoString("CFBundleIdentifier").value_or(""); }
std::string Bundle::bundleVersion() const { return infoString("CFBundleVersion").value_or(""); }

std::optional<std::string> Bundle::resourcePath(const std::string& name, const std::string& type) const {
    // Names may reach into sub-folders of Resources, never out of it.
    if (name.empty() || name.front() == '/' || ("/" + name + "/").find("/../") != std::string::npos) {
        return std::nullopt;
    }
    const std::string file = type.empty() ? name : name + "." + type;
    // The Resources folder itself is tried first, then Base.lproj, then en.lproj; the first
    // regular file found wins.
    for (const char* folder : {"", "/Base.lproj", "/en.lproj"}) {
        const std::string candidate = resourcesDirectory() + folder + "/" + file;
        if (isRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace platform::foundation

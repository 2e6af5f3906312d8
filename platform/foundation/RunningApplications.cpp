/*
 * Lists the current user's application processes by scanning a /proc-style tree, and starts or
 * stops applications. listFrom visits numeric entries owned by this uid and reads each entry's exe
 * link, removing the kernel's deleted mark. It takes the bundle from the executable path through
 * bundleOf or, failing that, from the APPIMAGE variable in the environ file. open resolves a
 * bundle folder to its executable, spawns it in a new session with its standard streams on
 * /dev/null, and reaps it on a detached thread.
 */
#include "platform/foundation/RunningApplications.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DirectoryEnumerator.h"

// The process environment, passed unchanged to the spawned application.
extern char** environ;

namespace platform::foundation {

namespace {

// Only all-digit names are process directories, so entries such as "self" are skipped.
bool isNumber(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The environ file holds NUL-separated NAME=value entries, and the first APPIMAGE entry wins; 9 is
// the length of "APPIMAGE=". For example, "A=1\0APPIMAGE=/x/T.AppImage\0" gives "/x/T.AppImage".
std::string appImageOf(const std::string& environ) {
    std::string_view rest(environ);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        const std::string_view entry = rest.substr(0, end);
        if (entry.rfind("APPIMAGE=", 0) == 0) return std::string(entry.substr(9));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace

// The search starts at the left, so the first qualifying ".app/" is the outermost bundle.
// "/Apps/Foo.app/Contents/MacOS/Foo" gives "/Apps/Foo.app". A ".app" with nothing before it in its
// component, as in "/x/.app/y", is skipped and the search continues past it.
std::string RunningApplications::bundleOf(const std::string& executable) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = executable.find(".app/", from);
        if (at == std::string::npos) return {};
        const std::size_t slash = executable.rfind('/', at);
        if (slash != std::string::npos && at > slash + 1) return executable.substr(0, at + 4);
        from = at + 5;
    }
}

std::vector<RunningApplications::Application> RunningApplications::list() {
    return listFrom("/proc");
}

std::vector<RunningApplications::Application> RunningApplications::listFrom(const std::string& procRoot) {
    std::vector<Application> applications;
    const uid_t uid = ::getuid();
    DirectoryEnumerator processes(procRoot, EnumerationOptions::DirectChildrenOnly);
    while (const auto* entry = processes.next()) {
        // Ownership comes from the entry's status uid, so other accounts' processes are skipped
        // before any of their files are read.
        if (!isNumber(entry->name) || entry->status.uid != uid) continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(entry->name.c_str(), nullptr, 10));
        char buffer[PATH_MAX];
        // readlink does not add a terminator, and one byte is kept spare. If it fails, as for an
        // unreadable link, the executable is "" and only the environment can still identify the
        // application.
        const ssize_t length = ::readlink((entry->path + "/exe").c_str(), buffer, sizeof buffer - 1);
        std::string executable = length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
        // The kernel marks a program file that was removed (or replaced by a new copy) this way.
        constexpr std::string_view deletedMark = " (deleted)";
        // The strict size check keeps a path consisting of nothing but the mark from becoming
        // empty.
        const bool deleted = executable.size() > deletedMark.size() && executable.ends_with(deletedMark);
        if (deleted) executable.resize(executable.size() - deletedMark.size());
        std::string bundle = bundleOf(executable);
        if (bundle.empty()) {
            std::string environment;
            if (readWholeFile(entry->path + "/environ", environment)) bundle = appImageOf(environment);
        }
        if (!bundle.empty()) applications.push_back({pid, bundle, executable, deleted});
    }
    return applications;
}

bool RunningApplications::terminate(const Application& application) {
    // The pid must be positive because kill with 0 or a negative pid signals a whole process
    // group.
    return application.pid > 0 && ::kill(application.pid, SIGTERM) == 0;
}

bool RunningApplications::open(const std::string& bundlePath) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link is neither a folder nor a regular file and
    // is refused below.
    if (::lstat(bundlePath.c_str(), &info) != 0) return false;
    std::string program = bundlePath;
    if (S_ISDIR(info.st_mode)) {
        const Bundle bundle(bundlePath);
        std::string name = bundle.infoString("CFBundleExecutable").value_or("");
        // If the name is missing or contains a slash, the bundle's own name is used:
        // "/Apps/Foo.app" gives "Foo".
        if (name.empty() || name.find('/') != std::string::npos) {
            std::string file = bundlePath.substr(bundlePath.rfind('/') + 1);
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".app") == 0) file.resize(file.size() - 4);
            name = file;
        }
        program = bundle.executableDirectory() + "/" + name;
    } else if (!S_ISREG(info.st_mode)) {
        return false;
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // POSIX_SPAWN_SETSID starts the child in a session of its own, apart from this process's
    // terminal and process group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string argument = program;
    char* argv[] = {argument.data(), nullptr};
    pid_t pid = 0;
    // argv[0] is the program path, and the child inherits this process's environment; posix_spawn
    // returns an error number instead of setting errno.
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    // The application outlives nothing of ours but must not stay a zombie when it quits first.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace platform::foundation

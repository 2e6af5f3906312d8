/*
 * Starts a child with posix_spawn in its own process group, with standard output and error on
 * pipes, and runs three threads for it. Two threads drain the pipes into the result and the
 * optional handlers; the third waits for the child and records its exit code or signal. interrupt
 * sends SIGINT to the group and starts a fourth thread that escalates to SIGTERM and then SIGKILL
 * after each grace period. mutex_ guards exited_, interrupting_ and the exit fields of the result,
 * and the condition variable wakes the escalator on exit. The destructor kills a child that is
 * still running and joins every thread.
 */
#include "platform/foundation/ProcessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform::foundation {

namespace {

// Reads until end of file, which comes once every copy of the write end is closed, the child's
// included. Each chunk is appended and passed to the handler on this reader thread. A read error
// other than EINTR ends reading early, and fd is closed in every case.
void readAll(int fd, std::string& into, const ProcessRunner::OutputHandler& handler) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        into.append(buffer, static_cast<std::size_t>(n));
        if (handler) handler(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ::close(fd);
}

// Both ends are opened with O_CLOEXEC so that other spawned programs do not inherit them. The dup2
// file action gives the child its own copies without that flag.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void closeAll() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
        read = write = -1;
    }
};

}  // namespace

ProcessRunner::ProcessRunner(std::string executable, std::vector<std::string> arguments, Options options)
    : executable_(std::move(executable)), arguments_(std::move(arguments)), options_(std::move(options)) {}

// Under the lock, the whole group gets SIGKILL, and setting interrupting_ keeps interrupt from
// starting an escalator afterwards. The waiter thread then records the exit and wakes any
// escalator, so the joins below can finish.
ProcessRunner::~ProcessRunner() {
    if (pid_ > 0) {
        {
            std::lock_guard lock(mutex_);
            if (!exited_) signalGroup(SIGKILL);
            interrupting_ = true;
        }
        exitedCondition_.notify_all();
        if (waiter_.joinable()) waiter_.join();
        if (outputReader_.joinable()) outputReader_.join();
        if (errorReader_.joinable()) errorReader_.join();
        if (escalator_.joinable()) escalator_.join();
    }
}

// Entries without '=' are skipped. For a repeated name, emplace keeps the first value.
std::map<std::string, std::string> ProcessRunner::currentEnvironment() {
    std::map<std::string, std::string> values;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) values.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return values;
}

bool ProcessRunner::launch() {
    // A runner launches at most once; a failed launch is not retried.
    if (pid_ > 0 || result_.launchError != 0) return false;
    Pipe output;
    Pipe error;
    if (!output.open() || !error.open()) {
        // errno from pipe2 becomes the launch error, and closeAll closes whichever ends were
        // opened.
        result_.launchError = errno;
        output.closeAll();
        error.closeAll();
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without inheritance the child reads /dev/null, so any read of its input sees end of file
    // instead of the caller's standard input.
    if (!options_.inheritStandardInput) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.write, STDERR_FILENO);
    // The change of folder is a file action, so it applies in the child only and leaves the
    // caller's working folder untouched.
    if (!options_.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options_.workingDirectory.c_str());
    }

    // The child starts with default signal handling and an empty mask whatever the caller set,
    // in a process group of its own so that an interrupt reaches what it starts as well.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Group 0 makes the child the leader of a new group whose id equals its pid, which kill(-pid_)
    // in signalGroup relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    // argv[0] is the executable text as given. The pointers point into executable_ and arguments_,
    // which outlive the spawn.
    argv.push_back(const_cast<char*>(executable_.c_str()));
    for (auto& argument : arguments_) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> environmentTexts;
    std::vector<char*> envp;
    char** environment = environ;
    // A given environment replaces the caller's completely, with entries in the map's sorted
    // order. Without one, the child inherits environ.
    if (options_.environment) {
        for (const auto& [key, value] : *options_.environment) environmentTexts.push_back(key + "=" + value);
        for (auto& text : environmentTexts) envp.push_back(text.data());
        envp.push_back(nullptr);
        environment = envp.data();
    }

    pid_t pid = -1;
    // A name with no slash is searched for in PATH by posix_spawnp; "./tool" or "/bin/ls" is used
    // as a path.
    const bool searchPath = executable_.find('/') == std::string::npos;
    const int status = searchPath
                           ? posix_spawnp(&pid, executable_.c_str(), &actions, &attributes, argv.data(), environment)
                           : posix_spawn(&pid, executable_.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(output.write);
    ::close(error.write);

    // posix_spawn returns an error number instead of setting errno. The parent's write ends are
    // already closed above, so the readers see end of file once the child and its descendants
    // close theirs.
    if (status != 0) {
        result_.launchError = status;
        ::close(output.read);
        ::close(error.read);
        return false;
    }
    pid_ = pid;
    result_.launched = true;
    // The readers take ownership of the read ends and close them themselves. Only these threads
    // write the output strings until waitUntilExit joins them.
    outputReader_ = std::thread(readAll, output.read, std::ref(result_.standardOutput), options_.onStandardOutput);
    errorReader_ = std::thread(readAll, error.read, std::ref(result_.standardError), options_.onStandardError);
    waiter_ = std::thread(&ProcessRunner::waitForChild, this);
    return true;
}

void ProcessRunner::waitForChild() {
    // Wait without reaping first: the pid stays ours until exited_ is set under the lock, so a
    // signal sent under the lock can never reach a process that reused the number.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    int status = 0;
    // The real reap happens under the lock together with setting exited_, so signalGroup never
    // treats a reaped pid as running.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A normal exit fills exitCode; death by a signal fills signal, so SIGKILL gives 9.
    if (WIFEXITED(status)) {
        result_.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result_.signal = WTERMSIG(status);
    }
    exited_ = true;
    exitedCondition_.notify_all();
}

void ProcessRunner::signalGroup(int signal) {
    // The negative pid targets the whole group, which also reaches the child's own children.
    if (pid_ > 0 && !exited_) ::kill(-pid_, signal);
}

void ProcessRunner::interrupt(std::chrono::milliseconds grace) {
    std::lock_guard lock(mutex_);
    // Only the first interrupt of a running child acts; later calls, and calls after exit, return
    // at once.
    if (pid_ <= 0 || exited_ || interrupting_) return;
    interrupting_ = true;
    signalGroup(SIGINT);
    escalator_ = std::thread(&ProcessRunner::escalate, this, grace);
}

// With a 2 s grace, SIGTERM follows after 2 s without exit and SIGKILL 2 s after that. An exit at
// any point ends the thread early. wait_for releases the lock while it waits.
void ProcessRunner::escalate(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    for (int signal : {SIGTERM, SIGKILL}) {
        if (exitedCondition_.wait_for(lock, grace, [this] { return exited_; })) return;
        signalGroup(signal);
    }
}

bool ProcessRunner::isRunning() const {
    std::lock_guard lock(mutex_);
    return pid_ > 0 && !exited_;
}

ProcessResult ProcessRunner::waitUntilExit() {
    // Joining happens once, and later calls just return the stored result. Joining the waiter and
    // both readers first guarantees that the exit status and all output are in result_ before it
    // is copied.
    if (pid_ > 0 && !waited_) {
        waited_ = true;
        waiter_.join();
        outputReader_.join();
        errorReader_.join();
        if (escalator_.joinable()) escalator_.join();
    }
    std::lock_guard lock(mutex_);
    return result_;
}

// After a failed launch pid_ is still 0, so waitUntilExit returns at once with launchError set and
// launched false.
ProcessResult ProcessRunner::run(const std::string& executable, const std::vector<std::string>& arguments,
                                 Options options) {
    ProcessRunner runner(executable, arguments, std::move(options));
    runner.launch();
    return runner.waitUntilExit();
}

}  // namespace platform::foundation

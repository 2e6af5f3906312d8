/*
 * Runs one command given by absolute path through posix_spawn, with stdin from /dev/null, stdout
 * and stderr on two close-on-exec pipes, and only PATH and LANG in the environment. A poll loop
 * drains both pipes together until each reaches end of file or the deadline passes; on time-out
 * the child gets SIGKILL. Once spawned, the child is always waited for, and the Outcome keeps
 * launch failure, exit status and captured output apart.
 */
#include "helper-tool/CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace helper {

namespace {

// Checked before each append, so a stream can pass 1048576 bytes by up to one 4096-byte read
// (1048575 + 4096 = 1052671); reading continues past the cap so the child never blocks on a full
// pipe.
constexpr size_t kOutputCap = 1u << 20;

// Setting -1 makes a later call skip descriptors already closed, so the cleanup paths can call
// this on any pair.
void closeBoth(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) {
            ::close(fds[i]);
            fds[i] = -1;
        }
    }
}

}  // namespace

CommandRunner::Outcome CommandRunner::run(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds limit) {
    Outcome outcome;
    // posix_spawn does not search PATH, so only an absolute program path can be launched.
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/') {
        outcome.launchError = "command is not an absolute path";
        return outcome;
    }
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // When the first pipe2 fails, err is still {-1, -1} and closeBoth skips it.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        outcome.launchError = std::strerror(errno);
        closeBoth(out);
        closeBoth(err);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char lang[] = "LANG=C";
    char* environment[] = {path, lang, nullptr};

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are closed before reading; while it held them, the read ends could
    // never reach end of file.
    out[1] = err[1] = -1;
    if (rc != 0) {
        outcome.launchError = std::strerror(rc);
        closeBoth(out);
        closeBoth(err);
        return outcome;
    }
    outcome.launched = true;

    // The deadline is fixed once and the remaining time recomputed each pass, so EINTR retries
    // never extend it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.output, &outcome.errorOutput};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // ready 0 is the time-out; any other poll failure also ends reading but does not count as
        // one.
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe reports POLLHUP, is read, returns 0 and is retired; fd -1 makes poll
            // ignore it.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                if (sinks[i]->size() < kOutputCap) {
                    sinks[i]->append(buffer, static_cast<size_t>(n));
                }
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (timedOut) {
        ::kill(pid, SIGKILL);
    }
    closeBoth(out);
    closeBoth(err);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A killed child is never reported as exited, even if it ended just before the kill.
    if (!timedOut && WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exitStatus = WEXITSTATUS(status);
    }
    return outcome;
}

}  // namespace helper

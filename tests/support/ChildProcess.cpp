/*
 * Starts a program with posix_spawn, sending its output and error into one pipe, and hands the
 * read end to collectChild. collectChild drains the pipe and then reaps the process into a
 * ChildResult.
 */
#include "ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

ChildResult runChild(const std::vector<std::string>& argv) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both stdout and stderr go to the pipe's write end, and the child closes the read end it
    // inherits.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The pointers borrow argv's strings, which outlive the spawn call.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    // args[0] is both the program path and argv[0]. posix_spawn does not search PATH, so it must
    // be a path.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before collectChild, or the read would never see end
    // of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    return collectChild(fds[0], pid);
}

// exitCode stays -1 and signal stays 0 unless the wait status says otherwise.
ChildResult collectChild(int readFd, pid_t pid) {
    ChildResult result;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(readFd, buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(readFd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit sets only exitCode, and death by a signal sets only signal.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace testsupport

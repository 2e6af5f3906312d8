/*
 * Runs a callback in a forked child, dropped to the nobody account when the process is root, and
 * returns the callback's text through a pipe. The parent reads the pipe to its end, then reaps the
 * child, and only a zero exit counts as success.
 */
#include "AsNobody.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

namespace {

// Looks the account up once, on the first call. The static also keeps a null result.
const struct passwd* nobody() {
    static const struct passwd* entry = getpwnam("nobody");
    return entry;
}

}  // namespace

// Without a nobody entry both ids fall back to 65534.
unsigned nobodyUid() { return nobody() != nullptr ? nobody()->pw_uid : 65534; }
unsigned nobodyGid() { return nobody() != nullptr ? nobody()->pw_gid : 65534; }

bool canChangeOwners() { return geteuid() == 0; }

std::optional<std::string> runAsNobody(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    // Flushes stdio so that text buffered before the fork is not written a second time by the
    // child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0) {
            const gid_t group = nobodyGid();
            // The order is groups, then group id, then user id, because once setuid gives up root
            // the others can no longer be changed. Exit code 3 marks a failed drop.
            if (setgroups(1, &group) != 0 || setgid(nobodyGid()) != 0 || setuid(nobodyUid()) != 0) _exit(3);
        }
        const std::string text = body();
        size_t written = 0;
        // write may take only part of the text, so it loops. Exit code 4 marks a failed write.
        while (written < text.size()) {
            const ssize_t n = write(fds[1], text.data() + written, text.size() - written);
            if (n <= 0) _exit(4);
            written += static_cast<size_t>(n);
        }
        _exit(0);
    }
    // Closing the write end lets read see end of file once the child exits.
    close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Reading everything before waitpid keeps a child with more than a pipe's worth of text from
    // blocking forever.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

}  // namespace testsupport

/*
 * Forks a child that may switch to a given account, runs a callback under an alarm and writes the
 * callback's text into a pipe. collectChild then drains the pipe and reaps the child. runAsUser
 * always switches accounts, while runAsNobody switches only when the process is root.
 */
#include "AsUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <utility>

namespace testsupport {

namespace {

using Account = std::pair<uid_t, gid_t>;

// Returns a default ChildResult, with exit code -1, when the pipe or the fork fails.
ChildResult runInChild(const std::optional<Account>& account, const std::function<std::string()>& body,
                       unsigned limitSeconds) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        return result;
    }
    // Buffered output of the test process must not be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        // SIGALRM's default action ends the child after limitSeconds, and this shows up as the
        // result's signal. A limit of 0 sets no limit, because alarm(0) cancels any alarm. The
        // alarm survives the account change.
        alarm(limitSeconds);
        // Supplementary groups are cleared before setgid, and setuid comes last because after it
        // the other calls would be refused. Exit code 125 marks a failed switch and 124 a failed
        // write.
        if (account && (setgroups(0, nullptr) != 0 || setgid(account->second) != 0 || setuid(account->first) != 0)) {
            _exit(125);
        }
        const std::string text = body();
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) {
                _exit(124);
            }
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    // The parent drops its write end so the drain ends once the child's copy closes.
    close(fds[1]);
    return collectChild(fds[0], pid);
}

}  // namespace

ChildResult runAsUser(uid_t uid, gid_t gid, const std::function<std::string()>& body, unsigned limitSeconds) {
    return runInChild(Account{uid, gid}, body, limitSeconds);
}

ChildResult runAsNobody(const std::function<std::string()>& body, unsigned limitSeconds) {
    return runInChild(canChangeOwners() ? std::optional<Account>(Account{kNobodyUid, kNobodyGid}) : std::nullopt,
                      body, limitSeconds);
}

}  // namespace testsupport

#include "AsUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ChildResult runAsUser(uid_t uid, gid_t gid, const std::function<std::string()>& body, unsigned limitSeconds) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        alarm(limitSeconds);
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(125);
        }
        const std::string text = body();
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    return collectChild(fds[0], pid);
}

}  // namespace testsupport

#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "ChildProcess.h"

namespace testsupport {

inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// Whether the tests run as root (as CI does), so they can make files of another account and drop to it.
inline bool canChangeOwners() { return ::geteuid() == 0; }

// Forks, drops the child to `uid`/`gid` (no supplementary groups), runs `body` there and hands back
// the text it returned (as the result's output). The child ends with _exit, so nothing of the test process
// runs twice; it is killed after `limitSeconds` so a hang fails the test instead of stalling it. Needs root.
ChildResult runAsUser(uid_t uid, gid_t gid, const std::function<std::string()>& body,
                      unsigned limitSeconds = 30);

// runAsUser for the account "nobody" when the tests run as root. Otherwise the child keeps the current
// account, so what it may do is left to the permissions the test set up.
ChildResult runAsNobody(const std::function<std::string()>& body, unsigned limitSeconds = 30);

}  // namespace testsupport

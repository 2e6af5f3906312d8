#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
    int exitCode = -1;   // -1 when the child did not exit normally
    std::string output;  // standard output and standard error together
    int signal = 0;      // the signal that ended the child; 0 when it exited
};

// Runs a program with an argument vector (no shell) and waits for it.
ChildResult runChild(const std::vector<std::string>& argv);
// Reads `readFd` to its end (then closes it) and waits for `pid`.
ChildResult collectChild(int readFd, pid_t pid);

}  // namespace testsupport

#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace helper {

// Runs a maintenance command as the helper: argument vector through posix_spawn (never a shell),
// a fixed minimal environment, both outputs read together so neither pipe can stall the other.
class CommandRunner {
public:
    struct Outcome {
        bool launched = false;
        bool exited = false;  // ended by exit, not by a signal or the time limit
        int exitStatus = -1;
        std::string output;
        std::string errorOutput;
        std::string launchError;

        // Spawned, exited 0 and wrote nothing to either output.
        bool silentSuccess() const {
            return launched && exited && exitStatus == 0 && output.empty() && errorOutput.empty();
        }
    };

    static Outcome run(const std::vector<std::string>& argv,
                       std::chrono::milliseconds limit = std::chrono::seconds(60));
};

}  // namespace helper

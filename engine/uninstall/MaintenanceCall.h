#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ipc/HelperProtocol.h"

namespace kelvra {

// One maintenance request to the privileged helper (event Maintenance) that answers exactly once:
// the helper's reply, or why none came. A reply that arrives after the time limit is dropped.
class MaintenanceCall {
public:
    enum class Outcome {
        Replied,   // success, code and results are the helper's
        NoHelper,  // the helper could not be installed or reached; nothing was sent
        Lost,      // the connection ended or the helper ignored the request
        TimedOut,  // nothing came within the limit
    };
    struct Answer {
        Outcome outcome = Outcome::NoHelper;
        bool success = false;
        std::int32_t code = 0;
        platform::ipc::Dictionary results = platform::ipc::Dictionary::object();
        std::string reason;  // for every outcome but Replied
    };
    using Handler = std::function<void(const Answer& answer)>;

    // Longer than the helper's own 180 s limit on deletions, so the helper's answer comes first.
    static constexpr std::chrono::milliseconds kDefaultLimit{200000};

    // Sends `eventDict`; `handler` runs once: on the calling thread before this returns when there is
    // no helper, else on the connection's reader thread or, after the limit, on a global queue.
    static void send(const platform::ipc::Dictionary& eventDict, Handler handler);
    static void send(const platform::ipc::Dictionary& eventDict, Handler handler, std::chrono::milliseconds limit);

    // The limit the one-argument send uses; tests shorten it.
    static std::chrono::milliseconds answerLimit();
    static void setAnswerLimit(std::chrono::milliseconds limit);
};

}  // namespace kelvra

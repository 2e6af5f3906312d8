#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace helper {

// Puts a time limit on work that runs on the caller's thread and answers its client itself.
// Ticks come every `tick`, the first at once; on the tick that brings the count to the limit the
// guard answers in the work's place with (false, "Over Time") and raises the stop flag. The work
// and the time-out race for one flag, so exactly one of them answers.
class TimeDown {
public:
    // Handed to the work: it checks `raised()` at its safe points and answers only when
    // `claimAnswer()` returns true.
    class Flag {
    public:
        bool raised() const { return stop_.load() != 0; }
        bool claimAnswer() {
            int expected = 0;
            return stop_.compare_exchange_strong(expected, 1);
        }

    private:
        std::atomic<int> stop_{0};
    };

    explicit TimeDown(std::chrono::milliseconds tick = std::chrono::seconds(1)) : tick_(tick) {}

    // Returns when the work returns (and the ticker has stopped). `errorReply` runs on the ticker's
    // own thread; anything it shares with the work must be guarded by the caller.
    void run(int32_t limit, const std::function<void(Flag&)>& runFunc,
             const std::function<void(bool, const std::string&)>& errorReply);

private:
    std::chrono::milliseconds tick_;
};

}  // namespace helper

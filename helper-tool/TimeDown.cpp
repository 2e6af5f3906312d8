/*
 * Runs the work on the caller's thread while a second thread counts ticks and answers "Over Time"
 * once the limit is reached, unless the work has claimed the answer first.
 */
#include "helper-tool/TimeDown.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace helper {

void TimeDown::run(int32_t limit, const std::function<void(Flag&)>& runFunc,
                   const std::function<void(bool, const std::string&)>& errorReply) {
    Flag flag;
    std::mutex mutex;
    std::condition_variable wake;
    bool workReturned = false;  // guarded by mutex

    std::thread ticker([&] {
        int32_t ticks = 0;
        std::unique_lock lock(mutex);
        while (!workReturned) {
            ++ticks;
            if (flag.raised()) {
                return;
            }
            if (ticks >= limit) {
                if (flag.claimAnswer()) {
                    lock.unlock();
                    errorReply(false, "Over Time");
                }
                return;
            }
            // Example: with limit 3 and a 1 s tick, the answer comes at about 2 s; the wait ends
            // early when the work returns.
            wake.wait_for(lock, tick_, [&] { return workReturned; });
        }
    });

    runFunc(flag);
    // Claims the answer after the work returns, so a late tick can no longer reply.
    flag.claimAnswer();
    {
        std::lock_guard lock(mutex);
        workReturned = true;
    }
    wake.notify_all();
    ticker.join();
}

}  // namespace helper

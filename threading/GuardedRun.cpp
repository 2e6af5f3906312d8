/*
 * Builds the queued closures for guarded runs. For the retrying form, it chains fresh submissions
 * through one shared state until the run succeeds or the attempt limit is spent.
 */
#include "threading/GuardedRun.h"

#include <cstdio>

#include "platform/dispatch/Dispatch.h"

namespace threadloom {

using THREADRUNERROR = JThreadSatefy::THREADRUNERROR;

std::function<void()> GuardedRun::job(Kind kind, std::shared_ptr<JThreadSatefy> safety, bool canLock, Block block,
                                      ResultCallback outcome) {
    return [kind, safety = std::move(safety), canLock, block = std::move(block), outcome = std::move(outcome)] {
        // The starting value is what a service without a usable mutex reports; the block then
        // never runs.
        THREADRUNERROR result = THREADRUNERROR::CANNOTLOCK;
        if (canLock) {
            if (kind == Kind::Wait) {
                result = safety->threadRun(block);
            } else {
                // For Try, SUCCESS stands unless the failure callback overwrites it, and that
                // callback is called only when the block did not run.
                result = THREADRUNERROR::SUCCESS;
                safety->threadTryRun(block, [&result](THREADRUNERROR error) { result = error; });
            }
        }
        // Called after threadRun or threadTryRun has returned, by which point the mutex is
        // unlocked.
        if (outcome) outcome(result);
    };
}

namespace {

struct RetryState {
    GuardedRun::Kind kind;
    std::shared_ptr<JThreadSatefy> safety;
    bool canLock;
    GuardedRun::Submit submit;
    GuardedRun::Block block;
    GuardedRun::ResultCallback finished;
    RetryPolicy policy;
    std::string label;
    int attempts = 0;
};

void attempt(const std::shared_ptr<RetryState>& state) {
    // Counted before submission, so the first failure sees attempts equal to 1.
    ++state->attempts;
    state->submit(GuardedRun::job(state->kind, state->safety, state->canLock, state->block,
                                  [state](THREADRUNERROR result) {
                                      if (result != THREADRUNERROR::SUCCESS &&
                                          state->attempts < state->policy.maxAttempts) {
                                          // The pause is waited out on the global queue's timer,
                                          // not inside the service's queue. With maxAttempts 3,
                                          // failures at attempts 1 and 2 resubmit, and a failure
                                          // at attempt 3 is logged and reported.
                                          platform::dispatch::after(state->policy.pause,
                                                                    platform::dispatch::globalQueue(),
                                                                    [state] { attempt(state); });
                                          return;
                                      }
                                      if (result != THREADRUNERROR::SUCCESS)
                                          std::fprintf(stderr, "%s: guarded run dropped after %d attempts (%d)\n",
                                                       state->label.c_str(), state->attempts,
                                                       static_cast<int>(result));
                                      // Moved out so finished runs once and its captures are
                                      // released with it.
                                      auto finished = std::move(state->finished);
                                      if (finished) finished(result);
                                  }));
}

}  // namespace

void GuardedRun::retrying(Kind kind, std::shared_ptr<JThreadSatefy> safety, bool canLock, Submit submit, Block block,
                          ResultCallback finished, RetryPolicy policy, std::string label) {
    // A zero or negative count still allows the one submission every call makes.
    if (policy.maxAttempts < 1) policy.maxAttempts = 1;
    attempt(std::make_shared<RetryState>(RetryState{kind, std::move(safety), canLock, std::move(submit),
                                                    std::move(block), std::move(finished), policy,
                                                    std::move(label)}));
}

}  // namespace threadloom

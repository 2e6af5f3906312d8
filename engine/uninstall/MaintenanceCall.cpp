/*
 * Sends one maintenance event to the privileged helper and turns each way it can end into a single
 * call of the caller's handler: a reply, a lost connection, or the time limit passing. A shared
 * Once record holds the handler and the proxy. The timer callback and both proxy callbacks each
 * keep a copy of it, and whichever reaches it first wins. The limit is process-wide and is read at
 * each one-argument send.
 */
#include "engine/uninstall/MaintenanceCall.h"

#include <atomic>
#include <memory>

#include "engine/clean/PrivilegeHelper.h"
#include "platform/dispatch/Dispatch.h"

namespace kelvra {

namespace {

std::atomic<std::int64_t> limitMilliseconds{MaintenanceCall::kDefaultLimit.count()};

}  // namespace

std::chrono::milliseconds MaintenanceCall::answerLimit() { return std::chrono::milliseconds(limitMilliseconds.load()); }

void MaintenanceCall::setAnswerLimit(std::chrono::milliseconds limit) { limitMilliseconds = limit.count(); }

void MaintenanceCall::send(const platform::ipc::Dictionary& eventDict, Handler handler) {
    send(eventDict, std::move(handler), answerLimit());
}

void MaintenanceCall::send(const platform::ipc::Dictionary& eventDict, Handler handler,
                           std::chrono::milliseconds limit) {
    auto [proxy, error] = PrivilegeHelper::shard().getHelperTool(PrivilegeHelper::serviceName(),
                                                                 PrivilegeHelper::kSystemDomain);
    // With no proxy, the handler runs at once with the default NoHelper outcome and the proxy's
    // error text, or an empty reason when there is none.
    if (!proxy) {
        Answer answer;
        answer.reason = error.value_or("");
        handler(answer);
        return;
    }
    struct Once {
        std::atomic<bool> answered{false};
        Handler handler;
        // The connection lives until the request is answered or abandoned: a proxy made only for
        // this call would otherwise close it, and fail the request, as soon as this returns.
        HelperProxy proxy;
        void answer(const Answer& value) {
            // exchange returns the previous flag, so only the first of the timer, reply and loss
            // paths calls the handler; the later ones are dropped.
            if (!answered.exchange(true)) handler(value);
        }
    };
    auto once = std::make_shared<Once>();
    once->handler = std::move(handler);
    once->proxy = proxy;
    // The timer is never cancelled. After a reply it still fires and finds the flag set, and its
    // copy of once keeps the record and proxy alive until then.
    platform::dispatch::after(limit, platform::dispatch::globalQueue(), [once] {
        Answer answer;
        answer.outcome = Outcome::TimedOut;
        answer.reason = "The helper did not answer in time";
        once->answer(answer);
    });
    proxy->handleEvent(
        static_cast<std::int32_t>(platform::ipc::HelperHanldeEventID::Maintenance), eventDict,
        [once](bool success, std::int32_t code, const platform::ipc::Dictionary& results) {
            Answer answer;
            answer.outcome = Outcome::Replied;
            answer.success = success;
            answer.code = code;
            answer.results = results;
            once->answer(answer);
        },
        [once](const std::string& reason) {
            Answer answer;
            answer.outcome = Outcome::Lost;
            answer.reason = reason;
            once->answer(answer);
        });
}

}  // namespace kelvra

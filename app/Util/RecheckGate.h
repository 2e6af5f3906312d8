#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// When a table read from the bundle's files is looked for again: once `kInterval` has passed since
// it was last looked at, or at once when the main bundle is pointed elsewhere or this process stores
// a setting. One redraw makes many lookups; each search costs file system calls. The owner calls it
// under its own lock.
class RecheckGate {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kInterval{500};

    struct Moment {
        std::uint64_t bundleGeneration = 0;
        std::uint64_t settingsChanges = 0;
        std::chrono::steady_clock::time_point at;
    };

    // Taken before a search, so a change made during it is seen at the next lookup.
    Moment now() const {
        return {platform::foundation::Bundle::mainRootGeneration(), platform::foundation::UserDefaults::changeCount(),
                clock_ ? clock_() : std::chrono::steady_clock::now()};
    }
    // Whether what was found at the last `looked` still stands at `moment`.
    bool holds(const Moment& moment) const {
        return looked_ && looked_->bundleGeneration == moment.bundleGeneration &&
               looked_->settingsChanges == moment.settingsChanges && moment.at - looked_->at < kInterval;
    }
    void looked(const Moment& moment) { looked_ = moment; }

    // Tests move the clock instead of waiting out the interval; an empty clock restores the real one.
    void setClock(Clock clock) {
        clock_ = std::move(clock);
        looked_.reset();
    }

private:
    std::optional<Moment> looked_;
    Clock clock_;
};

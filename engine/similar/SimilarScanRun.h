#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/FeatureInformation.h"

namespace kelvra {

class SimilarScanRun;
using SimilarScanRunPtr = std::shared_ptr<SimilarScanRun>;

// One run of a similar-image scan of a feature: its generation in the feature's scan state, its
// once-only completion and the seed of its probes. A later start of the same feature supersedes
// the run: it then counts as suspended, never touches the state and never calls `done`.
class SimilarScanRun {
public:
    using DoneCallback = std::function<void(const FeatureInformationPtr& featureInfo, std::int64_t total)>;

    // The gate and the start as one step (state start, new generation); nothing while a run of
    // the feature is going. Without a seed the probes are seeded from std::random_device.
    static SimilarScanRunPtr start(const FeatureInformationPtr& featureInfo,
                                   std::optional<std::uint64_t> seed = {});

    SimilarScanRun(FeatureInformationPtr featureInfo, std::uint64_t generation,
                   std::optional<std::uint64_t> seed);

    const FeatureInformationPtr& featureInfo() const { return featureInfo_; }
    std::int64_t finderID() const { return featureInfo_->finderID; }
    std::uint64_t generation() const { return generation_; }
    std::uint64_t seed() const { return seed_; }

    bool isLatest() const;
    // `done` has come (through finish or callDone).
    bool isFinished() const { return finished_.load(); }
    // Superseded, or the feature's state is suspend.
    bool isSuspended() const;

    // Ends the run: state end and `done(featureInfo, total)`, only for the latest run and only the
    // first time. Tells whether `done` was called.
    bool finish(const DoneCallback& done, std::int64_t total);
    // `done(featureInfo, total)` for the latest run, the first time, leaving the state alone.
    bool callDone(const DoneCallback& done, std::int64_t total);

private:
    const FeatureInformationPtr featureInfo_;
    const std::uint64_t generation_;
    const std::uint64_t seed_;
    std::atomic<bool> finished_{false};
};

}  // namespace kelvra

/*
 * Implements the run's lifecycle on top of SuperScanService. start asks the service for a new
 * generation of the feature and builds a run only when one is granted. isLatest and isSuspended
 * ask the service about that generation on every call. finish ends the service state first and
 * then takes the same once-only path that callDone uses.
 */
#include "engine/similar/SimilarScanRun.h"

#include <random>

#include "engine/core/SuperScanService.h"

namespace kelvra {

namespace {

std::uint64_t freshSeed() {
    std::random_device device;
    // Two draws go into one 64-bit seed: the first is shifted into the high half, and the second
    // is xored into the low half.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

SimilarScanRunPtr SimilarScanRun::start(const FeatureInformationPtr& featureInfo,
                                        std::optional<std::uint64_t> seed) {
    auto generation = SuperScanService::startRun(featureInfo->finderID);
    if (!generation) return nullptr;
    return std::make_shared<SimilarScanRun>(featureInfo, *generation, seed);
}

SimilarScanRun::SimilarScanRun(FeatureInformationPtr featureInfo, std::uint64_t generation,
                               std::optional<std::uint64_t> seed)
    : featureInfo_(std::move(featureInfo)), generation_(generation), seed_(seed ? *seed : freshSeed()) {}

bool SimilarScanRun::isLatest() const {
    return SuperScanService::isLatest(finderID(), generation_);
}

bool SimilarScanRun::isSuspended() const {
    return !isLatest() || SuperScanService::isSuspended(finderID());
}

bool SimilarScanRun::finish(const DoneCallback& done, std::int64_t total) {
    // When the service does not end the state for this generation, done is not called and the
    // finished flag stays unset.
    if (!SuperScanService::finishScan(finderID(), generation_)) return false;
    return callDone(done, total);
}

bool SimilarScanRun::callDone(const DoneCallback& done, std::int64_t total) {
    // exchange(true) tests and sets in one step, so of two racing calls only one sees false and
    // calls done. A superseded run returns before the flag is touched.
    if (!isLatest() || finished_.exchange(true)) return false;
    if (done) done(featureInfo_, total);
    return true;
}

}  // namespace kelvra

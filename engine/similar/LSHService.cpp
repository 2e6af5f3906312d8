/*
 * Finds near-duplicate fingerprints with banded locality-sensitive hashing, in two phases.
 * generaTable cuts every fingerprint into equal bands and enumerates each picture's ordered band
 * combinations as jobs on the global queue. It then merges the resulting table-and-key to position
 * entries into tableDicts_ on the serial queue, counting merges until every picture is in. search
 * probes each picture with a random choice of bands, looks the concatenated key up in every table,
 * checks the candidates by Gray-Hamming distance and merges groups into result_ the same way.
 * search reads tableDicts_ off the serial queue, so it must start only after the build's
 * allFinish.
 */
#include "engine/similar/LSHService.h"

#include <algorithm>
#include <random>

#include "engine/similar/BKTreeService.h"
#include "engine/similar/SimilarScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

namespace {

// The band indexes drawn for one probe: distinct, uniform over the first six bands.
std::vector<std::size_t> drawBands(std::mt19937_64& generator, int count, std::size_t bandCount) {
    // Only the first six bands are ever drawn, and fewer when the picture has fewer bands. The
    // loop also stops at range, so asking for more bands than exist still ends.
    const std::size_t range = std::min<std::size_t>(6, bandCount);
    std::uniform_int_distribution<std::size_t> pick(0, range - 1);
    std::vector<std::size_t> drawn;
    while (drawn.size() < static_cast<std::size_t>(count) && drawn.size() < range) {
        const std::size_t band = pick(generator);
        // Repeated draws are thrown away, so the result keeps draw order; for example, count 3
        // might give bands 4, 1, 3.
        if (std::find(drawn.begin(), drawn.end(), band) == drawn.end()) drawn.push_back(band);
    }
    return drawn;
}

}  // namespace

LSHService::LSHService(SimilarScanRunPtr run) : run_(std::move(run)) {}

void LSHService::generaTable(const std::shared_ptr<threadloom::SerialGCDService>& serialQueue,
                             std::vector<SimilarNodePtr> similarNodes, int cutLength, int threshold,
                             std::function<void()> allFinish) {
    tableDicts_.clear();
    if (similarNodes.empty()) {
        if (allFinish) allFinish();
        return;
    }
    // The band count comes from the first fingerprint and every picture is cut that many times: 64
    // positions with cutLength 16 give four bands.
    const std::size_t bands = similarNodes.front()->fingerprint.size() / static_cast<std::size_t>(cutLength);
    for (const auto& node : similarNodes) {
        node->cutArray.clear();
        for (std::size_t band = 0; band < bands; ++band) {
            const auto from = node->fingerprint.begin() + static_cast<std::ptrdiff_t>(band * cutLength);
            node->cutArray.emplace_back(from, from + cutLength);
        }
    }
    // Each merge increments this counter, and the merge that brings it to total calls allFinish.
    buildCount_ = 0;
    const std::size_t total = similarNodes.size();
    // The callback is shared so that every job can carry it while only the last merge calls it.
    auto finish = std::make_shared<std::function<void()>>(std::move(allFinish));
    for (std::size_t position = 0; position < total; ++position) {
        platform::dispatch::globalQueue()->async([self = shared_from_this(), serialQueue,
                                                  node = similarNodes[position], position, threshold, total,
                                                  finish] {
            std::vector<std::pair<int, std::int64_t>> entries;
            // With threshold 2 and four bands this gives 4·3 = 12 ordered pairs, and table t holds
            // the t-th pair. A stopped run yields none, so the picture adds no entries but still
            // counts toward total.
            const auto combinations = self->traverseInfo(threshold, 0, node->cutArray);
            entries.reserve(combinations.size());
            for (std::size_t table = 0; table < combinations.size(); ++table)
                entries.emplace_back(static_cast<int>(table), arrayBinary2Dec(combinations[table]));
            SimilarScanService::guardedMerge(serialQueue,
                                             [self, entries = std::move(entries), position, total, finish] {
                                                 ++self->buildCount_;
                                                 for (const auto& [table, key] : entries)
                                                     self->tableDicts_[table][key].push_back(position);
                                                 if (self->buildCount_ == total && *finish) (*finish)();
                                             });
        });
    }
}

std::vector<std::vector<int>> LSHService::traverseInfo(
    int traverseValue, int traverseCount, const std::vector<std::vector<int>>& fingerprintArray) const {
    std::vector<std::vector<int>> combinations;
    if (run_ && run_->isSuspended()) return combinations;
    // Base case: each remaining band fills the last slot by itself. With traverseValue 1 or less,
    // every band comes back alone.
    if (traverseCount >= traverseValue - 1) {
        for (const auto& band : fingerprintArray) combinations.push_back(band);
        return combinations;
    }
    // Each band in turn takes the first slot and is prefixed to every combination of the rest. For
    // bands A, B, C and traverseValue 2 this gives AB, AC, BA, BC, CA, CB.
    for (std::size_t i = 0; i < fingerprintArray.size(); ++i) {
        std::vector<std::vector<int>> rest;
        rest.reserve(fingerprintArray.size() - 1);
        for (std::size_t k = 0; k < fingerprintArray.size(); ++k)
            if (k != i) rest.push_back(fingerprintArray[k]);
        for (auto& tail : traverseInfo(traverseValue, traverseCount + 1, rest)) {
            std::vector<int> combination = fingerprintArray[i];
            combination.insert(combination.end(), tail.begin(), tail.end());
            combinations.push_back(std::move(combination));
        }
    }
    return combinations;
}

void LSHService::search(std::vector<SimilarNodePtr> similarNodes, int cutLength, int tableThrethod,
                        int threthold, const std::shared_ptr<threadloom::SerialGCDService>& serialQueue,
                        std::function<void(const SearchResult&)> finish) {
    // Nothing to probe: finish runs on this thread with an empty result, and no job is queued.
    if ((run_ && run_->isSuspended()) || similarNodes.empty() || cutLength <= 0) {
        if (finish) finish({});
        return;
    }
    const std::size_t batchSize = static_cast<std::size_t>(cutLength);
    // Here cutLength is the batch size. Ceiling division turns 10 pictures with cutLength 4 into
    // three batches of 4, 4 and 2.
    const std::size_t batches = (similarNodes.size() + batchSize - 1) / batchSize;
    searchCount_ = 0;
    result_.clear();
    auto nodes = std::make_shared<const std::vector<SimilarNodePtr>>(std::move(similarNodes));
    auto done = std::make_shared<std::function<void(const SearchResult&)>>(std::move(finish));
    // Without a run the seed comes from random_device, so the probes differ from call to call.
    const std::uint64_t seed = run_ ? run_->seed() : std::random_device()();
    for (std::size_t batch = 0; batch < batches; ++batch) {
        platform::dispatch::globalQueue()->async([self = shared_from_this(), serialQueue, nodes, batch,
                                                  batchSize, batches, tableThrethod, threthold, seed, done] {
            SearchResult batchResult;
            // A stopped run still merges an empty batch, so searchCount_ still reaches batches and
            // finish still fires.
            if (!(self->run_ && self->run_->isSuspended())) {
                // One generator per batch, seeded from the run and the batch, so a seeded run gives
                // the same probes whatever thread takes which batch.
                std::seed_seq sequence{static_cast<std::uint32_t>(seed),
                                       static_cast<std::uint32_t>(seed >> 32),
                                       static_cast<std::uint32_t>(batch)};
                std::mt19937_64 generator(sequence);
                const std::size_t end = std::min(nodes->size(), (batch + 1) * batchSize);
                for (std::size_t position = batch * batchSize; position < end; ++position) {
                    const SimilarNode& probe = *(*nodes)[position];
                    // A picture that generaTable never cut has no bands, so it probes nothing.
                    if (probe.cutArray.empty()) continue;
                    std::vector<int> concatenated;
                    for (std::size_t band : drawBands(generator, tableThrethod, probe.cutArray.size()))
                        concatenated.insert(concatenated.end(), probe.cutArray[band].begin(),
                                            probe.cutArray[band].end());
                    // The drawn bands are read as one binary number, the same way generaTable
                    // keyed its combinations. A hit therefore means some table holds a combination
                    // with this value; the key is looked up in every table.
                    const std::int64_t key = arrayBinary2Dec(concatenated);
                    // The probe is always a member, and std::set orders positions, so the smallest
                    // position becomes the head.
                    std::set<std::size_t> members{position};
                    for (const auto& [number, table] : self->tableDicts_) {
                        auto found = table.find(key);
                        if (found == table.end()) continue;
                        for (std::size_t candidate : found->second)
                            if (BKTreeService::calculateGrayHamming(
                                    probe.fingerprint, (*nodes)[candidate]->fingerprint, 0) <= threthold)
                                members.insert(candidate);
                    }
                    // Only the probe itself passed the distance check, so it forms no group.
                    if (members.size() < 2) continue;
                    // For example, members {3, 7, 12} store 7 and 12 under head 3.
                    const std::size_t head = *members.begin();
                    members.erase(members.begin());
                    // A head already stored by an earlier probe keeps that probe's members too.
                    batchResult[head].insert(members.begin(), members.end());
                }
            }
            SimilarScanService::guardedMerge(
                serialQueue, [self, batchResult = std::move(batchResult), batches, done] {
                    ++self->searchCount_;
                    for (const auto& [head, members] : batchResult)
                        self->result_[head].insert(members.begin(), members.end());
                    // result_ accumulates across batches, so a head found in several batches
                    // gathers all of their members.
                    if (self->searchCount_ == batches && *done) (*done)(self->result_);
                });
        });
    }
}

std::int64_t LSHService::arrayBinary2Dec(const std::vector<int>& array) {
    std::int64_t value = 0;
    // The bits are read most significant first: {1, 0, 1} gives 5.
    for (int x : array) value = 2 * value + x;
    return value;
}

std::string LSHService::getHashString(const std::vector<int>& fingerprint) {
    return BKTreeService::getHashString(fingerprint);
}

}  // namespace kelvra

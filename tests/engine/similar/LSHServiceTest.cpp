/*
 * Tests LSHService, which cuts each node's fingerprint into six bands and files node positions in
 * tables keyed by ordered selections of k bands. The helpers start generaTable or search on a
 * serial queue and run the main loop until the completion callback fires, then 30 ms more so a
 * second call would be counted. Each test opens a scan run on a fixture feature and ends it
 * through SuperScanService. Between those calls it checks table counts, key ranges, the placement
 * of a known key, repeatability under a seed, the behaviour of a stopped run, and two runs
 * proceeding side by side on separate tables.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "SimilarGroupingFixture.h"
#include "engine/core/SuperScanService.h"
#include "engine/similar/LSHService.h"

using kelvra::LSHService;
using kelvra::SimilarScanRun;
using kelvra::SuperScanService;
using namespace similartest;

namespace {

// Builds the tables and waits for allFinish; counts its calls.
int build(const std::shared_ptr<LSHService>& lsh, const std::shared_ptr<threadloom::SerialGCDService>& queue,
          const std::vector<kelvra::SimilarNodePtr>& nodes, int k) {
    // The counter is shared with the callback so it stays alive whichever thread runs it.
    auto calls = std::make_shared<std::atomic<int>>(0);
    lsh->generaTable(queue, nodes, 6, k, [calls] { ++*calls; });
    // Waits at most 20 seconds for the first call.
    platform::dispatch::runMainUntil([calls] { return *calls > 0; }, std::chrono::seconds(20));
    // The extra 30 ms, with a condition that never holds, lets a duplicate call land before the
    // count is read.
    platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(30));
    return calls->load();
}

struct SearchOutcome {
    int calls = 0;
    LSHService::SearchResult result;
};

SearchOutcome search(const std::shared_ptr<LSHService>& lsh,
                     const std::shared_ptr<threadloom::SerialGCDService>& queue,
                     const std::vector<kelvra::SimilarNodePtr>& nodes, int k, int t) {
    auto outcome = std::make_shared<SearchOutcome>();
    // The callback writes from another thread, so every read and write of the outcome goes through
    // this mutex.
    auto mutex = std::make_shared<std::mutex>();
    lsh->search(nodes, 100, k, t, queue, [outcome, mutex](const LSHService::SearchResult& result) {
        std::lock_guard lock(*mutex);
        ++outcome->calls;
        outcome->result = result;
    });
    platform::dispatch::runMainUntil(
        [&] {
            std::lock_guard lock(*mutex);
            return outcome->calls > 0;
        },
        std::chrono::seconds(20));
    platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(30));
    std::lock_guard lock(*mutex);
    // A copy is returned under the lock, so the caller shares nothing with a late callback.
    return *outcome;
}

}  // namespace

TEST(SimilarLSH, EveryPictureOnceInEveryTableOfEachCombination) {
    PictureSet pictures;
    // Bands 0, 1, 2 = 000001, 000011, 000000: table 4 is (0, 2, 1), key 000001 000000 000011.
    std::vector<int> known{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1};
    // Every bit after the first two bands is zero, so band 2 is 000000.
    known.resize(36, 0);
    pictures.add("known", known, pictures.randomGray());
    // Four more pictures, so each table must place exactly five positions.
    pictures.addFillers(4);
    auto feature = makeFeature(3701);
    auto run = SimilarScanRun::start(feature, 1);
    ASSERT_TRUE(run);
    // With k bands per key there are 6·5·4 = 120 ordered selections with keys below 2^18, or 6·5 =
    // 30 with keys below 2^12.
    for (const auto& [k, tables, limit] :
         std::vector<std::tuple<int, std::size_t, std::int64_t>>{{3, 120, 1 << 18}, {2, 30, 1 << 12}}) {
        SCOPED_TRACE(k);
        auto lsh = std::make_shared<LSHService>(run);
        EXPECT_EQ(build(lsh, serialQueue(), pictures.nodes, k), 1);
        ASSERT_EQ(lsh->tableDicts().size(), tables);
        for (const auto& [number, table] : lsh->tableDicts()) {
            // Counts how often each position appears across all buckets of one table; each must
            // appear exactly once.
            std::vector<int> seen(pictures.nodes.size(), 0);
            for (const auto& [key, positions] : table) {
                EXPECT_GE(key, 0);
                EXPECT_LT(key, limit);
                for (std::size_t position : positions) ++seen[position];
            }
            EXPECT_EQ(seen, std::vector<int>(pictures.nodes.size(), 1)) << number;
        }
        if (k == 3) {
            const auto& table4 = lsh->tableDicts().at(4);
            // 4099 is 000001 000000 000011 read as binary: 2^12 + 3.
            ASSERT_TRUE(table4.count(4099));
            // Position 0 is the known picture, added first.
            EXPECT_EQ(table4.at(4099).front(), 0u);
        }
        // Building leaves six cut bands on each node.
        EXPECT_EQ(pictures.nodes.front()->cutArray.size(), 6u);
    }
    kelvra::SuperScanService::finishScan(feature->finderID, run->generation());
}

TEST(SimilarLSH, BinaryValuesAndHashStrings) {
    // 1011 reads as 8 + 2 + 1 = 11; an empty array gives 0.
    EXPECT_EQ(LSHService::arrayBinary2Dec({1, 0, 1, 1}), 11);
    EXPECT_EQ(LSHService::arrayBinary2Dec({}), 0);
    // Bits are read four at a time as hex digits: 1010 is a and 1111 is f.
    EXPECT_EQ(LSHService::getHashString({1, 0, 1, 0, 1, 1, 1, 1}), "af");
    // Seven bits give one digit and the three left over are dropped; the next case's three bits
    // give no digit at all.
    EXPECT_EQ(LSHService::getHashString({1, 0, 1, 1, 0, 0, 0}), "b");
    EXPECT_EQ(LSHService::getHashString({1, 1, 1}), "");
    // 36 zero bits make nine digits.
    EXPECT_EQ(LSHService::getHashString(std::vector<int>(36, 0)), "000000000");
    // traverseInfo needs no run, so a null one is passed.
    LSHService lsh(nullptr);
    std::vector<std::vector<int>> bands{{1}, {2}, {3}, {4}, {5}, {6}};
    EXPECT_EQ(lsh.traverseInfo(3, 0, bands).size(), 120u);
    EXPECT_EQ(lsh.traverseInfo(2, 0, bands).size(), 30u);
    // Selections come in lexicographic order (0,1,2), (0,1,3), (0,1,4), (0,1,5), (0,2,1), so index
    // 4 picks bands 0, 2 and 1, whose values are 1, 3 and 2.
    EXPECT_EQ(lsh.traverseInfo(3, 0, bands)[4], (std::vector<int>{1, 3, 2}));
    // With one band per key there are just six selections.
    EXPECT_EQ(lsh.traverseInfo(1, 0, bands).size(), 6u);
}

TEST(SimilarLSH, SearchFindsCopiesOnceAcrossBatchesAndRepeatsWithASeed) {
    PictureSet pictures;
    // 244 random fillers put the pairs at positions 244 to 249.
    pictures.addFillers(244);
    // Three pairs of equal fingerprints, one pair per batch of 100.
    for (int pair = 0; pair < 3; ++pair) {
        auto fingerprint = pictures.randomFingerprint();
        pictures.add("pair" + std::to_string(pair) + "a", fingerprint, pictures.randomGray());
        pictures.add("pair" + std::to_string(pair) + "b", fingerprint, pictures.randomGray());
    }
    ASSERT_EQ(pictures.nodes.size(), 250u);
    auto feature = makeFeature(3702);
    // Seed 42 goes to the run, and the second round must reproduce the first round's result.
    auto run = SimilarScanRun::start(feature, 42);
    ASSERT_TRUE(run);
    auto queue = serialQueue();
    LSHService::SearchResult first;
    for (int round = 0; round < 2; ++round) {
        // A fresh service each round, on the same run and queue.
        auto lsh = std::make_shared<LSHService>(run);
        ASSERT_EQ(build(lsh, queue, pictures.nodes, 3), 1);
        const auto outcome = search(lsh, queue, pictures.nodes, 3, 3);
        EXPECT_EQ(outcome.calls, 1);
        for (std::size_t pair = 0; pair < 3; ++pair) {
            // Pair p sits at 244 + 2p with its partner one position later; the result maps the
            // first position to a set holding the second.
            const std::size_t a = 244 + 2 * pair, b = a + 1;
            ASSERT_TRUE(outcome.result.count(a)) << pair;
            EXPECT_TRUE(outcome.result.at(a).count(b));
        }
        if (round == 0)
            first = outcome.result;
        else
            EXPECT_EQ(outcome.result, first);
    }
    kelvra::SuperScanService::finishScan(feature->finderID, run->generation());
}

TEST(SimilarLSH, StoppedRunsFinishOnceAndConcurrentRunsKeepTheirTables) {
    PictureSet pictures;
    pictures.addFillers(20);
    auto copy = pictures.randomFingerprint();
    pictures.add("copyA", copy, pictures.randomGray());
    pictures.add("copyB", copy, pictures.randomGray());

    auto stoppedFeature = makeFeature(3703);
    auto stopped = SimilarScanRun::start(stoppedFeature);
    ASSERT_TRUE(stopped);
    // The run is stopped before any work, yet the build must still finish exactly once with empty
    // tables and search must report once with nothing found.
    SuperScanService::stopScan(*stoppedFeature);
    auto lsh = std::make_shared<LSHService>(stopped);
    EXPECT_EQ(build(lsh, serialQueue(), pictures.nodes, 3), 1);
    for (const auto& [number, table] : lsh->tableDicts()) EXPECT_TRUE(table.empty());
    const auto outcome = search(lsh, serialQueue(), pictures.nodes, 3, 3);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.result.empty());

    // Two runs of two features at once, each on its own tables.
    auto featureA = makeFeature(3704), featureB = makeFeature(3705);
    auto runA = SimilarScanRun::start(featureA), runB = SimilarScanRun::start(featureB);
    auto lshA = std::make_shared<LSHService>(runA), lshB = std::make_shared<LSHService>(runB);
    auto queueA = serialQueue(), queueB = serialQueue();
    // Records belong to one run at a time (each run cuts them into its own bands), so B gets copies.
    std::vector<kelvra::SimilarNodePtr> half;
    // half starts at position 10: ten fillers, then copyA and copyB, so copyA sits at half.size()
    // − 2.
    for (auto it = pictures.nodes.begin() + 10; it != pictures.nodes.end(); ++it)
        half.push_back(std::make_shared<kelvra::SimilarNode>((*it)->url, (*it)->name, (*it)->fingerprint,
                                                             (*it)->grayData, (*it)->meanData));
    auto done = std::make_shared<std::atomic<int>>(0);
    // Both builds run at once on separate queues and count into one shared counter.
    lshA->generaTable(queueA, pictures.nodes, 6, 3, [done] { ++*done; });
    lshB->generaTable(queueB, half, 6, 2, [done] { ++*done; });
    ASSERT_TRUE(platform::dispatch::runMainUntil([done] { return *done == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(lshA->tableDicts().size(), 120u);
    EXPECT_EQ(lshB->tableDicts().size(), 30u);
    std::size_t inA = 0, inB = 0;
    // Table 0 of each service must hold each of its own nodes once, so neither build wrote into
    // the other's tables.
    for (const auto& [key, positions] : lshA->tableDicts().at(0)) inA += positions.size();
    for (const auto& [key, positions] : lshB->tableDicts().at(0)) inB += positions.size();
    EXPECT_EQ(inA, pictures.nodes.size());
    EXPECT_EQ(inB, half.size());
    const auto found = search(lshB, queueB, half, 2, 3);
    // Search on B's k = 2 tables still finds the copy pair.
    ASSERT_TRUE(found.result.count(half.size() - 2));
    for (const auto& feature : {featureA, featureB})
        SuperScanService::setScanStatus(feature->finderID, SuperScanService::ScanState::end);
}

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/similar/SimilarNode.h"
#include "engine/similar/SimilarScanRun.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// Banded LSH tables over the fingerprints of one grouping run. Each run owns its instance (tables,
// counters, probe generator), so no run empties tables under another's search. The run's stop
// (or its being superseded) ends the build and the search early with what they have.
class LSHService : public std::enable_shared_from_this<LSHService> {
public:
    // Pictures are named by their position in the list given to the build and the search.
    using Table = std::unordered_map<std::int64_t, std::vector<std::size_t>>;
    // Group head → the other members, by position; heads and members in position order.
    using SearchResult = std::map<std::size_t, std::set<std::size_t>>;

    explicit LSHService(SimilarScanRunPtr run);

    // Cuts every fingerprint into bands of `cutLength` and files each picture under the value of
    // every ordered choice of `threshold` bands, one global-queue job per picture. `allFinish` comes
    // exactly once, on the serial queue inside the last merge (at once, on this thread, for an
    // empty list), also when the run is stopped meanwhile.
    void generaTable(const std::shared_ptr<threadloom::SerialGCDService>& serialQueue,
                     std::vector<SimilarNodePtr> similarNodes, int cutLength, int threshold,
                     std::function<void()> allFinish);

    // Probes each picture with a random choice of `tableThrethod` bands, in batches of `cutLength`
    // pictures per global-queue job, and keeps candidates within `threthold` differing fingerprint
    // positions. `finish` comes exactly once, on the serial queue inside the last merge (at once,
    // on this thread, for an empty list or a stopped run). Needs a completed build.
    void search(std::vector<SimilarNodePtr> similarNodes, int cutLength, int tableThrethod, int threthold,
                const std::shared_ptr<threadloom::SerialGCDService>& serialQueue,
                std::function<void(const SearchResult&)> finish);

    // Every ordered choice of `traverseValue` bands out of `fingerprintArray`, each concatenated,
    // in lexicographic order of the band indexes; empty once the run is stopped.
    std::vector<std::vector<int>> traverseInfo(int traverseValue, int traverseCount,
                                               const std::vector<std::vector<int>>& fingerprintArray) const;

    static std::int64_t arrayBinary2Dec(const std::vector<int>& array);
    static std::string getHashString(const std::vector<int>& fingerprint);

    // Read only after allFinish.
    const std::map<int, Table>& tableDicts() const { return tableDicts_; }

private:
    const SimilarScanRunPtr run_;
    // Written only inside merges on the serial queue; read by search jobs after the build.
    std::map<int, Table> tableDicts_;
    std::size_t buildCount_ = 0;   // serial queue
    std::size_t searchCount_ = 0;  // serial queue
    SearchResult result_;          // serial queue
};

}  // namespace kelvra

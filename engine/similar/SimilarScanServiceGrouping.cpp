/*
 * Turns fingerprinted picture nodes into group records under a category. NewLSHSearch and
 * LSHSearch sort the nodes by path, have LSHService build its tables on the serial queue, and then
 * search. The search result goes to a closure that fills a Grouping: lshPass always runs, and for
 * NewLSHSearch the small-set pass and the shared-key fallback follow. The closure then ends the
 * run. Nodes carry similarHadChoose flags that lshPass reads and sets, so a picture added under
 * one head is not added under a later head. bkSearch groups through a BK-tree instead, into
 * Similar and Duplicate sub-categories.
 */
#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "engine/similar/BKTreeService.h"
#include "engine/similar/LSHService.h"
#include "engine/similar/OldBKTreeService.h"
#include "engine/similar/SimilarScanService.h"

namespace kelvra {

using platform::foundation::URL;

namespace {

// The batch size handed to LSHService::search.
constexpr int kSearchBatch = 100;
// A picture table smaller than this gets smallSetPass.
constexpr std::size_t kSmallSet = 100;

// Greatest path first: the order every grouping works in, so a seeded run repeats.
std::vector<SimilarNodePtr> sortedByPathDescending(std::vector<SimilarNodePtr> nodes) {
    // stable_sort keeps the input order among equal paths, so the same input always yields the
    // same order.
    std::stable_sort(nodes.begin(), nodes.end(), [](const SimilarNodePtr& a, const SimilarNodePtr& b) {
        return a->url.path() > b->url.path();
    });
    return nodes;
}

FileInformationPtr makeGroupRecord(std::int64_t finderID, std::int64_t parentFinderID, std::string title) {
    // A group record with an empty file URL; the caller supplies its finderID, parent and title.
    return std::make_shared<FileInformation>(0, finderID, parentFinderID, std::move(title), ImageName(), 0,
                                             std::chrono::system_clock::now(), URL::fileURL("", false), "",
                                             true, true, std::any(), std::vector<FileInformationPtr>{},
                                             nullptr, static_cast<std::int64_t>(FilesKind::File), 1, nullptr);
}

// What one grouping call builds; used on the serial queue only.
struct Grouping {
    CategoryInformationPtr allCategory;
    // The bytes of every picture record added, reported through done.
    std::int64_t total = 0;

    FileInformationPtr newGroup(std::string title) const {
        // Groups are numbered by the child count when made. A group that is never pushed leaves
        // its number to the next one.
        return makeGroupRecord(static_cast<std::int64_t>(allCategory->childrens.size()),
                               allCategory->finderID(), std::move(title));
    }

    // The add step: a picture record for `path` below `group`; nothing when the file cannot be read.
    void add(const SimilarNodePtr& node, const URL& path, const FileInformationPtr& group) {
        // The record is read afresh with the picture keys; a file that cannot be read adds nothing
        // to the group or the totals.
        auto record = SuperScanService::getFileInformationFromUrl(path, SimilarScanService::pictureKeys(),
                                                                  std::nullopt);
        if (!record) return;
        record->attachInformation = node;
        record->levelInt = 2;
        // Members are numbered by their position within the group.
        record->setFinderID(static_cast<std::int64_t>(group->childrens.size()));
        record->parentFileInfo = group;
        total += record->size;
        group->size += record->size;
        group->childrens.push_back(record);
    }

    // Heads and members as the search proposed them; a member joins when unclaimed and within t of
    // the head in fingerprint and in gray samples (differences above 10).
    void lshPass(const std::vector<SimilarNodePtr>& sorted, const LSHService::SearchResult& result,
                 int threshold, const std::function<URL(const SimilarNode&)>& chosenFile) {
        // Each entry pairs a head position with member positions, all of them indexes into sorted.
        // The result must therefore come from this same sorted vector.
        for (const auto& [headPosition, members] : result) {
            const SimilarNodePtr& head = sorted[headPosition];
            // The group takes the head's shown file as its title even when the head was claimed
            // earlier and is not added again.
            auto group = newGroup(chosenFile(*head).path());
            if (!head->similarHadChoose) {
                add(head, chosenFile(*head), group);
                head->similarHadChoose = true;
            }
            for (std::size_t position : members) {
                const SimilarNodePtr& member = sorted[position];
                const int fingerprintDistance =
                    BKTreeService::calculateGrayHamming(head->fingerprint, member->fingerprint, 0);
                const int grayDistance =
                    BKTreeService::calculateGrayHamming(head->grayData, member->grayData, 10);
                // A member claimed by an earlier group stays there. With threshold 5, a
                // fingerprint distance of 3 and a gray distance of 6 keep the member out.
                if (!member->similarHadChoose && fingerprintDistance <= threshold &&
                    grayDistance <= threshold) {
                    add(member, chosenFile(*member), group);
                    member->similarHadChoose = true;
                }
            }
            // A group of fewer than two records is dropped, but the flags set for its pictures
            // stay set.
            if (group->childrens.size() >= 2) allCategory->childrens.push_back(group);
        }
    }

    // Below 100 picture keys: every picture regrouped exactly through a BK-tree of fingerprinted
    // files, one query per picture.
    void smallSetPass(const std::vector<SimilarNodePtr>& sorted, int threshold) {
        // The LSH groups are discarded, and this exact pass replaces them; the claim flags are not
        // consulted here.
        allCategory->childrens.clear();
        OldBKTreeService tree;
        std::map<std::string, SimilarNodePtr> recordByPath;
        for (const auto& node : sorted) {
            const std::string path = node->url.path();
            // Query results are paths, so this map leads them back to their nodes.
            recordByPath[path] = node;
            tree.put(node->fingerprint, path);
        }
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
        for (const auto& node : sorted) {
            auto results = tree.query(node->fingerprint, node->url.path(), threshold);
            // A query returning more than one path becomes a group keyed by the querying node's
            // name.
            if (results.size() > 1) groups.emplace_back(node->name, std::move(results));
        }
        for (const auto& [key, paths] : groups) {
            const auto slash = key.rfind('/');
            // The title is the part of the name after the last slash, so "a/b/c" gives "c".
            auto group = newGroup(slash == std::string::npos ? key : key.substr(slash + 1));
            for (const auto& path : paths) add(recordByPath[path], URL::fileURL(path, false), group);
            // The group is kept only when at least two of its records could be read.
            if (group->childrens.size() > 1) allCategory->childrens.push_back(group);
        }
    }

    // When nothing was grouped: a key with several files (a library picture and its derivative).
    void sharedKeyFallback(const std::vector<SimilarNodePtr>& sorted,
                           const SimilarScanService::PictureTable& table) {
        // Runs only when no earlier pass kept a group.
        if (!allCategory->childrens.empty()) return;
        for (const auto& node : sorted) {
            auto found = table.find(node->name);
            // A name that is missing from the table, or has one file, makes no group.
            if (found == table.end() || found->second.size() < 2) continue;
            auto group = newGroup(node->name);
            // Every file of the key is added with the same node attached.
            for (const auto& file : found->second) add(node, file, group);
            allCategory->childrens.push_back(group);
        }
    }
};

template <typename Table>
std::function<URL(const SimilarNode&)> firstFileOf(std::shared_ptr<const Table> table) {
    // The table is held by a shared pointer, so the closure stays valid after the caller returns.
    // A node whose name is missing or lists no files shows its own url.
    return [table](const SimilarNode& node) {
        auto found = table->find(node.name);
        return found == table->end() || found->second.empty() ? node.url : *found->second.begin();
    };
}

}  // namespace

void SimilarScanService::NewLSHSearch(const SerialQueue& serialQueue, const SimilarScanRunPtr& run,
                                      const CategoryInformationPtr& allCategory,
                                      std::vector<SimilarNodePtr> resultSet, const PictureTable& resultDict,
                                      int cutLength, int tablethreshold, int valuethreshold,
                                      std::function<void(float)> showPercent, DoneCallback done,
                                      PercentServicePtr percentService) {
    (void)showPercent;
    // Checked before any sorting or building, so a run stopped earlier ends here with done 0.
    if (run->isSuspended()) {
        stopSimilar(run, done);
        return;
    }
    // Shared ownership keeps the sorted nodes and the table alive through the asynchronous build
    // and search.
    auto sorted =
        std::make_shared<const std::vector<SimilarNodePtr>>(sortedByPathDescending(std::move(resultSet)));
    auto table = std::make_shared<const PictureTable>(resultDict);
    // The build callback captures lsh, so the service lives until its search starts.
    auto lsh = std::make_shared<LSHService>(run);
    auto grouping = [run, allCategory, sorted, table, valuethreshold, done,
                     percentService](const LSHService::SearchResult& result) {
        // Checked again when the result arrives, since the run may have been stopped or superseded
        // during the build or search.
        if (run->isSuspended()) {
            stopSimilar(run, done);
            return;
        }
        Grouping group{allCategory};
        group.lshPass(*sorted, result, valuethreshold, firstFileOf(table));
        if (table->size() < kSmallSet) group.smallSetPass(*sorted, valuethreshold);
        group.sharedKeyFallback(*sorted, *table);
        if (percentService) {
            percentService->progressStep();
            percentService->stopTime();
        }
        LogService::shard().log(LogService::LogLevel::Info, "SimilarScanService Finish");
        // finish also ends the feature's scan state, unlike the callDone of LSHSearch.
        run->finish(done, group.total);
    };
    lsh->generaTable(serialQueue, *sorted, cutLength, tablethreshold,
                     [lsh, sorted, serialQueue, tablethreshold, valuethreshold, grouping] {
                         lsh->search(*sorted, kSearchBatch, tablethreshold, valuethreshold, serialQueue,
                                     grouping);
                     });
}

void SimilarScanService::LSHSearch(const SerialQueue& serialQueue, const SimilarScanRunPtr& run,
                                   const CategoryInformationPtr& allCategory,
                                   std::vector<SimilarNodePtr> resultSet, const PictureSetTable& resultDict,
                                   int cutLength, int tablethreshold, int valuethreshold, DoneCallback done) {
    auto sorted =
        std::make_shared<const std::vector<SimilarNodePtr>>(sortedByPathDescending(std::move(resultSet)));
    // A set of URLs is ordered by URL text; the shown file is the one with the smallest path.
    auto table = std::make_shared<PictureTable>();
    // Each file set is reordered by path rather than by URL text, so the first file has the
    // smallest path.
    for (const auto& [key, files] : resultDict) {
        std::vector<URL> ordered(files.begin(), files.end());
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const URL& a, const URL& b) { return a.path() < b.path(); });
        (*table)[key] = std::move(ordered);
    }
    auto lsh = std::make_shared<LSHService>(run);
    auto grouping = [run, allCategory, sorted, table = std::shared_ptr<const PictureTable>(table),
                     valuethreshold, done](const LSHService::SearchResult& result) {
        if (run->isSuspended()) {
            stopSimilar(run, done);
            return;
        }
        Grouping group{allCategory};
        group.lshPass(*sorted, result, valuethreshold, firstFileOf(table));
        // callDone calls done once for the latest run and leaves the feature's scan state alone.
        run->callDone(done, group.total);
    };
    lsh->generaTable(serialQueue, *sorted, cutLength, tablethreshold,
                     [lsh, sorted, serialQueue, tablethreshold, valuethreshold, grouping] {
                         lsh->search(*sorted, kSearchBatch, tablethreshold, valuethreshold, serialQueue,
                                     grouping);
                     });
}

void SimilarScanService::bkSearch(const std::vector<SimilarNodePtr>& resultSet,
                                  const CategoryInformationPtr& allCategory) {
    // The whole node list is attached to the category before grouping.
    allCategory->attachInfomation = resultSet;
    BKTreeService tree;
    std::vector<SimilarNodePtr> representatives;
    for (const auto& node : sortedByPathDescending(resultSet))
        if (!tree.put(node)) representatives.push_back(node);

    auto makeSubCategory = [&allCategory](const std::string& title) {
        // Sub-categories are numbered by the count already present. Similar is pushed before
        // Duplicate is made, so the two get successive numbers.
        const auto finderID = static_cast<std::int64_t>(
            allCategory->childrenCateogry ? allCategory->childrenCateogry->size() : 0);
        return std::make_shared<CategoryInformation>(0, finderID, title, ImageName(), 0, "", 1,
                                                     std::vector<URL>{}, std::vector<FileInformationPtr>{},
                                                     allCategory->featureInfo.lock(), std::any(), 0, false);
    };
    // Each list becomes one group record in sub, titled by its first node's name. Each entry goes
    // both under that group and directly into allCategory->childrens, its size is added to the
    // group and to allCategory, and it takes the group's finderID.
    auto file = [&allCategory](const CategoryInformationPtr& sub, const std::vector<SimilarNodePtr>& list) {
        auto parent = makeGroupRecord(static_cast<std::int64_t>(sub->childrens.size()), sub->finderID(),
                                      list.front()->name);
        for (const auto& node : list) {
            auto entry = SuperScanService::getFileInformationFromUrl(node->url, pictureKeys(), std::nullopt);
            if (!entry) continue;
            entry->attachInformation = node->fingerprint;
            entry->levelInt = 2;
            entry->setFinderID(parent->finderID());
            entry->parentFileInfo = parent;
            parent->size += entry->size;
            parent->childrens.push_back(entry);
            allCategory->size += entry->size;
            allCategory->childrens.push_back(entry);
        }
        sub->size += parent->size;
        sub->childrens.push_back(parent);
    };

    std::vector<std::vector<SimilarNodePtr>> similar;
    for (const auto& node : representatives) {
        // Skips claimed nodes and an empty tree; the search distance is 2.
        if (node->similarHadChoose || !tree.root) continue;
        std::vector<SimilarNodePtr> results;
        tree.root->searchSimilar(*node, 2, results);
        if (results.size() > 1) similar.push_back(std::move(results));
    }
    auto similarCategory = makeSubCategory("Similar");
    for (const auto& list : similar) {
        // Nodes are bucketed by gray distance to the list's first node. With distances 0, 0 and 3,
        // bucket 0 makes one group of two and the third node is left out.
        std::map<int, std::vector<SimilarNodePtr>> buckets;
        for (const auto& node : list)
            buckets[BKTreeService::calculateGrayHamming(node->grayData, list.front()->grayData, 10)]
                .push_back(node);
        for (const auto& [distance, bucket] : buckets)
            if (bucket.size() >= 2) file(similarCategory, bucket);
    }
    if (allCategory->childrenCateogry) allCategory->childrenCateogry->push_back(similarCategory);

    std::vector<std::vector<SimilarNodePtr>> duplicates;
    for (const auto& node : representatives) {
        if (node->duplicateHadChoose || !tree.root) continue;
        std::vector<SimilarNodePtr> results;
        tree.root->searchDuplicate(*node, results);
        // Every result is kept here, empty ones included; lists shorter than two are dropped
        // below.
        duplicates.push_back(std::move(results));
    }
    auto duplicateCategory = makeSubCategory("Duplicate");
    for (const auto& list : duplicates) {
        if (list.size() < 2) continue;
        std::vector<std::pair<std::string, std::vector<SimilarNodePtr>>> stems;
        for (const auto& node : list) {
            // The stem is the file name without extension, cut at the first underscore, so
            // "photo_2.png" and "photo.jpg" both give "photo".
            std::string stem = node->url.deletingPathExtension().lastPathComponent();
            stem = stem.substr(0, stem.find('_'));
            // A linear search keeps the stems in the order they are first seen.
            auto found = std::find_if(stems.begin(), stems.end(),
                                      [&stem](const auto& entry) { return entry.first == stem; });
            if (found == stems.end())
                stems.emplace_back(stem, std::vector<SimilarNodePtr>{node});
            else
                found->second.push_back(node);
        }
        for (const auto& [stem, bucket] : stems)
            if (bucket.size() >= 2) file(duplicateCategory, bucket);
    }
    if (allCategory->childrenCateogry) allCategory->childrenCateogry->push_back(duplicateCategory);
}

}  // namespace kelvra

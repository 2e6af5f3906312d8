/*
 * Keeps the process-wide PictureIndex in a mutex-guarded slot. A FolderPictureIndex is made on
 * first request unless setShared stored another. realTimeQuery runs the query synchronously on the
 * caller and hands the result to SimilarScanService::guardedMerge.
 */
#include "engine/similar/PictureIndex.h"

#include <mutex>

#include "engine/similar/FolderPictureIndex.h"
#include "engine/similar/SimilarScanService.h"

namespace kelvra {

namespace {

struct IndexSlot {
    std::mutex mutex;
    std::shared_ptr<PictureIndex> index;
};

IndexSlot& slot() {
    // The slot is allocated once and never deleted, so it is not destroyed at exit and later calls
    // still find a valid mutex.
    static auto* instance = new IndexSlot();
    return *instance;
}

}  // namespace

std::shared_ptr<PictureIndex> PictureIndex::shared() {
    std::lock_guard lock(slot().mutex);
    // After setShared(nullptr), the next call makes a fresh FolderPictureIndex.
    if (!slot().index) slot().index = std::make_shared<FolderPictureIndex>();
    // Each caller gets its own shared_ptr, which keeps its index alive even if setShared replaces
    // the slot.
    return slot().index;
}

void PictureIndex::setShared(std::shared_ptr<PictureIndex> index) {
    std::lock_guard lock(slot().mutex);
    slot().index = std::move(index);
}

void PictureIndex::realTimeQuery(Query query, const std::string& folder,
                                 const std::shared_ptr<threadloom::SerialGCDService>& thread,
                                 std::function<void(const std::string& output)> finish,
                                 const StopTest& isStopped) {
    // The slot's lock is already released when run starts, so a long query does not hold up
    // setShared.
    std::string output = shared()->run(query, folder, isStopped);
    // The answer and callback are moved into the merged closure, and a null `finish` is skipped.
    SimilarScanService::guardedMerge(thread, [finish = std::move(finish), output = std::move(output)] {
        if (finish) finish(output);
    });
}

}  // namespace kelvra

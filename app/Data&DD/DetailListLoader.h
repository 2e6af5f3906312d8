#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "engine/core/FileInformation.h"
#include "platform/dispatch/Queue.h"

class DetailInfoDD;

// Hands a results screen's file source its rows. Filtering and sorting a long list would stall the
// GUI, so a long one is prepared on the loader's serial queue while the outline keeps showing the
// last list; only the latest request is shown, and the lists it replaces are let go on that queue.
// Main thread only (the queue runs the preparation). The source must outlive the loader.
class DetailListLoader {
public:
    explicit DetailListLoader(std::string queueLabel);
    DetailListLoader(const DetailListLoader&) = delete;
    DetailListLoader& operator=(const DetailListLoader&) = delete;

    // As `DetailInfoDD::reloadData(data, flag)`: a non-empty `data` or `flag` replace the rows, else the
    // current ones (or those still being prepared) are listed again with the source's keyword and order.
    // A list shorter than `asideFrom` is listed at once. `listed` runs on the main thread once the
    // source holds the new rows (before returning for a short list), never for a request replaced by a
    // later one.
    void reload(DetailInfoDD& source, std::vector<kelvra::FileInformationPtr> data, bool flag, std::size_t asideFrom,
                std::function<void()> listed);
    // As `reload(source, category->childrens, true, ...)`, but a long list is copied on the queue too: copying
    // it would stall the GUI as well. The queue reads the category's entries, as a screen's tick queue does.
    void reloadEntriesOf(DetailInfoDD& source, const kelvra::CategoryInformationPtr& category, std::size_t asideFrom,
                         std::function<void()> listed);
    // The request being prepared, if any, is not shown.
    void cancel();
    // True while a list is being prepared; the source still holds the last one.
    bool isLoading() const;
    // The serial queue the lists are prepared on; other preparation of the same screen may share it.
    const platform::dispatch::QueuePtr& queue() const { return queue_; }

private:
    struct State;
    void prepare(DetailInfoDD& source, std::shared_ptr<std::vector<kelvra::FileInformationPtr>> records,
                 std::size_t rows, kelvra::CategoryInformationPtr entriesOf, std::function<void()> listed);
    platform::dispatch::QueuePtr queue_;
    std::shared_ptr<State> state_;
};

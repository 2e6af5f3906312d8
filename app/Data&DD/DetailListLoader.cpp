#include "Data&DD/DetailListLoader.h"

#include "Data&DD/DetailInfoDD.h"
#include "platform/dispatch/Dispatch.h"

#include <cstdint>

using Records = std::vector<kelvra::FileInformationPtr>;

struct DetailListLoader::State {
    std::uint64_t generation = 0;
    // The rows being prepared (this thread never reads them: the queue may be filling them), how many,
    // and the category they are copied from, if any.
    std::shared_ptr<Records> records;
    std::size_t rows = 0;
    kelvra::CategoryInformationPtr entriesOf;
};

DetailListLoader::DetailListLoader(std::string queueLabel)
    : queue_(platform::dispatch::makeSerialQueue(std::move(queueLabel))), state_(std::make_shared<State>()) {}

bool DetailListLoader::isLoading() const { return state_->records != nullptr; }

void DetailListLoader::cancel() {
    ++state_->generation;
    state_->records.reset();
    state_->entriesOf.reset();
}

void DetailListLoader::reload(DetailInfoDD& source, Records data, bool flag, std::size_t asideFrom,
                              std::function<void()> listed) {
    State& state = *state_;
    const bool replace = !data.empty() || flag;
    const std::size_t rows = replace ? data.size() : state.records ? state.rows : source.data.size();
    if (rows < asideFrom) {
        ++state.generation;
        const auto pending = std::move(state.records);
        const auto pendingOf = std::move(state.entriesOf);
        if (replace) {
            source.reloadData(std::move(data), flag);
        } else if (pendingOf) {
            source.reloadData(pendingOf->childrens, true);  // the queue may still be filling the pending copy
        } else if (pending) {
            source.reloadData(*pending, true);  // copied: the queue may still be reading them
        } else {
            source.reloadData();
        }
        if (listed) listed();
        return;
    }
    std::shared_ptr<Records> records = replace        ? std::make_shared<Records>(std::move(data))
                                       : state.records ? state.records
                                                       : std::make_shared<Records>(source.data);
    // Rows still being copied from a category stay tied to it; replacing rows are not.
    prepare(source, std::move(records), rows, replace ? nullptr : state.entriesOf, std::move(listed));
}

void DetailListLoader::reloadEntriesOf(DetailInfoDD& source, const kelvra::CategoryInformationPtr& category,
                                       std::size_t asideFrom, std::function<void()> listed) {
    const std::size_t rows = category->childrens.size();
    if (rows < asideFrom) {
        reload(source, category->childrens, true, asideFrom, std::move(listed));
        return;
    }
    prepare(source, std::make_shared<Records>(), rows, category, std::move(listed));
}

void DetailListLoader::prepare(DetailInfoDD& source, std::shared_ptr<Records> records, std::size_t rows,
                               kelvra::CategoryInformationPtr entriesOf, std::function<void()> listed) {
    State& state = *state_;
    const std::uint64_t generation = ++state.generation;
    // A request on rows still being copied finds them copied: the queue is serial.
    const bool copy = entriesOf && records != state.records;
    state.records = records;
    state.rows = rows;
    state.entriesOf = std::move(entriesOf);
    std::weak_ptr<State> weak = state_;
    platform::dispatch::QueuePtr queue = queue_;
    queue_->async([weak, queue, generation, records, copyOf = copy ? state.entriesOf : nullptr, target = &source,
                   word = source.keyword, direction = source.sortDirection, by = source.sortBy,
                   listed = std::move(listed)]() mutable {
        if (copyOf) *records = copyOf->childrens;
        auto rows = DetailInfoDD::listedRecords(*records, word, direction, by);
        platform::dispatch::mainQueue()->async([weak, queue, generation, target, records = std::move(records),
                                                rows = std::move(rows), listed = std::move(listed)]() mutable {
            const auto state = weak.lock();
            if (!state || generation != state->generation) {
                // A later request (or a cancel) replaced this one: its lists go where they were made.
                queue->async([records = std::move(records), rows = std::move(rows)] {});
                return;
            }
            state->records.reset();
            state->entriesOf.reset();
            // Its only holder by now; copied should anything else still hold it.
            Records taken = records.use_count() == 1 ? std::move(*records) : *records;
            auto replaced = target->takeListed(std::move(taken), std::move(rows));
            queue->async([records = std::move(records), replaced = std::move(replaced)] {});
            if (listed) listed();
        });
    });
}

#include "Data&DD/DetailListLoader.h"

#include "Data&DD/DetailInfoDD.h"
#include "platform/dispatch/Dispatch.h"

#include <cstdint>

using Records = std::vector<kelvra::FileInformationPtr>;

struct DetailListLoader::State {
    std::uint64_t generation = 0;
    std::shared_ptr<Records> records;  // the rows being prepared
};

DetailListLoader::DetailListLoader(std::string queueLabel)
    : queue_(platform::dispatch::makeSerialQueue(std::move(queueLabel))), state_(std::make_shared<State>()) {}

bool DetailListLoader::isLoading() const { return state_->records != nullptr; }

void DetailListLoader::cancel() {
    ++state_->generation;
    state_->records.reset();
}

void DetailListLoader::reload(DetailInfoDD& source, Records data, bool flag, std::size_t asideFrom,
                              std::function<void()> listed) {
    State& state = *state_;
    const std::uint64_t generation = ++state.generation;
    const bool replace = !data.empty() || flag;
    const std::size_t rows = replace ? data.size() : state.records ? state.records->size() : source.data.size();
    if (rows < asideFrom) {
        const auto pending = std::move(state.records);
        if (replace) {
            source.reloadData(std::move(data), flag);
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
    state.records = records;
    std::weak_ptr<State> weak = state_;
    platform::dispatch::QueuePtr queue = queue_;
    queue_->async([weak, queue, generation, records, target = &source, word = source.keyword,
                   direction = source.sortDirection, by = source.sortBy, listed = std::move(listed)]() mutable {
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
            // Its only holder by now; copied should anything else still hold it.
            Records taken = records.use_count() == 1 ? std::move(*records) : *records;
            auto replaced = target->takeListed(std::move(taken), std::move(rows));
            queue->async([records = std::move(records), replaced = std::move(replaced)] {});
            if (listed) listed();
        });
    });
}

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/clean/PrivilegeHelper.h"
#include "engine/clean/ShredFileService.h"
#include "engine/clean/ShredStatus.h"
#include "platform/foundation/URL.h"

namespace kelvra {

// Shreds the files and folders chosen in the shredder: what the user owns and may delete is
// overwritten (ShredFileService) and removed in this process; the rest goes to the helper in one
// Shred event. Links are removed as links, never followed; empty files and other non-regular
// entries have nothing to overwrite and are only removed.
class ShreadService {
public:
    using ShredStatus = kelvra::ShredStatus;
    using ShredType = kelvra::ShredType;
    // Path → (ShredStatus raw value, message).
    using Answer = std::map<std::string, std::pair<int, std::string>>;
    using Completion = std::function<void(bool allSucceeded, const Answer& answer)>;

    ShreadService() = default;

    // Items that do not exist are left out of the answer. `finish` runs exactly once, on the main
    // queue, with true when every reported path succeeded.
    void shred(const std::vector<platform::foundation::URL>& urls, Completion finish);
    // The two halves: each calls `resultProcess` exactly once, on a worker thread, or at once when
    // its list is empty.
    void shredFiles(const std::vector<std::string>& paths, Completion resultProcess);
    // A folder is reported alone: Success once every item inside succeeded and the emptied folders
    // were removed bottom-up; ShredFail (and left in place) otherwise. Folders with nothing inside
    // are neither removed nor reported.
    void shredFolder(const std::vector<std::string>& paths, Completion resultProcess);

    void setOneBufferLimit(std::int64_t limit) { oneBufferLimit_ = limit; }

private:
    struct Batch;
    void shredOne(const std::string& path, const std::shared_ptr<Batch>& batch);
    void sendToHelper(const std::shared_ptr<Batch>& batch);
    HelperProxy helper();
    void forgetHelper(const HelperProxy& proxy);

    std::mutex mutex_;
    HelperProxy privilegeHelper_;  // guarded by mutex_; dropped when its connection fails
    std::int64_t oneBufferLimit_ = ShredFileService::kDefaultOneBufferLimit;
};

}  // namespace kelvra

/*
 * Finishes a clean on the privileged side and reports it. `deleteHelperFile` sends every leaf the
 * direct pass could not or may not remove to the helper, as a path-keyed dictionary whose numbered
 * slots point into an index table. `handleReply` writes the helper's verdict back onto those
 * leaves. `cleanFinshCount` is raised once by the direct pass and once by whichever helper outcome
 * ends the hand-over, and `allFinish` acts only at 2 and only once, pruning or regrouping the tree
 * before calling the protocol's `allFinish`. Regrouping per clean type comes from a process-wide
 * `CleanRegroupers` registry guarded by a mutex.
 */
#include "engine/clean/HelperCleanService.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "engine/core/FilesKind.h"

namespace kelvra {

namespace {

// Reported as the error text when no helper connection can be had.
constexpr const char* kNoHelper = "Cann't Get Helper.Unkown reason.";
// Used by `updateErrorInfo` when the given description is absent or empty.
constexpr const char* kInstallFail = "Install Fail!";

// Guards the process-wide registry, whose function-local static is built on first use.
std::mutex regroupersMutex;
CleanRegroupers& regroupersStorage() {
    static CleanRegroupers regroupers;
    return regroupers;
}

// Reads `deleteStatus` with an atomic load.
std::int64_t status(const FileInformationPtr& file) {
    return file->deleteStatus.load();
}

void setStatus(const FileInformationPtr& file, DeleteStatus value) {
    file->deleteStatus = static_cast<std::int64_t>(value);
}

// Counts the checked leaves of a tree when no engine registered its own regrouping.
void countLeaves(const FileInformationPtr& file, RegroupResult& result) {
    if (!file->childrens.empty()) {
        for (const auto& child : file->childrens) {
            countLeaves(child, result);
        }
        return;
    }
    // A leaf still Deleteing was sent but never answered as removed, so it counts as failed just
    // like DeleteError; None leaves count neither way. Each failure's text ends with a comma.
    const auto value = status(file);
    if (value == static_cast<std::int64_t>(DeleteStatus::DeleteSuccess)) {
        result.deleteSize += file->size;
    } else if (value == static_cast<std::int64_t>(DeleteStatus::Deleteing) ||
               value == static_cast<std::int64_t>(DeleteStatus::DeleteError)) {
        result.errorFiles.push_back(file);
        result.errorText += file->deleteErrorDesc + ",";
    }
}

RegroupResult countCategory(const CategoryInformationPtr& category) {
    RegroupResult result;
    // A missing category yields an empty result.
    if (category) {
        for (const auto& child : category->childrens) {
            countLeaves(child, result);
        }
    }
    return result;
}

// Accepts only a whole, non-empty decimal string: "12" gives 12, while "12a" and "" give nothing.
// This keeps the named keys of a reply entry out of the slot loop.
std::optional<std::size_t> decimalKey(const std::string& key) {
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (ec != std::errc() || end != key.data() + key.size() || key.empty()) {
        return std::nullopt;
    }
    return value;
}

// Returns how many leaves under `file` ended as neither DeleteSuccess nor None, collecting them
// and their texts; 0 means the subtree holds no failure.
std::int64_t getNodeDeleteStatus(const FileInformationPtr& file, FileSet& failed, std::string& text) {
    if (!file->childrens.empty()) {
        std::int64_t sum = 0;
        for (const auto& child : file->childrens) {
            sum += getNodeDeleteStatus(child, failed, text);
        }
        return sum;
    }
    const auto value = status(file);
    if (value == static_cast<std::int64_t>(DeleteStatus::DeleteSuccess) ||
        value == static_cast<std::int64_t>(DeleteStatus::None)) {
        return 0;
    }
    failed.insert(file);
    text += file->deleteErrorDesc + ",";
    return 1;
}

void updateSubInfo(const FileInformationPtr& file) {
    std::vector<std::size_t> noted;
    for (std::size_t i = 0; i < file->childrens.size(); ++i) {
        const auto& child = file->childrens[i];
        // Recurses into partly checked children, and notes the checked children that were removed.
        if (child->state == -1) {
            updateSubInfo(child);
        } else if (child->state == 1 &&
                   status(child) == static_cast<std::int64_t>(DeleteStatus::DeleteSuccess)) {
            noted.push_back(i);
        }
    }
    // Erases from the back so earlier indices stay valid; noted 1 and 3 erase 3, then 1.
    for (auto it = noted.rbegin(); it != noted.rend(); ++it) {
        file->childrens.erase(file->childrens.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    file->state = 0;
}

// Renumbers `files` by position under `parentFinderID`, prunes each non-leaf with `updateSubInfo`,
// and replaces its size with the sum of what remains, while leaves keep their size. Leaves of 10
// and 30 under a folder give the folder 40, and the total is returned.
std::int64_t updateChildrenInfo(std::vector<FileInformationPtr>& files, std::int64_t parentFinderID) {
    std::int64_t total = 0;
    for (std::size_t m = 0; m < files.size(); ++m) {
        const auto& file = files[m];
        file->state = 0;
        file->parentFinderID = parentFinderID;
        file->setFinderID(static_cast<std::int64_t>(m));
        if (!file->childrens.empty()) {
            updateSubInfo(file);
            file->size = updateChildrenInfo(file->childrens, file->finderID());
        }
        total += file->size;
    }
    return total;
}

}  // namespace

// Returns a copy, so a regrouper runs without holding the lock.
CleanRegroupers CleanRegroupers::get() {
    std::lock_guard lock(regroupersMutex);
    return regroupersStorage();
}

void CleanRegroupers::set(CleanRegroupers regroupers) {
    std::lock_guard lock(regroupersMutex);
    regroupersStorage() = std::move(regroupers);
}

// Changes the registry in place under the lock, so `change` must not call `get`, `set` or
// `update`, as the mutex is not recursive.
void CleanRegroupers::update(const std::function<void(CleanRegroupers&)>& change) {
    std::lock_guard lock(regroupersMutex);
    change(regroupersStorage());
}

HelperCleanService::HelperCleanService(std::shared_ptr<CleanServiceProtocol> finishService,
                                       CleanServiceType cleanType,
                                       std::vector<CategoryInformationPtr> cleanCategorys)
    : finishService(std::move(finishService)),
      cleanCategorys(std::move(cleanCategorys)),
      cleanType(cleanType) {}

// Follows the trash layout <trash>/files/<name> with <trash>/info/<name>.trashinfo, for a trash
// folder named "Trash" or starting with ".Trash-". For example, /m/.Trash-5/files/a.txt drops
// /m/.Trash-5/info/a.txt.trashinfo. Other paths and a failed removal are ignored.
void HelperCleanService::removeTrashInfo(const std::string& path) {
    const std::filesystem::path item(path);
    const auto files = item.parent_path();
    const auto trash = files.parent_path();
    const std::string trashName = trash.filename().string();
    if (files.filename() != "files" || (trashName != "Trash" && trashName.rfind(".Trash-", 0) != 0)) {
        return;
    }
    std::error_code ec;
    std::filesystem::remove(trash / "info" / (item.filename().string() + ".trashinfo"), ec);
}

void HelperCleanService::commonFinish() {
    ++cleanFinshCount;
    allFinish();
}

// Counts as the finish of the hand-over and records the error status.
void HelperCleanService::updateErrorInfo(int statusValue, const std::optional<std::string>& desc) {
    ++cleanFinshCount;
    errorStatus = statusValue;
    errorDesc = desc && !desc->empty() ? *desc : std::string(kInstallFail);
    allFinish();
}

void HelperCleanService::addToEventDict(const FileInformationPtr& file, platform::ipc::Dictionary& eventDict,
                                        std::vector<FileInformationPtr>& indexTable) {
    if (!file->childrens.empty()) {
        for (const auto& child : file->childrens) {
            addToEventDict(child, eventDict, indexTable);
        }
        return;
    }
    // A leaf the direct pass already removed is not sent again; every leaf sent counts as failed
    // until the helper says otherwise.
    if (status(file) == static_cast<std::int64_t>(DeleteStatus::DeleteSuccess)) {
        return;
    }
    const std::string path = file->url.path();
    // A leaf without a path cannot be sent, so it fails at once.
    if (path.empty()) {
        setStatus(file, DeleteStatus::DeleteError);
        return;
    }
    // Each sent leaf takes the next index table slot, and leaves sharing a path share its entry,
    // so duplicates are kept: two leaves of "/x" at indices 4 and 7 give "/x": {"0": 4, "1": 7}.
    setStatus(file, DeleteStatus::Deleteing);
    const auto index = indexTable.size();
    indexTable.push_back(file);
    auto& entry = eventDict[path];
    if (!entry.is_object()) {
        entry = platform::ipc::Dictionary::object();
    }
    entry[std::to_string(entry.size())] = index;
}

void HelperCleanService::deleteHelperFile() {
    // Nothing is left for the helper, so the second finish count comes at once.
    if (helperDelete.empty() && commonDeleteAbnormal.empty()) {
        ++cleanFinshCount;
        allFinish();
        return;
    }
    auto& client = PrivilegeHelper::shard();
    const std::string service = PrivilegeHelper::serviceName();
    // A connection is fetched once and then kept; it is looked up only when a service name exists
    // or the client has a proxy override.
    if (!privilegeHelper && (!service.empty() || client.hasProxyOverride())) {
        auto [proxy, text] = client.getHelperTool(service, PrivilegeHelper::kSystemDomain);
        if (!proxy) {
            updateErrorInfo(3, text);
            return;
        }
        privilegeHelper = proxy;
    }
    if (!privilegeHelper) {
        updateErrorInfo(3, std::string(kNoHelper));
        return;
    }
    platform::ipc::Dictionary eventDict = platform::ipc::Dictionary::object();
    auto indexTable = std::make_shared<std::vector<FileInformationPtr>>();
    for (const auto& file : commonDeleteAbnormal) {
        addToEventDict(file, eventDict, *indexTable);
    }
    for (const auto& file : helperDelete) {
        addToEventDict(file, eventDict, *indexTable);
    }
    // Every leaf was already removed or had no path, so the helper is not called.
    if (eventDict.empty()) {
        ++cleanFinshCount;
        allFinish();
        return;
    }
    // The reply and error handlers hold the service and the index table, keeping both alive until
    // the helper answers.
    auto self = shared_from_this();
    privilegeHelper->handleEvent(
        static_cast<int32_t>(platform::ipc::HelperHanldeEventID::Delete), eventDict,
        [self, indexTable](bool, int32_t, const platform::ipc::Dictionary& results) {
            self->handleReply(results, *indexTable);
        },
        [self](const std::string& reason) { self->updateErrorInfo(3, reason); });
}

void HelperCleanService::handleReply(const platform::ipc::Dictionary& results,
                                     const std::vector<FileInformationPtr>& indexTable) {
    if (results.is_object()) {
        // Each entry is keyed by path; an entry without a numeric DeleteStatus is skipped, which
        // leaves its leaves Deleteing and so counted as failed later.
        for (const auto& [path, entry] : results.items()) {
            if (!entry.is_object()) {
                continue;
            }
            const auto statusValue = entry.find(platform::ipc::keys::DeleteStatus);
            if (statusValue == entry.end() || !statusValue->is_number()) {
                continue;
            }
            // The verdict applies to every leaf listed under that path.
            const bool succeeded = platform::ipc::readInt32(*statusValue) == platform::ipc::kPathDone;
            const auto desc = entry.find(platform::ipc::keys::DeleteDesc);
            const std::string text = desc != entry.end() && desc->is_string() ? desc->get<std::string>() : "";
            for (const auto& [key, value] : entry.items()) {
                const auto slot = decimalKey(key);
                const auto index = platform::ipc::readInt32(value);
                // Slots whose keys are not decimal, or whose index falls outside the table, are
                // ignored.
                if (!slot || !index || *index < 0 || static_cast<std::size_t>(*index) >= indexTable.size()) {
                    continue;
                }
                const auto& leaf = indexTable[static_cast<std::size_t>(*index)];
                if (succeeded) {
                    helperDeleteSize += leaf->size;
                    setStatus(leaf, DeleteStatus::DeleteSuccess);
                } else {
                    setStatus(leaf, DeleteStatus::DeleteError);
                    leaf->deleteErrorDesc = text;
                }
            }
            if (succeeded) {
                // Trash records are cleaned up for each removed path.
                removeTrashInfo(path);
            }
        }
    }
    // Counts as the hand-over's finish even when the reply was not a dictionary.
    ++cleanFinshCount;
    allFinish();
}

std::pair<std::vector<FileInformationPtr>, std::string> HelperCleanService::sortCategory(
    HelperCleanService& run) {
    FileSet failed;
    std::string text;
    auto& categories = run.cleanCategorys;
    std::map<std::size_t, std::vector<std::size_t>> noted;
    // Unchecked categories are left as they are. In the others, a child counts as cleaned when it
    // is checked and no leaf under it failed, and every failed leaf under any child still goes to
    // `failed` and `text`.
    for (std::size_t c = 0; c < categories.size(); ++c) {
        if (categories[c]->state == 0) {
            continue;
        }
        for (std::size_t i = 0; i < categories[c]->childrens.size(); ++i) {
            const auto& child = categories[c]->childrens[i];
            if (getNodeDeleteStatus(child, failed, text) == 0 && child->state == 1) {
                noted[c].push_back(i);
            }
        }
    }
    // Categories and children are erased from the highest index down so pending indices stay
    // valid; an emptied category flagged `needRemoveCategory` is removed too.
    for (auto it = noted.rbegin(); it != noted.rend(); ++it) {
        auto& category = categories[it->first];
        for (auto child = it->second.rbegin(); child != it->second.rend(); ++child) {
            category->childrens.erase(category->childrens.begin() + static_cast<std::ptrdiff_t>(*child));
        }
        if (category->needRemoveCategory && category->childrens.empty()) {
            categories.erase(categories.begin() + static_cast<std::ptrdiff_t>(it->first));
        }
    }
    // Categories are renumbered only when the first one is removable.
    if (!categories.empty() && categories.front()->needRemoveCategory) {
        for (std::size_t k = 0; k < categories.size(); ++k) {
            categories[k]->setFinderID(static_cast<std::int64_t>(k));
        }
    }
    // Sizes are rebuilt from what remains, and every category's state is reset to unchecked.
    for (std::size_t k = 0; k < categories.size(); ++k) {
        categories[k]->size = updateChildrenInfo(categories[k]->childrens, static_cast<std::int64_t>(k));
        categories[k]->state = 0;
    }
    return {std::vector<FileInformationPtr>(failed.begin(), failed.end()), text};
}

void HelperCleanService::allFinish() {
    // Acts only at the second finish count, and the atomic exchange lets only the first such
    // caller report.
    if (cleanFinshCount != 2 || reported_.exchange(true)) {
        return;
    }
    finishService->percent(0.75f);
    if (cleanType == CleanServiceType::Common) {
        // For Common, the failure text from pruning replaces any earlier description, while
        // `errorStatus` keeps what `updateErrorInfo` set.
        auto [failed, text] = sortCategory(*this);
        errorDesc = text;
        finishService->allFinish(cleanCategorys, commonDeleteSize + helperDeleteSize, failed, errorStatus,
                                 errorDesc);
        return;
    }
    // Other types use the registered regrouper on their first category, falling back to counting
    // its leaves.
    const auto regroupers = CleanRegroupers::get();
    const CategoryInformationPtr first = cleanCategorys.empty() ? nullptr : cleanCategorys.front();
    RegroupResult result;
    switch (cleanType) {
        case CleanServiceType::LargeAndOldFile:
            result = regroupers.largeAndOldFile ? regroupers.largeAndOldFile(first) : countCategory(first);
            break;
        case CleanServiceType::Duplicate:
            result = regroupers.duplicate ? regroupers.duplicate(first) : countCategory(first);
            break;
        case CleanServiceType::Similar:
            result = regroupers.similar ? regroupers.similar(first) : countCategory(first);
            break;
        case CleanServiceType::AnalysisDisk:
            result = regroupers.diskAnalysis ? regroupers.diskAnalysis(first) : countCategory(first);
            break;
        case CleanServiceType::Uninstall:
            // Uninstall needs both a regrouper and feature information; otherwise every category
            // is counted and the results are summed.
            if (regroupers.uninstall && featureInformation) {
                result = regroupers.uninstall(featureInformation);
            } else {
                for (const auto& category : cleanCategorys) {
                    auto part = countCategory(category);
                    result.deleteSize += part.deleteSize;
                    result.errorFiles.insert(result.errorFiles.end(), part.errorFiles.begin(),
                                             part.errorFiles.end());
                    result.errorText += part.errorText;
                }
            }
            // Only Uninstall lets the regrouping replace the categories handed back.
            if (result.categories) {
                cleanCategorys = *result.categories;
            }
            break;
        case CleanServiceType::Common:
            break;
    }
    // Any failed leaf turns the status into 3, with the joined failure texts as the description.
    if (!result.errorFiles.empty()) {
        errorStatus = 3;
        errorDesc = result.errorText;
    }
    finishService->allFinish(cleanCategorys, result.deleteSize, result.errorFiles, errorStatus, errorDesc);
}

}  // namespace kelvra

/*
 * Drives a clean: each public entry queues one block through `run`, which builds a
 * `HelperCleanService`, lets an entry-specific lambda mark the chosen nodes, then calls
 * `deleteFiles`. Marking sets a node's status to Deleteing and files it in `commonDelete` or
 * `helperDelete` according to `canDelete`. A node in state 1 is taken whole, while a node in state
 * -1 is searched for its checked part. `deleteFiles` removes the `commonDelete` trees directly and
 * moves failed ones to `commonDeleteAbnormal`. The rest is left to `HelperCleanService`, whose two
 * finish counts decide when `allFinish` is reported.
 */
#include "engine/clean/CleanService.h"

#include <filesystem>
#include <system_error>

#include "engine/core/FilesKind.h"
#include "platform/dispatch/Dispatch.h"

namespace kelvra {

namespace {

constexpr int kDeleteing = static_cast<int>(DeleteStatus::Deleteing);

// State 1 takes the child whole; any other non-zero state goes to `handleMixStatus`, which acts on
// -1 alone, so other values leave the child unmarked.
void markChildren(const std::vector<FileInformationPtr>& children, HelperCleanService& run) {
    for (const auto& child : children) {
        if (child->state == 1) {
            CleanService::updateDeleteStatus(child, kDeleteing, run);
        } else if (child->state != 0) {
            CleanService::handleMixStatus(child, run);
        }
    }
}

// A checked node has every child marked, whatever the child's own state; a partly checked one only
// its checked part.
void markUnder(std::int64_t state, const std::vector<FileInformationPtr>& children, HelperCleanService& run) {
    if (state == 1) {
        for (const auto& child : children) {
            CleanService::updateDeleteStatus(child, kDeleteing, run);
        }
    } else if (state != 0) {
        markChildren(children, run);
    }
}

// A path with a component ending in ".photoslibrary" lies inside a Photos library package.
bool insidePhotosLibrary(const std::string& path) {
    static const std::string suffix = ".photoslibrary";
    // Each occurrence is tried, since an earlier one may sit inside a longer name:
    // "/p/a.photoslibrary2/b.photoslibrary" fails at the first and matches at the end.
    for (std::size_t at = path.find(suffix); at != std::string::npos; at = path.find(suffix, at + 1)) {
        const std::size_t end = at + suffix.size();
        if (end == path.size() || path[end] == '/') return true;
    }
    return false;
}

// Masters and derivatives belong to the library's database, which would be left pointing at
// missing files: a similar-images clean never deletes inside a library and reports those as failed.
void keepPhotosLibraryItems(const std::vector<FileInformationPtr>& records, HelperCleanService& clean) {
    for (const auto& file : records) {
        // Recurses into every subtree before checking the node itself, so a marked record is found
        // at any depth.
        keepPhotosLibraryItems(file->childrens, clean);
        if (file->deleteStatus != kDeleteing || !insidePhotosLibrary(file->url.path())) continue;
        file->deleteStatus = static_cast<std::int64_t>(DeleteStatus::DeleteError);
        file->deleteErrorDesc = "Photos library items are not deleted.";
        // Dropping it from both sets keeps it out of the direct pass and out of the helper's
        // request, so its DeleteError survives to the report.
        clean.commonDelete.erase(file);
        clean.helperDelete.erase(file);
    }
}

}  // namespace

void CleanService::run(std::vector<CategoryInformationPtr> categories, CleanServiceType cleanType,
                       std::shared_ptr<CleanServiceProtocol> finishService, FeatureInformationPtr featureInfo,
                       std::function<void(HelperCleanService&)> mark) {
    platform::dispatch::globalQueue(platform::dispatch::QoS::Default)
        ->async([categories = std::move(categories), cleanType, finishService = std::move(finishService),
                 featureInfo = std::move(featureInfo), mark = std::move(mark)] {
            // Made shared because the helper hand-over keeps the service alive through
            // `shared_from_this` until the reply arrives.
            auto clean = std::make_shared<HelperCleanService>(finishService, cleanType, categories);
            clean->featureInformation = featureInfo;
            // Marking runs inside the block, after the entry point has already returned.
            mark(*clean);
            deleteFiles(clean);
        });
}

void CleanService::cleanCategorys(const std::vector<CategoryInformationPtr>& cleanCategorys,
                                  CleanServiceType cleanType,
                                  std::shared_ptr<CleanServiceProtocol> finishService,
                                  const FeatureInformationPtr& featureInfo) {
    run(cleanCategorys, cleanType, std::move(finishService), featureInfo, [](HelperCleanService& clean) {
        for (const auto& category : clean.cleanCategorys) {
            markUnder(category->state, category->childrens, clean);
        }
    });
}

void CleanService::cleanLargeAndOldCategorys(const CategoryInformationPtr& allCategory,
                                             CleanServiceType cleanType,
                                             std::shared_ptr<CleanServiceProtocol> finishService) {
    // Only directly checked children count; a partly checked child (-1) is not searched.
    run({allCategory}, cleanType, std::move(finishService), nullptr,
        [allCategory](HelperCleanService& clean) {
            for (const auto& child : allCategory->childrens) {
                if (child->state == 1) {
                    updateDeleteStatus(child, kDeleteing, clean);
                }
            }
        });
}

void CleanService::cleanDuplicateAndSimilarCategorys(const CategoryInformationPtr& allCategory,
                                                     CleanServiceType cleanType,
                                                     std::shared_ptr<CleanServiceProtocol> finishService) {
    run({allCategory}, cleanType, std::move(finishService), nullptr,
        [allCategory, cleanType](HelperCleanService& clean) {
            for (const auto& group : allCategory->childrens) {
                markUnder(group->state, group->childrens, clean);  // the group node itself is never marked
            }
            // Runs after every group is marked, so it can undo marks made by either branch of
            // `markUnder`.
            if (cleanType == CleanServiceType::Similar) keepPhotosLibraryItems(allCategory->childrens, clean);
        });
}

void CleanService::cleanDiskAnalysis(const CategoryInformationPtr& allCategory, CleanServiceType cleanType,
                                     std::shared_ptr<CleanServiceProtocol> finishService,
                                     const FeatureInformationPtr&) {
    run({allCategory}, cleanType, std::move(finishService), nullptr,
        [allCategory](HelperCleanService& clean) {
            // Only the first child is treated as the tree's root; any other children are ignored.
            if (allCategory->childrens.empty()) {
                return;
            }
            const auto& root = allCategory->childrens.front();
            if (root->state == 1) {
                updateDeleteStatus(root, kDeleteing, clean);
            } else if (root->state == -1) {
                handleMixStatus(root, clean);
            }
        });
}

void CleanService::updateDeleteStatus(const FileInformationPtr& file, int status,
                                      HelperCleanService& helperService) {
    file->deleteStatus = status;
    // Only the top marked node is filed; its descendants are reached later by the recursion in
    // `deleteFile` and `addToEventDict`.
    if (file->canDelete) {
        helperService.commonDelete.insert(file);
    } else {
        helperService.helperDelete.insert(file);
    }
}

void CleanService::handleMixStatus(const FileInformationPtr& childrens, HelperCleanService& helperService) {
    if (childrens->state != -1) {
        return;
    }
    markChildren(childrens->childrens, helperService);
}

int CleanService::deleteFile(const FileInformationPtr& file) {
    // A non-leaf is never removed itself: its leaves are removed one by one, and a failure below
    // marks it DeleteError, while with no failure it keeps Deleteing. For example, three leaves
    // with one failing return 1.
    if (!file->childrens.empty()) {
        int failed = 0;
        for (const auto& child : file->childrens) {
            failed += deleteFile(child);
        }
        if (failed > 0) {
            file->deleteStatus = static_cast<std::int64_t>(DeleteStatus::DeleteError);
        }
        return failed;
    }
    const std::string path = file->url.path();
    std::error_code ec;
    if (path.empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
    } else if (std::filesystem::remove_all(path, ec) == 0 && !ec) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (ec) {
        file->deleteStatus = static_cast<std::int64_t>(DeleteStatus::DeleteError);
        file->deleteErrorDesc = ec.message();
        return 1;
    }
    file->deleteStatus = static_cast<std::int64_t>(DeleteStatus::DeleteSuccess);
    // A removed item inside a trash folder also loses its .trashinfo record.
    HelperCleanService::removeTrashInfo(path);
    return 0;
}

void CleanService::deleteFiles(const std::shared_ptr<HelperCleanService>& clean) {
    clean->finishService->percent(0.25f);
    // Iterates over a copy because failed records are erased from `commonDelete` inside the loop.
    std::vector<FileInformationPtr> records(clean->commonDelete.begin(), clean->commonDelete.end());
    for (const auto& record : records) {
        if (deleteFile(record) == 0) {
            clean->commonDeleteSize += record->size;
            ++clean->commonDeleteFinishCount;
        } else {
            ++clean->commonDeleteAbnormalCount;
            clean->commonDelete.erase(record);
            // Failed records are retried by the helper, which reads `commonDeleteAbnormal`.
            clean->commonDeleteAbnormal.insert(record);
        }
    }
    clean->finishService->percent(0.5f);
    const auto accounted = clean->commonDeleteAbnormalCount + clean->commonDeleteFinishCount;
    const auto held =
        static_cast<std::int64_t>(clean->commonDelete.size() + clean->commonDeleteAbnormal.size());
    // Each record must be counted exactly once: 5 records with 4 removed and 1 failed give 4 + 1 =
    // 5 against sets of 4 and 1. On a mismatch the clean ends here with status 3, skipping the
    // helper, percent 0.75 and the regrouping.
    if (accounted != held) {
        clean->finishService->allFinish(clean->cleanCategorys,
                                        clean->commonDeleteSize + clean->helperDeleteSize, {}, 3,
                                        "ABNORMAL STATUS!!!");
        return;
    }
    // First of the two finish counts; `deleteHelperFile` supplies the second.
    clean->commonFinish();
    clean->deleteHelperFile();
}

}  // namespace kelvra

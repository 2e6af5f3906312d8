#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SparseText.h"
#include "platform/foundation/URL.h"

namespace kelvra {

class CategoryInformation;
class FileInformation;
using FileInformationPtr = std::shared_ptr<FileInformation>;
using CategoryInformationPtr = std::shared_ptr<CategoryInformation>;

// An image is named, not loaded: the name of a bundle image or a file path; "" is the empty image.
using ImageName = std::string;
using Date = std::chrono::system_clock::time_point;

// One thing a scan found and a clean may remove (file, folder, package, privacy entry, maintenance
// item). Shared by reference between scanners, screens and the clean engine; never copied.
// Children are held strongly, the two back links weakly, so a dropped tree is freed.
class FileInformation {
public:
    // `description` is accepted and not kept: the record has no such field.
    FileInformation(std::int64_t state, std::int64_t finderID, std::int64_t parentFinderID, std::string title,
                    ImageName icon, std::int64_t size, Date date, platform::foundation::URL url,
                    const std::string& description, bool canDelete, bool removeCategory, std::any attachInformation,
                    std::vector<FileInformationPtr> childrens, const CategoryInformationPtr& parentCategoryInfo,
                    std::int64_t fileKind, std::int64_t levelInt, const FileInformationPtr& parentFileInfo);
    FileInformation(const FileInformation&) = delete;
    FileInformation& operator=(const FileInformation&) = delete;

    std::int64_t finderID() const { return finderID_; }
    // Every assignment, also of the same value, takes parentFinderID and size for hashValueString
    // as they are now.
    void setFinderID(std::int64_t value);
    // "finderID:parentFinderID:size:url": the numbers as of the last finderID assignment, the URL
    // the record has. Made when asked: a scan keeps 10^5 records and few are ever compared by it.
    std::string hashValueString() const;

    // Laid out by use, in 64-byte lines after a record's shared count: a clean reads and marks only
    // the first line of each record, a scan links and numbers them through the first two, the rest
    // is read when a record is shown. Passes over 10^5 records then share a few lines per record.
    std::atomic<std::int64_t> state;  // 0 off, 1 on, -1 mixed; ticked by the screens, read by the clean
    std::atomic<std::int64_t> deleteStatus{0};  // a DeleteStatus raw value; written by the clean engine
    std::any attachInformation;
    std::int64_t parentFinderID;

private:
    std::int64_t finderID_;
    std::int64_t hashedParentFinderID_;
    std::int64_t hashedSize_;

public:
    std::int64_t size;
    std::weak_ptr<CategoryInformation> parentCategoryInfo;
    std::weak_ptr<FileInformation> parentFileInfo;
    std::string title;
    platform::foundation::URL url;
    SparseText icon;  // an ImageName
    Date date;
    bool canDelete;
    bool removeCategory;
    std::vector<FileInformationPtr> childrens;
    std::int64_t fileKind;  // a FilesKind raw value
    std::int64_t levelInt;
    SparseText deleteErrorDesc;

    // Same item: finderID, parentFinderID, size and URL equal; nothing else counts.
    bool operator==(const FileInformation& other) const;
    std::size_t hash() const;

    // For sets and maps of shared records, by the record's identity above.
    struct PtrHash {
        std::size_t operator()(const FileInformationPtr& file) const { return file ? file->hash() : 0; }
    };
    struct PtrEqual {
        bool operator()(const FileInformationPtr& a, const FileInformationPtr& b) const {
            return a && b ? *a == *b : a == b;
        }
    };
};

}  // namespace kelvra

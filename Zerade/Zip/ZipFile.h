#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Zerade/Zip/FileEntry.h"
#include "Zerade/Zip/SplitData.h"

namespace zerade {

// A ZIP archive opened read-only from one file or a split set. Opening reads the end records and the
// whole central directory; member data is read when asked for. Used by one thread at a time.
class ZipFile {
public:
    using EntryTable = std::unordered_map<std::string, FileEntryPtr>;

    // Throws PlatformError when the path cannot be examined, else as open(fileWrappers).
    static std::shared_ptr<ZipFile> open(const std::string& path);
    static std::shared_ptr<ZipFile> open(FileWrapperPtr fileWrapper);
    // All segment files of a split archive in any order: "name.z01", "name.z02", ..., "name.zip".
    static std::shared_ptr<ZipFile> openSegments(const std::vector<std::string>& segmentPaths);
    // The segments first segment first.
    static std::shared_ptr<ZipFile> open(std::vector<FileWrapperPtr> fileWrappers);

    // The segment numbers of split-archive files ("z01" is 1, "zip" is the count) in path order.
    // Throws FileError.invalidSegmentFileExtension.
    static std::vector<std::int64_t> segmentNumbers(const std::vector<std::string>& segmentPaths);

    SplitData& fileData() noexcept { return *fileData_; }
    // Members by name, without those under "__MACOSX/".
    const EntryTable& entries() const noexcept { return entries_; }
    void setEntries(EntryTable entries) { entries_ = std::move(entries); }
    // The keys of entries(), in no particular order.
    std::vector<std::string> filenames() const;
    // The names of entries() in central directory order (names added by setEntries last, unordered).
    std::vector<std::string> filenamesInDirectoryOrder() const;
    const std::optional<std::string>& comment() const noexcept { return comment_; }
    void setComment(std::optional<std::string> comment) { comment_ = std::move(comment); }

    // Throws FileError.doesNotExist for a name not in entries(), else the extraction's errors.
    Bytes read(const std::string& filename);
    // The same into `output`, reusing its memory.
    void read(const std::string& filename, Bytes& output);
    // read() with every failure turned into none.
    std::optional<Bytes> operator[](const std::string& filename);

    // Walks the names as they were when the iterator was made.
    class Iterator {
    public:
        explicit Iterator(std::vector<std::string> names) : names_(std::move(names)) {}
        std::optional<std::string> next();

    private:
        std::vector<std::string> names_;
        std::size_t index_ = 0;
    };
    Iterator makeIterator() const { return Iterator(filenames()); }

    explicit ZipFile(std::vector<FileWrapperPtr> fileWrappers);

private:
    std::shared_ptr<SplitData> fileData_;
    EntryTable entries_;
    std::vector<std::string> directoryOrder_;
    std::optional<std::string> comment_;
};

}  // namespace zerade

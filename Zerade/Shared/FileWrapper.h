#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Zerade/Shared/SwappableInteger.h"

namespace zerade {

// Bytes held for reading: a file's contents loaded once, or the bytes a wrapper was made over.
class LoadedContents {
public:
    virtual ~LoadedContents() = default;
    virtual const std::uint8_t* data() const noexcept = 0;
    virtual std::size_t size() const noexcept = 0;
};

// A handle on one file as it was when the handle was made: whether it is a regular file, and its
// whole contents on request. Also made over bytes in memory (documents held by the caller, tests).
class FileWrapper {
public:
    enum class Kind { regularFile, directory, other };

    // Follows symbolic links. Throws PlatformError with errno when the path cannot be examined.
    static std::shared_ptr<FileWrapper> fromPath(const std::string& path);
    static std::shared_ptr<FileWrapper> fromBytes(Bytes contents);

    Kind kind() const noexcept { return kind_; }
    bool isRegularFile() const noexcept { return kind_ == Kind::regularFile; }
    const std::string& path() const noexcept { return path_; }
    // The whole contents, or none when this is not a regular file or it cannot be read.
    std::optional<Bytes> regularFileContents() const;
    // The same contents without copying them into a vector: a file is read into memory of its own
    // (huge pages where the system gives them), bytes in memory are shared. Null when there are none.
    std::shared_ptr<const LoadedContents> loadContents() const;

    FileWrapper(Kind kind, std::string path, std::shared_ptr<const Bytes> contents);

private:
    Kind kind_;
    std::string path_;
    std::shared_ptr<const Bytes> contents_;
};

using FileWrapperPtr = std::shared_ptr<FileWrapper>;

}  // namespace zerade

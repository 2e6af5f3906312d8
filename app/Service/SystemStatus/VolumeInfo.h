#pragma once

#include <QIcon>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Volumes.h"

namespace app {

// Kinds of storage use, in case order.
enum class FileTypeName { Apps, Music, Movie, Picture, Mail, IOS, iCloud, iTunes, Document, Other, Available, Calculating };
std::string name(FileTypeName kind);

struct FileType {
    FileTypeName name;
    int64_t bytes = 0;
    double percent = 0;  // share of the capacity as a fraction
};

// A volume's capacity split by kind: starts as "Calculating" and "Available"; measured kinds are
// appended. Shares of a zero capacity are 0.
struct FileDistribution {
    int64_t capacity = 0;
    int64_t available = 0;
    std::vector<FileType> distribution;

    // The remainder: capacity minus every entry that is not "Calculating".
    FileType other() const;
};

class VolumeInfo;
using VolumeInfoPtr = std::shared_ptr<VolumeInfo>;

// One mounted volume. Capacity and available space are read from the file system on every request,
// so a free-space text never shows what was free when the record was made. Main thread only.
class VolumeInfo {
public:
    static constexpr int64_t calculateModule = 4;

    // The record of a mounted volume. When its capacity cannot be read the record keeps its
    // defaults (no name, 0 bytes, local, no distribution) and "Error in mount volumes" goes to the
    // system log.
    explicit VolumeInfo(const platform::foundation::Volume& volume);

    std::optional<std::string> name;
    std::optional<std::string> volumeType;
    QIcon image;
    bool removable = false;
    std::optional<FileDistribution> fileDistribution;
    bool isLocal = true;
    bool startCalculating = false;

    int64_t capacity() const;
    int64_t available() const;
    const std::string& mountPoint() const { return mountPoint_; }

    void updateDistribution(FileTypeName kind, int64_t size);
    void recalculateFileDistribution();

    static FileDistribution initDistributionWithCapacity(int64_t capacity, int64_t available);
    // Every mounted volume the user keeps files on, the main volume (the mount holding "/") first.
    static std::vector<VolumeInfoPtr> mountedVolumes();
    // The first record of volumes(), filling it on first use; null when nothing is mounted.
    static VolumeInfoPtr getMainVolume();
    static std::vector<VolumeInfoPtr>& volumes();

private:
    std::optional<platform::foundation::VolumeCapacity> readCapacity() const;

    std::string mountPoint_;
    int64_t capacity_ = 0;   // as read when the record was made; used when a fresh read fails
    int64_t available_ = 0;
};

}  // namespace app

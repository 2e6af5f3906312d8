/*
 * Builds records of mounted volumes from platform::foundation::Volumes and tracks how each
 * volume's capacity splits among kinds of files. A VolumeInfo reads capacity when constructed and
 * again on every capacity() or available() call, falling back to the construction figures when a
 * read fails. Its FileDistribution starts with a Calculating entry for the used space plus an
 * Available entry; updateDistribution adds measured kinds, and recalculateFileDistribution shrinks
 * Calculating to what remains, renaming it Other once calculateModule entries exist. A
 * process-wide list from volumes() caches the records, main volume first.
 */
#include "Service/SystemStatus/VolumeInfo.h"

#include <syslog.h>

#include <algorithm>
#include <set>

namespace app {

using platform::foundation::Volume;
using platform::foundation::Volumes;

namespace {

// Share as a fraction of capacity; a zero capacity gives 0.0.
double fraction(int64_t bytes, int64_t capacity) {
    return capacity == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(capacity);
}

// File-system types treated as remote; any other type, including an empty or unknown one, counts
// as local.
bool isNetworkFileSystem(const std::string& type) {
    static const std::set<std::string> network = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs",
                                                  "9p", "ceph", "glusterfs", "davfs", "fuse.sshfs",
                                                  "fuse.rclone", "fuse.s3fs", "fuse.davfs2", "lustre"};
    return network.count(type) != 0;
}

// Byte counts above INT64_MAX are capped there, so the signed cast never turns negative.
int64_t clamp(uint64_t bytes) {
    return static_cast<int64_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(INT64_MAX)));
}

}  // namespace

// Display text for each kind; IOS shows as "iOS Backup".
std::string name(FileTypeName kind) {
    switch (kind) {
        case FileTypeName::Apps: return "Apps";
        case FileTypeName::Music: return "Music";
        case FileTypeName::Movie: return "Movie";
        case FileTypeName::Picture: return "Picture";
        case FileTypeName::Mail: return "Mail";
        case FileTypeName::IOS: return "iOS Backup";
        case FileTypeName::iCloud: return "iCloud";
        case FileTypeName::iTunes: return "iTunes";
        case FileTypeName::Document: return "Document";
        case FileTypeName::Other: return "Other";
        case FileTypeName::Available: return "Available";
        case FileTypeName::Calculating: return "Calculating";
    }
    return "Other";
}

// Available counts as measured. Example: capacity 500 with Calculating 200, Available 200 and Apps
// 100 sums 300 measured, so Other is 200 bytes, 0.4.
FileType FileDistribution::other() const {
    int64_t measured = 0;
    for (const auto& entry : distribution) {
        if (entry.name != FileTypeName::Calculating) measured += entry.bytes;
    }
    return {FileTypeName::Other, capacity - measured, fraction(capacity - measured, capacity)};
}

VolumeInfo::VolumeInfo(const Volume& volume) : mountPoint_(volume.mountPoint) {
    const auto space = readCapacity();
    // mountPoint_ is already set, so a later capacity() or available() call retries the read.
    if (!space) {
        syslog(LOG_ERR, "Error in mount volumes");
        return;
    }
    name = volume.name();
    capacity_ = clamp(space->total);
    available_ = clamp(space->available);
    removable = volume.removable;
    isLocal = !isNetworkFileSystem(volume.fileSystem);
    fileDistribution = initDistributionWithCapacity(capacity_, available_);
    image = QIcon::fromTheme(removable ? QStringLiteral("drive-removable-media") : QStringLiteral("drive-harddisk"));
}

std::optional<platform::foundation::VolumeCapacity> VolumeInfo::readCapacity() const {
    if (mountPoint_.empty()) return std::nullopt;
    return Volumes::capacity(mountPoint_);
}

int64_t VolumeInfo::capacity() const {
    const auto space = readCapacity();
    return space ? clamp(space->total) : capacity_;
}

int64_t VolumeInfo::available() const {
    const auto space = readCapacity();
    return space ? clamp(space->available) : available_;
}

FileDistribution VolumeInfo::initDistributionWithCapacity(int64_t capacity, int64_t available) {
    FileDistribution result;
    result.capacity = capacity;
    result.available = available;
    // Example: capacity 1000 and available 250 give Calculating 750 bytes at 0.75 and Available
    // 250 at 0.25; a capacity of 0 gives both 0.
    result.distribution = {{FileTypeName::Calculating, capacity - available, capacity == 0 ? 0.0 : 1.0 - fraction(available, capacity)},
                           {FileTypeName::Available, available, fraction(available, capacity)}};
    return result;
}

void VolumeInfo::updateDistribution(FileTypeName kind, int64_t size) {
    // A record whose construction could not read capacity has no distribution, and the update is
    // ignored.
    if (!fileDistribution) return;
    auto& entries = fileDistribution->distribution;
    const double share = fraction(size, fileDistribution->capacity);
    // A kind already present is overwritten in place and returns without touching other entries;
    // only a newly appended kind triggers recalculation.
    for (auto& entry : entries) {
        if (entry.name == kind) {
            entry.bytes = size;
            entry.percent = share;
            return;
        }
    }
    entries.push_back({kind, size, share});
    recalculateFileDistribution();
}

void VolumeInfo::recalculateFileDistribution() {
    if (!fileDistribution) return;
    auto& entries = fileDistribution->distribution;
    const size_t n = entries.size();
    for (size_t i = 0; i < n; ++i) {
        if (entries[i].name == FileTypeName::Calculating) {
            const FileType remainder = fileDistribution->other();
            entries[i].bytes = remainder.bytes;
            // Once the list holds calculateModule (4) entries, for example Calculating, Available,
            // Apps and Music, the remainder entry is renamed Other, and other() counts it as
            // measured from then on.
            if (static_cast<int64_t>(n) == calculateModule) entries[i].name = FileTypeName::Other;
        }
        // Every entry's percent is recomputed against the stored capacity, including entries set
        // by updateDistribution.
        entries[i].percent = fraction(entries[i].bytes, fileDistribution->capacity);
    }
}

std::vector<VolumeInfoPtr> VolumeInfo::mountedVolumes() {
    auto mounted = Volumes::mounted();
    // stable_partition moves main volumes to the front and keeps the mount order within each
    // group.
    std::stable_partition(mounted.begin(), mounted.end(), [](const Volume& v) { return v.isMain; });
    std::vector<VolumeInfoPtr> records;
    records.reserve(mounted.size());
    // Each constructor queries its volume's capacity, so building the list touches every mount.
    for (const auto& volume : mounted) records.push_back(std::make_shared<VolumeInfo>(volume));
    return records;
}

std::vector<VolumeInfoPtr>& VolumeInfo::volumes() {
    // One list per process, created on first call; callers get a reference and may fill or replace
    // it.
    static std::vector<VolumeInfoPtr> list;
    return list;
}

VolumeInfoPtr VolumeInfo::getMainVolume() {
    auto& list = volumes();
    // The list is filled only while empty; getMainVolume never refreshes a non-empty list.
    if (list.empty()) list = mountedVolumes();
    return list.empty() ? nullptr : list.front();
}

}  // namespace app

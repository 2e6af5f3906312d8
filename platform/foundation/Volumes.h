#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::foundation {

struct Volume {
    std::string mountPoint;
    std::string device;      // mount source ("/dev/sda1", "overlay")
    std::string fileSystem;  // "ext4", "overlay", "vfat"
    std::string rootInFileSystem;  // the folder of the file system mounted here ("/" unless a bind or subvolume)
    unsigned major = 0;
    unsigned minor = 0;
    bool readOnly = false;
    bool isMain = false;  // holds "/"
    bool removable = false;

    // The mount point's last component, "/" for the main volume.
    std::string name() const;
};

struct VolumeCapacity {
    std::uint64_t total = 0;
    std::uint64_t available = 0;  // what an unprivileged user may still write
    std::uint64_t free = 0;       // including the blocks reserved for root
};

// Mounted volumes, from /proc/self/mountinfo. Pseudo and in-memory file systems (proc, sysfs,
// cgroups, tmpfs, squashfs images, ...) are not volumes a user keeps files on and are left out; the
// mount holding "/" always counts, whatever its type (containers run on overlay).
class Volumes {
public:
    // Parses mountinfo text; `sysRoot` is where /sys lives (tests point it at a fixture).
    static std::vector<Volume> parseMountInfo(std::string_view text, const std::string& sysRoot = "/sys");
    // Reads the live table (file binds such as a container's /etc/hosts are left out).
    static std::vector<Volume> mounted();
    static std::optional<Volume> mainVolume();
    // The volume whose mount point is the longest prefix of `path`.
    static std::optional<Volume> volumeForPath(const std::string& path);
    static std::optional<Volume> volumeForPath(const std::string& path, const std::vector<Volume>& volumes);

    // statvfs of the mount point, read fresh on every call.
    static std::optional<VolumeCapacity> capacity(const std::string& mountPoint);

    // Whether the block device major:minor is removable (its disk's "removable" flag, or a USB path).
    static bool isRemovableDevice(unsigned major, unsigned minor, const std::string& sysRoot = "/sys");

    // The freedesktop trash folders of `uid` on a volume that exist now: "<mount>/.Trash/<uid>/files"
    // (only when .Trash is a real sticky folder and <uid> in it a real folder) and
    // "<mount>/.Trash-<uid>/files".
    static std::vector<std::string> trashFolders(const Volume& volume, uid_t uid);

    static bool isPseudoFileSystem(std::string_view type);

    // The file system type of every mount, pseudo ones included, by device number as stat gives it
    // (makedev of mountinfo's major:minor). Walks that must not enter proc or sysfs look a device
    // up where it changes.
    static std::unordered_map<dev_t, std::string> fileSystemsByDevice(std::string_view mountInfoText);
    static std::unordered_map<dev_t, std::string> fileSystemsByDevice();
};

}  // namespace platform::foundation

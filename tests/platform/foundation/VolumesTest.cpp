/*
 * Checks Volumes, which turns mount-table text in the kernel's mountinfo layout into Volume
 * records, using a sysfs tree to judge removability. It also checks finding the volume that holds
 * a path, the map from device number to file system type, live capacity, and per-user trash
 * folders on a volume. parseMountInfo takes the table text and a sysfs root, so the first test
 * runs on a fixture built here rather than on the machine itself. The later tests also read the
 * live system.
 */
#include "platform/foundation/Volumes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "TempDir.h"

namespace fs = std::filesystem;
using platform::foundation::Volume;
using platform::foundation::Volumes;

namespace {

// /sys/dev/block links as the kernel lays them out: a SATA disk, a USB stick, an optical drive.
void makeSysFixture(const fs::path& sys) {
    // Each disk sits under its bus path, and each partition (sda1, sdb1) is a subfolder of its
    // disk with a partition file.
    const fs::path sata = sys / "devices/pci0000:00/ata1/block/sda";
    const fs::path usb = sys / "devices/pci0000:00/usb1/1-1/host6/block/sdb";
    const fs::path optical = sys / "devices/pci0000:00/ata2/block/sr0";
    fs::create_directories(sata / "sda1");
    fs::create_directories(usb / "sdb1");
    fs::create_directories(optical);
    auto put = [](const fs::path& file, const char* text) {
        FILE* out = std::fopen(file.c_str(), "w");
        std::fputs(text, out);
        std::fclose(out);
    };
    put(sata / "removable", "0\n");
    put(sata / "sda1/partition", "1\n");
    // The stick reports removable 0, like the SATA disk, yet the expected result marks it
    // removable, so that verdict does not rest on this file alone.
    put(usb / "removable", "0\n");
    put(usb / "sdb1/partition", "1\n");
    put(optical / "removable", "1\n");
    fs::create_directories(sys / "dev/block");
    // Each link is named major:minor, matching the mount table's third field. Its target is
    // relative to dev/block, two levels below the fixture root.
    fs::create_directory_symlink("../../devices/pci0000:00/ata1/block/sda/sda1", sys / "dev/block/8:1");
    fs::create_directory_symlink("../../devices/pci0000:00/usb1/1-1/host6/block/sdb/sdb1", sys / "dev/block/8:17");
    fs::create_directory_symlink("../../devices/pci0000:00/ata2/block/sr0", sys / "dev/block/11:0");
}

// Before " - " come the id, parent, major:minor, root within the file system, mount point and
// options, and after it the type and source. "\040" is the octal escape for a space. The rows
// include pseudo file systems, a squashfs loop mount, a second mount over /home, and a line with
// no separator.
const char* kMountInfo =
    "22 1 0:21 / / rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
    "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
    "24 22 0:20 / /sys ro - sysfs sysfs ro\n"
    "25 22 0:6 / /dev rw - devtmpfs udev rw\n"
    "26 22 0:25 / /run rw - tmpfs tmpfs rw\n"
    "27 22 8:1 / /home rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "28 22 8:17 / /run/media/me/My\\040Stick rw,nosuid shared:5 master:3 - vfat /dev/sdb1 rw\n"
    "29 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "30 22 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
    "31 22 8:1 /old /home rw - ext4 /dev/sda1 rw\n"
    "garbage line without separator\n";

}  // namespace

TEST(Volumes, ParsesMountInfoAndSkipsPseudoFileSystems) {
    testsupport::TempDir dir;
    makeSysFixture(dir.path());
    const std::vector<Volume> volumes = Volumes::parseMountInfo(kMountInfo, dir.path().string());

    struct Expect {
        const char* mountPoint;
        const char* fileSystem;
        bool isMain;
        bool removable;
        bool readOnly;
        const char* root;
    };
    // Only four rows survive. The proc, sysfs, devtmpfs, tmpfs and squashfs rows and the bad line
    // are dropped. The overlay root is the main volume. /home appears once, in the later mount's
    // position and with its root "/old".
    const std::vector<Expect> expected = {
        {"/", "overlay", true, false, false, "/"},
        {"/run/media/me/My Stick", "vfat", false, true, false, "/"},
        {"/media/cdrom", "iso9660", false, true, true, "/"},
        {"/home", "ext4", false, false, false, "/old"},  // the later mount hides the earlier one
    };
    ASSERT_EQ(volumes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(volumes[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(volumes[i].fileSystem, expected[i].fileSystem);
        EXPECT_EQ(volumes[i].isMain, expected[i].isMain);
        EXPECT_EQ(volumes[i].removable, expected[i].removable);
        EXPECT_EQ(volumes[i].readOnly, expected[i].readOnly);
        EXPECT_EQ(volumes[i].rootInFileSystem, expected[i].root);
    }
    // name() is the last component of the unescaped mount point.
    EXPECT_EQ(volumes[1].name(), "My Stick");
    EXPECT_EQ(volumes[1].device, "/dev/sdb1");
    EXPECT_EQ(volumes[3].major, 8u);
    EXPECT_EQ(volumes[3].minor, 1u);

    struct Lookup {
        const char* path;
        const char* mountPoint;
    };
    // Matching works on whole path components, so "/homework" is not under "/home" and falls back
    // to "/". A path equal to a mount point belongs to that mount.
    for (const Lookup& l : std::vector<Lookup>{{"/home/me/file", "/home"},
                                               {"/home", "/home"},
                                               {"/homework/x", "/"},
                                               {"/run/media/me/My Stick/a", "/run/media/me/My Stick"},
                                               {"/etc/passwd", "/"}}) {
        SCOPED_TRACE(l.path);
        auto volume = Volumes::volumeForPath(l.path, volumes);
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->mountPoint, l.mountPoint);
    }
}

TEST(Volumes, FileSystemsByDeviceKeepPseudoMountsToo) {
    // Unlike parseMountInfo, this map keeps pseudo file systems. It is keyed by dev_t made from
    // the major:minor field and has no entry for a device absent from the table.
    const auto types = Volumes::fileSystemsByDevice(kMountInfo);
    EXPECT_EQ(types.at(makedev(0, 5)), "proc");
    EXPECT_EQ(types.at(makedev(0, 20)), "sysfs");
    EXPECT_EQ(types.at(makedev(8, 17)), "vfat");
    EXPECT_TRUE(Volumes::isPseudoFileSystem(types.at(makedev(0, 25))));
    EXPECT_EQ(types.count(makedev(9, 9)), 0u);
    // The no-argument form reads the live table, so the st_dev of /proc must map to "proc" there.
    struct stat proc {};
    ASSERT_EQ(::stat("/proc", &proc), 0);
    EXPECT_EQ(Volumes::fileSystemsByDevice().at(proc.st_dev), "proc") << "the live table knows /proc";
}

TEST(Volumes, LiveTableHasAMainVolumeWithFreshCapacity) {
    // On the live system, "/" must be mounted and its capacity must satisfy available <= free <=
    // total. A path that is not a mount gives no result.
    auto main = Volumes::mainVolume();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->mountPoint, "/");
    auto capacity = Volumes::capacity("/");
    ASSERT_TRUE(capacity);
    EXPECT_GT(capacity->total, 0u);
    EXPECT_LE(capacity->available, capacity->free);
    EXPECT_LE(capacity->free, capacity->total);
    EXPECT_FALSE(Volumes::capacity("/no/such/mount"));
}

TEST(Volumes, TrashFoldersFollowTheFreedesktopLayout) {
    testsupport::TempDir dir;
    // Only mountPoint is set, because trashFolders reads nothing else from the Volume in these
    // checks.
    Volume volume;
    volume.mountPoint = dir.path().string();
    const uid_t uid = ::getuid();
    const std::string id = std::to_string(uid);

    EXPECT_TRUE(Volumes::trashFolders(volume, uid).empty());

    // Both layouts get a files subfolder: a shared .Trash holding a folder named after the uid,
    // and a per-user .Trash-<uid> folder.
    fs::create_directories(dir.path() / ".Trash" / id / "files");
    fs::create_directories(dir.path() / (".Trash-" + id) / "files");
    // A shared .Trash without the sticky bit is not to be trusted.
    EXPECT_EQ(Volumes::trashFolders(volume, uid),
              (std::vector<std::string>{volume.mountPoint + "/.Trash-" + id + "/files"}));

    // With the sticky bit set, the shared folder is accepted and listed ahead of the per-user one.
    fs::permissions(dir.path() / ".Trash", fs::perms::all | fs::perms::sticky_bit);
    EXPECT_EQ(Volumes::trashFolders(volume, uid),
              (std::vector<std::string>{volume.mountPoint + "/.Trash/" + id + "/files",
                                        volume.mountPoint + "/.Trash-" + id + "/files"}));
}

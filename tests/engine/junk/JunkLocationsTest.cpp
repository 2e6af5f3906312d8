/*
 * Checks where the junk scanners look and what their filters keep, using real folders in a
 * temporary directory with HOME pointed at it. The photo tests cover choosing the library under
 * Pictures and matching photo names. The trash test builds a mount table in the mountinfo layout
 * and checks which per-user trash folders on other volumes are reported. The mail tests read
 * version identifiers from a binary property list and check the attachment filter. The keptBy
 * helper runs each filter over a live directory walk, so filters are judged on the attributes a
 * walk actually gives them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "TempDir.h"
#include "engine/junk/EmailScanService.h"
#include "engine/junk/PhotoScanService.h"
#include "engine/junk/TrashBinScanService.h"
#include "platform/foundation/PropertyList.h"

using namespace kelvra;
using platform::foundation::PropertyList;
using platform::foundation::URL;
using testsupport::ScopedEnv;

TEST(PhotoScanService, LibraryIsTheLastVisibleMatchingEntry) {
    testsupport::TempDir dir;
    ScopedEnv home("HOME", dir.path().string());
    EXPECT_FALSE(PhotoScanService::getPhotoslibraryPath());  // no Pictures folder

    std::filesystem::create_directories(dir.path() / "Pictures/Deep/Nested.photoslibrary");
    dir.write("Pictures/.Hidden.photoslibrary/x", "");
    dir.write("Pictures/Family.photoslib/x", "");
    // None of these count: a library nested below the top of Pictures, a hidden one whose name
    // starts with a dot, and a name ending .photoslib that lacks the full suffix.
    EXPECT_FALSE(PhotoScanService::getPhotoslibraryPath());

    std::filesystem::create_directories(dir.path() / "Pictures/A Library.photoslibrary");
    dir.write("Pictures/Old.photoslibrary.zip", "zip");
    // Of the two matches, Old.photoslibrary.zip sorts after A Library.photoslibrary and is
    // returned. So the name need only contain the suffix, a plain file qualifies, and its URL then
    // carries no directory flag.
    const auto library = PhotoScanService::getPhotoslibraryPath();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->path(), (dir.path() / "Pictures/Old.photoslibrary.zip").string());
    EXPECT_FALSE(library->hasDirectoryPath());

    // Z.photoslibrary now sorts last and wins, and its URL equals a directory file URL for that
    // path.
    std::filesystem::create_directories(dir.path() / "Pictures/Z.photoslibrary");
    EXPECT_EQ(PhotoScanService::getPhotoslibraryPath()->absoluteString(),
              URL::fileURL((dir.path() / "Pictures/Z.photoslibrary").string(), true).absoluteString());

    // Pictures kept on another disk through a link.
    std::filesystem::rename(dir.path() / "Pictures", dir.path() / "Disk");
    // After Pictures becomes a symlink to Disk, the library is still found, and its path is
    // reported through Pictures rather than through the link's target.
    std::filesystem::create_directory_symlink(dir.path() / "Disk", dir.path() / "Pictures");
    const auto linked = PhotoScanService::getPhotoslibraryPath();
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->path(), (dir.path() / "Pictures/Z.photoslibrary").string());
}

TEST(PhotoScanService, NameFilterIsCaseSensitiveSubstrings) {
    struct Case {
        std::string name;
        bool kept;
    };
    // Matching is by case-sensitive substring. IMG_1.jpg.tmp and folder.jpg are kept, upper-case
    // extensions are not, and a bare jpg with no dot is not.
    for (const auto& c : std::vector<Case>{{"IMG_1.png", true},     {"IMG_1.PNG", false}, {"IMG_1.jpg.tmp", true},
                                           {"thumb.jpeg", true},    {"a.gif", false},     {"folder.jpg", true},
                                           {"jpg", false},          {"x.JPEG", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhotoScanService::isPhotoName(c.name), c.kept);
    }
}

TEST(TrashBinScanService, OtherVolumeTrashFoldersFromMountTable) {
    testsupport::TempDir dir;
    // Per-user trash folder names carry the numeric user id, so the layout is built for the user
    // running the test.
    const std::string uid = std::to_string(getuid());
    const std::string backup = (dir.path() / "Volumes/Backup").string();
    const std::string stick = (dir.path() / "Volumes/Stick").string();
    const std::string empty = (dir.path() / "Volumes/Empty").string();
    // Two volumes have real trash: .Trashes/<uid> on Backup and .Trash-<uid>/files on Stick. Empty
    // has neither.
    std::filesystem::create_directories(backup + "/.Trashes/" + uid);
    std::filesystem::create_directories(stick + "/.Trash-" + uid + "/files");
    std::filesystem::create_directories(empty);
    // Volumes whose trash is a link to folders elsewhere: listing them would offer those files as
    // deletable trash.
    const std::string elsewhere = (dir.path() / "Home").string();
    std::filesystem::create_directories(elsewhere + "/" + uid + "/files");
    std::filesystem::create_directories(elsewhere + "/files");
    const std::string linkedUid = (dir.path() / "Volumes/LinkedUid").string();
    std::filesystem::create_directories(linkedUid + "/.Trashes");
    std::filesystem::create_directory_symlink(elsewhere, linkedUid + "/.Trashes/" + uid);
    const std::string linkedTop = (dir.path() / "Volumes/LinkedTop").string();
    std::filesystem::create_directories(linkedTop);
    std::filesystem::create_directory_symlink(elsewhere, linkedTop + "/.Trashes");
    const std::string shared = (dir.path() / "Volumes/Shared").string();
    std::filesystem::create_directories(shared + "/.Trash");
    // Shared's .Trash is mode 0777 with the sticky bit, and its per-user entry is a link to Home,
    // so it too must be left out.
    std::filesystem::permissions(shared + "/.Trash", std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    std::filesystem::create_directory_symlink(elsewhere, shared + "/.Trash/" + uid);

    // Each line follows the mountinfo layout: mount id, parent id, major:minor, root, mount point,
    // options, a dash, file system type, source and super options. The root and
    // /System/Volumes/Data mounts make two of the eight volumes.
    std::string table = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                        "21 20 8:2 / /System/Volumes/Data rw - ext4 /dev/sda2 rw\n"
                        "22 20 8:3 / " + backup + " rw - ext4 /dev/sdb1 rw\n"
                        "23 20 8:4 / " + stick + " rw - vfat /dev/sdc1 rw\n"
                        "24 20 8:5 / " + empty + " rw - ext4 /dev/sdd1 rw\n";
    // The three linked volumes get minors 6 to 8, mount ids 25 to 27 and sources /dev/sde6 to
    // /dev/sde8.
    int minor = 6;
    for (const std::string& mount : {linkedUid, linkedTop, shared}) {
        table += std::to_string(19 + minor) + " 20 8:" + std::to_string(minor) + " / " + mount +
                 " rw - ext4 /dev/sde" + std::to_string(minor) + " rw\n";
        ++minor;
    }
    // The second argument points at a sys folder under the temp dir that the test never creates.
    const auto volumes = platform::foundation::Volumes::parseMountInfo(table, (dir.path() / "sys").string());
    ASSERT_EQ(volumes.size(), 8u);

    // Only Backup and Stick are expected, in mount-table order, each paired with the last
    // component of its mount point. Root, the Data volume, Empty and the three linked volumes give
    // nothing.
    const auto trashes = TrashBinScanService::getUSBInfo(volumes);
    ASSERT_EQ(trashes.size(), 2u);
    EXPECT_EQ(trashes[0].first.path(), backup + "/.Trashes/" + uid);
    EXPECT_EQ(trashes[0].second, "Backup");
    EXPECT_EQ(trashes[1].first.path(), stick + "/.Trash-" + uid + "/files");
    EXPECT_EQ(trashes[1].second, "Stick");
    EXPECT_TRUE(trashes[1].first.hasDirectoryPath());
}

TEST(EmailScanService, VersionIdentifiersAreReadInPlace) {
    testsupport::TempDir dir;
    ScopedEnv home("HOME", dir.path().string());
    const auto store = URL::fileURL((dir.path() / "Mail/V10/MailData").string(), true);
    // Before the store folder exists there is no PersistenceInfo.plist, and the result is an empty
    // list.
    EXPECT_TRUE(EmailScanService::getMailAttachmentsDirectoryId(store).empty());

    std::filesystem::create_directories(store.path());
    // Only the string values of the LastUsedVersionDirectoryIdentifiers dictionary are expected
    // back, in key order a then c. The integer under b, the non-dictionary key and the Other
    // dictionary are ignored.
    ASSERT_TRUE(PropertyList(PropertyList::Dictionary{
                                 {"LastUsedVersionDirectoryIdentifiers",
                                  PropertyList::Dictionary{{"a", "ID-1"}, {"b", 7}, {"c", "ID-2"}}},
                                 {"VersionDirectoryIdentifiersNotADict", "x"},
                                 {"Other", PropertyList::Dictionary{{"a", "no"}}}})
                    .writeFile(store.path() + "/PersistenceInfo.plist", PropertyList::Format::Binary));
    EXPECT_EQ(EmailScanService::getMailAttachmentsDirectoryId(store), (std::vector<std::string>{"ID-1", "ID-2"}));
    // No Documents folder appears under HOME, so the plist is read where it lies.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Documents"));
}

namespace {

// Runs `filter` over every item of a real walk of `root` and gives the kept paths relative to it.
std::vector<std::string> keptBy(const std::string& root,
                                bool (*filter)(const URLResourceValues&, platform::foundation::DirectoryEnumerator*)) {
    // Every entry is handed the same three keys: path, directory flag and package flag.
    const URLResourceKeySet keys{URLResourceKey::Path, URLResourceKey::IsDirectory, URLResourceKey::IsPackage};
    platform::foundation::DirectoryEnumerator walk(root);
    std::vector<std::string> kept;
    while (const auto* entry = walk.next()) {
        // The walk itself is passed to the filter, so a filter can work with the enumerator during
        // the walk. The direct calls further down pass nullptr instead.
        if (filter(URLResourceValues::from(entry->attributes(), keys), &walk)) {
            // Adding one to the root length also drops the separator, giving paths such as
            // V10/Attachments/note.txt.
            kept.push_back(entry->path.substr(root.size() + 1));
        }
    }
    return kept;
}

}  // namespace

TEST(EmailScanService, AttachmentFilterKeepsDeepFilesUnderAttachments) {
    testsupport::TempDir dir;
    const std::string mail = (dir.path() / "Mail").string();
    dir.write("Mail/V10/ACCOUNT/INBOX.mbox/MSG/Data/Attachments/77/2/report.pdf", "pdf");
    dir.write("Mail/V10/ACCOUNT/INBOX.mbox/MSG/Data/Attachments/77/2/.hidden", "h");
    dir.write("Mail/V10/Attachments/note.txt", "depth 3");
    dir.write("Mail/V10/A/B/attachments/x/lower.txt", "lower case");
    dir.write("Mail/V10/A/B/Attachments", "a file named Attachments");
    dir.write("Mail/V10/A/B/C/Attachments/pkg.app/Contents/inner", "inside a package");
    // Kept are files deep below a case-sensitive Attachments folder, including hidden ones and
    // files inside a package. Dropped are note.txt directly under V10/Attachments, the lower-case
    // attachments folder and a plain file named Attachments. The comparison relies on the order in
    // which the walk yields entries.
    EXPECT_EQ(keptBy(mail, &EmailScanService::attachmentsFilter),
              (std::vector<std::string>{"V10/A/B/C/Attachments/pkg.app/Contents/inner",
                                        "V10/ACCOUNT/INBOX.mbox/MSG/Data/Attachments/77/2/.hidden",
                                        "V10/ACCOUNT/INBOX.mbox/MSG/Data/Attachments/77/2/report.pdf"}));

    // Values with a path but no directory flag are rejected, and the filter accepts a null
    // enumerator.
    URLResourceValues noKind;
    noKind.path = "/m/a/b/c/Attachments/d";
    EXPECT_FALSE(EmailScanService::attachmentsFilter(noKind, nullptr));
}

TEST(TrashBinScanService, FilterKeepsDirectChildrenOnly) {
    testsupport::TempDir dir;
    const std::string trash = (dir.path() / "Trash").string();
    dir.write("Trash/folder/a", "1");
    dir.write("Trash/folder/sub/b", "2");
    dir.write("Trash/.hidden", "3");
    dir.write("Trash/loose", "4");
    // Only the top-level entries of the trash are kept, including a folder standing for its
    // contents and a hidden file. folder/a and folder/sub/b are not kept.
    EXPECT_EQ(keptBy(trash, &TrashBinScanService::trashFilter),
              (std::vector<std::string>{".hidden", "folder", "loose"}));
    // Default values with no path are rejected.
    EXPECT_FALSE(TrashBinScanService::trashFilter(URLResourceValues{}, nullptr));
}

TEST(PhotoScanService, FilterLooksAtTheLastComponentOnly) {
    testsupport::TempDir dir;
    const std::string library = (dir.path() / "L").string();
    dir.write("L/album.jpg/inside.txt", "x");
    dir.write("L/album.jpg/IMG.PNG", "x");
    dir.write("L/a/b.png", "x");
    // The name test looks only at the last path component, so a folder named album.jpg is kept,
    // and a/b.png is kept at depth two. inside.txt and the upper-case IMG.PNG are not.
    EXPECT_EQ(keptBy(library, &PhotoScanService::photoFilter), (std::vector<std::string>{"a/b.png", "album.jpg"}));
    EXPECT_FALSE(PhotoScanService::photoFilter(URLResourceValues{}, nullptr));
}

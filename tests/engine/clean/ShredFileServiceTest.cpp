/*
 * Checks ShredFileService::shredFile, which overwrites one file's contents with zero bytes and
 * returns a Result holding a status text and a message. The cases cover the one-buffer and
 * block-by-block write paths around the configurable limit, the messages for rejected inputs,
 * refusal to write through a symbolic link, and a file the calling account may not write.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AsUser.h"
#include "TempDir.h"
#include "engine/clean/ShredFileService.h"

namespace fs = std::filesystem;
using kelvra::ShredFileService;

namespace {

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses lstat so a link reports its own inode. The zeroed struct yields 0 when the call fails.
ino_t inode(const fs::path& file) {
    struct stat info {};
    ::lstat(file.c_str(), &info);
    return info.st_ino;
}

}  // namespace

// Both write paths, around the threshold, with a tail that is not a whole block: the old bytes are
// overwritten in the same inode and the file keeps its length.
TEST(ShredFileService, OverwritesTheFilesOwnBlocksInPlace) {
    struct Case {
        const char* name;
        size_t size;
        int64_t oneBufferLimit;
    };
    const size_t block = ShredFileService::kBlockSize;
    // 4095 against a limit of 4096 takes the one-buffer path, while 4096 is already treated as
    // blocks, so a size equal to the limit counts as blocks. The third case leaves a 44-byte tail
    // after two whole blocks.
    for (const auto& c : std::vector<Case>{{"one buffer, just below the limit", 4095, 4096},
                                           {"blocks, at the limit", 4096, 4096},
                                           {"blocks with a tail", 2 * block + 44, 4096},
                                           {"one byte", 1, ShredFileService::kDefaultOneBufferLimit}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const auto file = dir.write("secret.bin", std::string(c.size, 'S'));
        const ino_t before = inode(file);
        ShredFileService service(file.string());
        service.setOneBufferLimit(c.oneBufferLimit);
        const auto result = service.shredFile();
        EXPECT_EQ(result, (ShredFileService::Result{{"TRUE", ""}}));
        // An unchanged inode shows the bytes were rewritten in place rather than through a
        // replacement file.
        EXPECT_EQ(inode(file), before);
        EXPECT_EQ(read(file), std::string(c.size, '\0'));
    }
}

TEST(ShredFileService, ReportsWhyAFileCannotBeOverwritten) {
    testsupport::TempDir dir;
    const auto empty = dir.write("empty", "");
    const auto folder = dir.path() / "folder";
    fs::create_directory(folder);
    struct Case {
        fs::path path;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {empty, "size error!"}, {dir.path() / "missing", "stat 2"}, {folder, "fopen 21"}}) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(ShredFileService(c.path.string()).shredFile(),
                  (ShredFileService::Result{{"FALSE", c.message}}));
    }
    // The refused empty file is not removed.
    EXPECT_TRUE(fs::exists(empty));
}

TEST(ShredFileService, NeverWritesThroughALink) {
    testsupport::TempDir dir;
    const auto target = dir.write("outside.txt", "keep this");
    const auto link = dir.path() / "link";
    fs::create_symlink(target, link);
    const auto result = ShredFileService(link.string()).shredFile();
    EXPECT_FALSE(ShredFileService::succeeded(result));
    EXPECT_EQ(ShredFileService::message(result), "fopen 40");
    EXPECT_EQ(read(target), "keep this");
}

TEST(ShredFileService, AFileTheCallerMayNotWriteIsLeftUntouched) {
    testsupport::TempDir dir;
    // Others may read and enter the directory, so nobody gets past the lookup and fails only when
    // opening the file.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    const auto file = dir.write("roots.txt", "root data");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const auto child = testsupport::runAsNobody(
        [&] { return ShredFileService::message(ShredFileService(file.string()).shredFile()); });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "fopen 13");
    EXPECT_EQ(read(file), "root data");
}

/*
 * Tests FileHashUnit::shard().hashFile, which returns the hex MD5 of a regular file and nullopt
 * for anything else or while suspended, along with FileHash's MD5 and SHA-512 helpers. Expected
 * values come from OpenSSL's one-shot EVP_Digest turned into text by FileHashUnit::hexString, so
 * both sides share one hex format.
 */
#include "engine/core/FileHashUnit.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "engine/duplicate/FileHash.h"

namespace {

using kelvra::FileHash;
using kelvra::FileHashUnit;

// EVP_MAX_MD_SIZE fits any digest, so the same buffer serves MD5 (16 bytes) and SHA-512 (64
// bytes).
std::string digestOf(const std::string& bytes, const EVP_MD* algorithm) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, algorithm, nullptr);
    return FileHashUnit::hexString(digest, length);
}

class FileHashUnitTest : public ::testing::Test {
protected:
    // shard() hands back the same object on every call, so scanState is reset around each test to
    // keep a suspended state from leaking into the next.
    void SetUp() override { FileHashUnit::shard().scanState = 0; }
    void TearDown() override { FileHashUnit::shard().scanState = 0; }
    testsupport::TempDir dir;
};

TEST_F(FileHashUnitTest, DigestsRegularFilesWholeAndNothingElse) {
    const std::string chunk(16384, 'k');
    // The buffer is 3 × 256 KiB + 17 bytes filled with i × 31 mod 251. Because 251 is prime, the
    // pattern never lines up with power-of-two boundaries, so dropped, repeated or reordered
    // chunks would change the digest.
    std::string large(3 * 256 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 % 251);
    const auto empty = dir.write("empty", "");
    const auto exact = dir.write("chunk", chunk);
    const auto big = dir.write("big", large);
    // Even zero bytes yield a digest, not nullopt.
    EXPECT_EQ(FileHashUnit::shard().hashFile(empty.string()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(FileHashUnit::shard().hashFile(exact.string()), digestOf(chunk, EVP_md5()));
    EXPECT_EQ(FileHashUnit::shard().hashFile(big.string()), digestOf(large, EVP_md5()));

    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
    std::filesystem::create_symlink(exact, dir.path() / "link");
    // A directory, a FIFO, links to a device and to a regular file, a missing path and an empty
    // path all give nullopt, so a link is rejected even when its target could be hashed.
    for (const auto& path : {dir.path().string(), fifo.string(), (dir.path() / "zero").string(),
                             (dir.path() / "link").string(), (dir.path() / "missing").string(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FileHashUnit::shard().hashFile(path), std::nullopt);
    }
}

TEST_F(FileHashUnitTest, ASuspendedHasherGivesNothing) {
    const auto file = dir.write("file", "content");
    // A scanState of 2 makes hashFile give nothing. Resetting it to 0 restores normal hashing of
    // the same file.
    FileHashUnit::shard().scanState = 2;
    EXPECT_EQ(FileHashUnit::shard().hashFile(file.string()), std::nullopt);
    FileHashUnit::shard().scanState = 0;
    EXPECT_EQ(FileHashUnit::shard().hashFile(file.string()), digestOf("content", EVP_md5()));
}

TEST_F(FileHashUnitTest, FileHashGivesMd5AndSha512OrTheEmptyText) {
    const auto file = dir.write("file", "duplicate content");
    EXPECT_EQ(FileHash::md5HashOfFileAtPath(file.string()), digestOf("duplicate content", EVP_md5()));
    EXPECT_EQ(FileHash::SHA512HashOfFileAtPath(file.string()), digestOf("duplicate content", EVP_sha512()));
    // The 64 bytes of SHA-512 become 128 hex characters.
    EXPECT_EQ(FileHash::SHA512HashOfFileAtPath(file.string()).size(), 128u);
    // Failures give an empty string here rather than an empty optional.
    EXPECT_EQ(FileHash::md5HashOfFileAtPath((dir.path() / "missing").string()), "");
    EXPECT_EQ(FileHash::SHA512HashOfFileAtPath(dir.path().string()), "");
}

}  // namespace

/*
 * Tests the per-volume record that keeps a byte distribution of file kinds over a volume's
 * capacity. A record starts with a "Calculating" entry for the used space and an "Available"
 * entry. Each updateDistribution call then either adds a kind, taking its bytes out of the first
 * entry, or changes a kind that is already there. Capacity and free space are read from the mount
 * point at each call. The main volume is built once and then returned from then on.
 */
#include <gtest/gtest.h>

#include "Service/SystemStatus/StorageInfoService.h"
#include "Service/SystemStatus/VolumeInfo.h"
#include "TempDir.h"
#include "platform/foundation/ByteCountFormatter.h"

using app::FileDistribution;
using app::FileTypeName;
using app::VolumeInfo;

namespace {

// One expected entry of a distribution, as the kind, its bytes and its share of capacity given as
// a fraction.
struct Entry {
    FileTypeName kind;
    int64_t bytes;
    double percent;
};

// Order matters here: each entry is compared by position. A size mismatch stops the check before
// any index goes out of range.
void expectEntries(const FileDistribution& distribution, const std::vector<Entry>& expected) {
    ASSERT_EQ(distribution.distribution.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(app::name(distribution.distribution[i].name), app::name(expected[i].kind));
        EXPECT_EQ(distribution.distribution[i].bytes, expected[i].bytes);
        EXPECT_DOUBLE_EQ(distribution.distribution[i].percent, expected[i].percent);
    }
}

// A record on a real folder: its capacity reads work, and the distribution can be set directly.
VolumeInfo recordWithDistribution(const std::string& mountPoint, int64_t capacity, int64_t available) {
    // A default Volume with only the mount point set; the test assigns the distribution itself
    // instead of relying on the constructor.
    platform::foundation::Volume volume;
    volume.mountPoint = mountPoint;
    VolumeInfo record(volume);
    // Replaces whatever distribution the constructor made, so the test's capacity figures are used
    // and not the folder's real ones.
    record.fileDistribution = VolumeInfo::initDistributionWithCapacity(capacity, available);
    return record;
}

}  // namespace

TEST(VolumeInfo, DistributionFillsKindByKindAndTurnsTheRemainderIntoOther) {
    testsupport::TempDir dir;
    auto record = recordWithDistribution(dir.path().string(), 100, 40);
    // With capacity 100 and 40 available, the used 60 shows as Calculating with a share of 60/100
    // = 0.6.
    expectEntries(*record.fileDistribution, {{FileTypeName::Calculating, 60, 0.6}, {FileTypeName::Available, 40, 0.4}});
    // other() reports the first entry even before that entry is relabelled as Other.
    EXPECT_EQ(record.fileDistribution->other().bytes, 60);
    EXPECT_DOUBLE_EQ(record.fileDistribution->other().percent, 0.6);

    struct Step {
        FileTypeName kind;
        int64_t size;
        std::vector<Entry> expected;
    };
    // Each step lists the whole distribution expected after it. The steps build on one another
    // because they share a single record.
    const std::vector<Step> steps = {
        {FileTypeName::Apps, 10,
         {{FileTypeName::Calculating, 50, 0.5}, {FileTypeName::Available, 40, 0.4}, {FileTypeName::Apps, 10, 0.1}}},
        // The fourth entry turns the remainder into Other.
        {FileTypeName::Music, 20,
         {{FileTypeName::Other, 30, 0.3}, {FileTypeName::Available, 40, 0.4}, {FileTypeName::Apps, 10, 0.1},
          {FileTypeName::Music, 20, 0.2}}},
        // A kind already present changes alone; Other is not recomputed.
        {FileTypeName::Apps, 15,
         {{FileTypeName::Other, 30, 0.3}, {FileTypeName::Available, 40, 0.4}, {FileTypeName::Apps, 15, 0.15},
          {FileTypeName::Music, 20, 0.2}}},
        {FileTypeName::Movie, 5,
         {{FileTypeName::Other, 30, 0.3}, {FileTypeName::Available, 40, 0.4}, {FileTypeName::Apps, 15, 0.15},
          {FileTypeName::Music, 20, 0.2}, {FileTypeName::Movie, 5, 0.05}}},
        {FileTypeName::Available, 35,
         {{FileTypeName::Other, 30, 0.3}, {FileTypeName::Available, 35, 0.35}, {FileTypeName::Apps, 15, 0.15},
          {FileTypeName::Music, 20, 0.2}, {FileTypeName::Movie, 5, 0.05}}},
    };
    // Update, then check, in order. A step that fails would also throw off the steps after it.
    for (const auto& step : steps) {
        SCOPED_TRACE(app::name(step.kind) + " " + std::to_string(step.size));
        record.updateDistribution(step.kind, step.size);
        expectEntries(*record.fileDistribution, step.expected);
    }
}

// With a capacity of 0, every share is 0 instead of a division by zero.
TEST(VolumeInfo, ZeroCapacityGivesZeroSharesNeverNaN) {
    testsupport::TempDir dir;
    auto record = recordWithDistribution(dir.path().string(), 0, 0);
    expectEntries(*record.fileDistribution, {{FileTypeName::Calculating, 0, 0.0}, {FileTypeName::Available, 0, 0.0}});
    record.updateDistribution(FileTypeName::Apps, 10);
    for (const auto& entry : record.fileDistribution->distribution) EXPECT_EQ(entry.percent, 0.0);
    EXPECT_EQ(record.fileDistribution->other().percent, 0.0);
}

// The mount point does not exist yet, so the record keeps its defaults: no name, capacity 0,
// local, and no distribution. This holds even though the volume is marked nfs.
TEST(VolumeInfo, UnreadableVolumeKeepsDefaultsAndReadsFreshLater) {
    testsupport::TempDir dir;
    platform::foundation::Volume volume;
    volume.mountPoint = (dir.path() / "later").string();
    volume.fileSystem = "nfs";
    VolumeInfo record(volume);
    EXPECT_FALSE(record.name.has_value());
    EXPECT_EQ(record.capacity(), 0);
    EXPECT_TRUE(record.isLocal);
    EXPECT_FALSE(record.fileDistribution.has_value());
    // Without a distribution, updates are dropped and none is created.
    record.updateDistribution(FileTypeName::Apps, 10);  // no distribution: nothing changes
    EXPECT_FALSE(record.fileDistribution.has_value());

    // Capacity is read on request, not kept from when the record was made.
    std::filesystem::create_directory(volume.mountPoint);
    EXPECT_GT(record.capacity(), 0);
    EXPECT_GT(record.available(), 0);

    // A record made after the folder exists reads the network file system as not local and takes
    // "later" as its name.
    VolumeInfo network(volume);
    EXPECT_FALSE(network.isLocal);
    EXPECT_EQ(network.name, "later");
}

TEST(VolumeInfo, MainVolumeIsTheMountOfRootAndIsKept) {
    // Uses the host's real root filesystem, so the figures vary and only their signs and the
    // returned pointer are checked.
    const auto main = VolumeInfo::getMainVolume();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->mountPoint(), "/");
    // The second call returns the same object, so the record is kept and not rebuilt on each call.
    EXPECT_EQ(VolumeInfo::getMainVolume(), main);
    EXPECT_GT(main->capacity(), 0);
    EXPECT_TRUE(main->fileDistribution.has_value());
    // The text is the shared formatter's for what is free now: compare with a read just before and after.
    const auto before = platform::foundation::formatByteCount(main->available());
    const auto text = app::StorageInfoService::getStorageInfo();
    const auto after = platform::foundation::formatByteCount(main->available());
    // Free space can change between reads, so either formatted reading is accepted.
    EXPECT_TRUE(text == before || text == after) << text;
}

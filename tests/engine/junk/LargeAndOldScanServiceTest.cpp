/*
 * Tests the large-and-old file service in two layers: the grouping helpers that file one record
 * into type, age and size child categories, and whole scans that list files through a query tool
 * or fall back to a directory walk. The helpers build a feature whose "All" category has twelve
 * children, indexed the same way as the Kind values the tests cast to positions. They also build
 * FileInformation records and create sparse files with a chosen size and modification time.
 * ScanRun starts scanLargeAndOldFile on a serial queue and pumps the main queue until done
 * arrives. The fixture pins the service clock so age groups do not drift, and restores the clock
 * and the query tool path after each test.
 */
#include "engine/junk/LargeAndOldScanService.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "engine/core/FilesKind.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

namespace fs = std::filesystem;
using namespace kelvra;
using platform::foundation::URL;
using Kind = LargeAndOldFileService::LargeAndFileKind;
using Clock = std::chrono::system_clock;

namespace {

// Each makeFeature call takes the next ID, and fetch_add keeps IDs distinct even when the
// service's threads also create features.
std::atomic<std::int64_t> gNextFeature{70000};

// Titles in index order: positions 0–4 are the type groups, 5–8 the age groups and 9–11 the size
// groups. These are the same ranges that SizeAndAgeLimitsAreStrict sums.
const char* kChildTitles[12] = {"Archives", "Pictures", "Movies", "Music", "Other", "1 Year Ago",
                                "1 Month Ago", "1 Week Ago", "Last Week", "Huge", "Average", "Small"};

// A feature shaped as the catalogue makes it: "All" with the twelve child categories.
FeatureInformationPtr makeFeature() {
    auto feature = std::make_shared<FeatureInformation>(gNextFeature.fetch_add(1), 0, "", "Large", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    auto all = std::make_shared<CategoryInformation>(0, 0, "All", "", 0, "", 5, std::vector<URL>{},
                                                     std::vector<FileInformationPtr>{}, feature, std::any(), 0, false);
    std::vector<CategoryInformationPtr> children;
    for (int i = 0; i < 12; ++i) {
        auto child = std::make_shared<CategoryInformation>(0, 100 + i, kChildTitles[i], "", 0, "", 5,
                                                           std::vector<URL>{}, std::vector<FileInformationPtr>{},
                                                           feature, std::any(), 1, false);
        // Each child points back to All, as well as being listed in All's children below.
        child->parentCategory = all;
        children.push_back(child);
    }
    all->childrenCateogry = children;
    feature->categoryInfo.push_back(all);
    return feature;
}

// A plain FilesKind::File record that carries only a size, a date and a file URL. Every other
// field is zero or empty, and it has no parent.
FileInformationPtr makeRecord(const std::string& path, std::int64_t size, Clock::time_point date) {
    return std::make_shared<FileInformation>(0, 0, 0, "", "", size, date, URL::fileURL(path, false), "", true, false,
                                             std::any(), std::vector<FileInformationPtr>{}, nullptr,
                                             static_cast<std::int64_t>(FilesKind::File), 0, nullptr);
}

// any_cast on a pointer yields null when attachInformation holds nothing or another type, and that
// case returns an empty list. The tests expect the keys in type, age, size order, for example
// {Other, OneYear, Huge}.
std::vector<std::int64_t> kindsOf(const FileInformationPtr& record) {
    std::vector<std::int64_t> kinds;
    const auto* attached = std::any_cast<LargeAndOldFileService::AttachedCategories>(&record->attachInformation);
    if (attached == nullptr) return kinds;
    for (const auto& [kind, category] : *attached) kinds.push_back(kind);
    return kinds;
}

// ftruncate gives the file its size without writing any data, so a file of 60<<20 bytes costs
// almost no disk space. A failed ASSERT here returns only from this helper.
void makeSparse(const fs::path& path, std::int64_t size, Clock::time_point modified) {
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    // Both the access and the modification time are set to whole seconds. The sub-second part of
    // `modified` is dropped.
    const auto since = modified.time_since_epoch();
    const struct timespec times[2] = {
        {static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count()), 0},
        {static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count()), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// One scan run: pumps the main queue until done arrives.
struct ScanRun {
    FeatureInformationPtr feature = makeFeature();
    std::shared_ptr<threadloom::SerialGCDService> queue =
        std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    // doneCalls counts done deliveries. otherCalls counts the two non-percent intermediate
    // callbacks, which every scan test expects to stay at zero.
    std::atomic<int> doneCalls{0};
    // Stays at -1 until done reports a total.
    std::int64_t doneSize = -1;
    std::atomic<int> otherCalls{0};

    // The default "pro" is the only version word that the gate test shows to start a scan.
    void start(const std::string& version = "pro") {
        LargeAndOldFileService::scanLargeAndOldFile(
            feature, version, [this](const std::string&, std::int64_t) { otherCalls++; }, [](float) {},
            [this](std::int64_t, std::int64_t) { otherCalls++; },
            [this](const FeatureInformationPtr& f, std::int64_t size) {
                // done must hand back the very feature object that was scanned.
                EXPECT_EQ(f, feature);
                doneSize = size;
                doneCalls++;
            },
            queue);
    }
    // Returns whether done arrived within `limit`. After that it pumps the main queue another 100
    // ms, so a late extra callback such as a second done is counted before the caller checks the
    // counters.
    bool finish(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const bool done = platform::dispatch::runMainUntil([this] { return doneCalls.load() > 0; },
                                                           limit);
        platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
        return done;
    }
    CategoryInformationPtr all() const { return feature->categoryInfo.front(); }
    // Last path components of All's records, in list order.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& record : all()->childrens) result.push_back(record->url.lastPathComponent());
        return result;
    }
};

class LargeAndOldScan : public ::testing::Test {
protected:
    // Every age threshold the service computes is measured from this fixed instant. `now` lets
    // tests set file times relative to the same instant.
    void SetUp() override {
        const Clock::time_point fixed = Clock::time_point(std::chrono::seconds(1700000000));
        LargeAndOldFileService::setClockForTesting([fixed] { return fixed; });
        now = fixed;
    }
    // Resets the clock and the query tool path so that later tests see the service's defaults.
    void TearDown() override {
        LargeAndOldFileService::setClockForTesting(nullptr);
        LargeAndOldFileService::setQueryToolPath("/usr/bin/mdfind");
    }
    Clock::time_point now;
    testsupport::TempDir dir;
};

}  // namespace

// addToChildrenCategory takes the thresholds as arguments instead of reading the clock, so this
// test needs no fixture.
TEST(LargeAndOldGrouping, SizeAndAgeLimitsAreStrict) {
    const auto feature = makeFeature();
    const auto all = feature->categoryInfo.front();
    const Clock::time_point now = Clock::now();
    // The thresholds are 365, 30 and 7 days of seconds before now.
    const auto year = now - std::chrono::seconds(31536000);
    const auto month = now - std::chrono::seconds(2592000);
    const auto week = now - std::chrono::seconds(604800);
    struct Case {
        std::int64_t size;
        Clock::time_point date;
        Kind sizeKind;
        Kind ageKind;
    };
    // Each case sits on a boundary. Size 524288000 is Huge, but one byte less is Average.
    // 104857600 is Average, one less is Small. A date one second before `year` is OneYear, while
    // exactly `year` is OneMonth, exactly `month` is OneWeek and exactly `week` is LastWeek. A
    // future date and size 0 land in LastWeek and Small.
    const std::vector<Case> cases = {
        {524288000, year - std::chrono::seconds(1), Kind::Huge, Kind::OneYear},
        {524287999, year, Kind::Average, Kind::OneMonth},
        {104857600, month, Kind::Average, Kind::OneWeek},
        {104857599, week, Kind::Small, Kind::LastWeek},
        {0, now + std::chrono::hours(24), Kind::Small, Kind::LastWeek},
    };
    std::int64_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto record = makeRecord("/nowhere/file.bin", c.size, c.date);
        LargeAndOldFileService::addToChildrenCategory(all, record, year, month, week);
        // A .bin path with no matching content type always gets Other.
        EXPECT_EQ(kindsOf(record), (std::vector<std::int64_t>{static_cast<std::int64_t>(Kind::Other),
                                                              static_cast<std::int64_t>(c.ageKind),
                                                              static_cast<std::int64_t>(c.sizeKind)}));
        const auto& children = *all->childrenCateogry;
        // The record is appended last to both its size child and its age child.
        EXPECT_EQ(children[static_cast<size_t>(c.sizeKind)]->childrens.back(), record);
        EXPECT_EQ(children[static_cast<size_t>(c.ageKind)]->childrens.back(), record);
        total += c.size;
    }
    // Each grouping divides the same total.
    const auto& children = *all->childrenCateogry;
    // The three ranges are the type, age and size groups. Each record joins exactly one child per
    // group, so each group's sizes sum to the same total.
    for (auto [first, last] : std::vector<std::pair<int, int>>{{0, 4}, {5, 8}, {9, 11}}) {
        std::int64_t sum = 0;
        for (int i = first; i <= last; ++i) sum += children[static_cast<size_t>(i)]->size;
        EXPECT_EQ(sum, total);
    }
    EXPECT_TRUE(all->childrens.empty()) << "filing does not touch All";
}

TEST(LargeAndOldGrouping, TypeFromTheContentTypeTree) {
    testsupport::TempDir dir;
    // The file has no extension, so its type can only come from its content. The length 16 is
    // given explicitly because the literal contains NUL bytes that would cut off a C-string
    // constructor.
    const std::string png = dir.write("noextension", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)).string();
    struct Case {
        std::string path;
        Kind kind;
    };
    // Extensions are matched without regard to case (.JPG is still Picture). .dmg and .docx fall
    // into Other.
    for (const Case& c : std::vector<Case>{{"/x/photo.JPG", Kind::Picture},
                                           {"/x/disk.dmg", Kind::Other},
                                           {"/x/movie.mp4", Kind::Movies},
                                           {"/x/song.mp3", Kind::Music},
                                           {"/x/bundle.zip", Kind::Archives},
                                           {"/x/report.docx", Kind::Other},
                                           {png, Kind::Picture}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LargeAndOldFileService::sortTypeFile(makeRecord(c.path, 1, Clock::now())),
                  static_cast<std::int64_t>(c.kind));
    }
}

TEST(LargeAndOldGrouping, SortCategoryAfterAClean) {
    const auto feature = makeFeature();
    const auto all = feature->categoryInfo.front();
    auto a = makeRecord("/x/a.zip", 10, Clock::now());
    auto b = makeRecord("/x/b.zip", 20, Clock::now());
    auto c = makeRecord("/x/c.zip", 5, Clock::now());
    // a is marked as deleted, b as a failed delete with an error text, and c is untouched. All
    // starts at 10+20+5 = 35.
    a->state = 1;
    a->deleteStatus = static_cast<std::int64_t>(DeleteStatus::DeleteSuccess);
    b->state = 1;
    b->deleteStatus = static_cast<std::int64_t>(DeleteStatus::DeleteError);
    b->deleteErrorDesc = "denied";
    all->childrens = {a, b, c};
    all->size = 35;

    // Returns the bytes removed, the failed records, and the error texts, each followed by a
    // comma.
    auto [removed, failed, errors] = LargeAndOldFileService::sortCategory(all);
    EXPECT_EQ(removed, 10);
    EXPECT_EQ(failed, std::vector<FileInformationPtr>{b});
    EXPECT_EQ(errors, "denied,");
    // Only the deleted record leaves. The survivors are renumbered by position, b's state returns
    // to 0, and All's size drops from 35 to 25.
    ASSERT_EQ(all->childrens, (std::vector<FileInformationPtr>{b, c}));
    EXPECT_EQ(b->finderID(), 0);
    EXPECT_EQ(c->finderID(), 1);
    EXPECT_EQ(b->state.load(), 0);
    EXPECT_EQ(all->size, 25);
    // Child categories are rebuilt from the survivors: Archives holds b and c, totaling 25, and b
    // again has one kind per group.
    const auto& archives = (*all->childrenCateogry)[static_cast<size_t>(Kind::Archives)];
    EXPECT_EQ(archives->childrens, (std::vector<FileInformationPtr>{b, c}));
    EXPECT_EQ(archives->size, 25);
    EXPECT_EQ(kindsOf(b).size(), 3u);

    // A second pass removes nothing. Archives stays at 25 because the children are rebuilt rather
    // than appended to.
    auto [none, noFailures, noErrors] = LargeAndOldFileService::sortCategory(all);
    EXPECT_EQ(none, 0);
    EXPECT_TRUE(noFailures.empty());
    EXPECT_EQ(noErrors, "");
    EXPECT_EQ(archives->size, 25) << "rebuilt, not added twice";
}

TEST_F(LargeAndOldScan, QueryToolOutputIsFilteredToLargeFilesUnderHome) {
    const fs::path home = dir.path() / "home";
    testsupport::ScopedEnv env("HOME", home.string());
    // This file is 400 days old and larger than the tool's size floor, so it is the only candidate
    // that should survive.
    makeSparse(home / "Movies/big film.mp4", 60 << 20, now - std::chrono::hours(24 * 400));
    makeSparse(home / "small.bin", 10, now);
    makeSparse(dir.path() / "outside.bin", 60 << 20, now);
    fs::create_directories(home / "folder.bin");
    const fs::path tool = dir.path() / "query";
    {
        std::ofstream script(tool);
        // The fake tool exits 3 unless it is called with exactly -onlyin, the home path and the
        // size query. It then prints a large file, a small one, one outside home, a directory, a
        // missing path, an empty line, and a path that only shares home's prefix.
        script << "#!/bin/sh\n"
               << "[ \"$1\" = -onlyin ] && [ \"$2\" = '" << home.string() << "' ] && [ \"$3\" = 'kMDItemFSSize > 52428800' ] || exit 3\n"
               << "printf '%s\\n' '" << (home / "Movies/big film.mp4").string() << "' '" << (home / "small.bin").string()
               << "' '" << (dir.path() / "outside.bin").string() << "' '" << (home / "folder.bin").string() << "' '"
               << (home / "gone.bin").string() << "' '' '" << home.string() << "x/y'\n";
    }
    fs::permissions(tool, fs::perms::owner_all);
    LargeAndOldFileService::setQueryToolPath(tool.string());

    ScanRun run;
    run.start();
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.doneCalls.load(), 1);
    EXPECT_EQ(run.otherCalls.load(), 0);
    // Only the large regular file under home is kept. The directory, missing and prefix-only paths
    // are all dropped.
    EXPECT_EQ(run.names(), std::vector<std::string>{"big film.mp4"});
    EXPECT_EQ(run.doneSize, 60 << 20);
    EXPECT_EQ(run.all()->size, 60 << 20);
    const auto& record = run.all()->childrens.front();
    EXPECT_EQ(record->finderID(), 0);
    EXPECT_TRUE(record->canDelete);
    // Movies comes from the extension and OneYear from the 400-day age. Small holds because 60<<20
    // is below the Average floor of 104857600.
    EXPECT_EQ(kindsOf(record), (std::vector<std::int64_t>{static_cast<std::int64_t>(Kind::Movies),
                                                          static_cast<std::int64_t>(Kind::OneYear),
                                                          static_cast<std::int64_t>(Kind::Small)}));
}

TEST_F(LargeAndOldScan, MissingOrFailingToolFallsBackToAWalkWithTheSameFloor) {
    const fs::path home = dir.path() / "home";
    testsupport::ScopedEnv env("HOME", home.string());
    // 52428801 is one byte above the query's floor and is kept. exact.iso sits at the floor and is
    // dropped, so the walk also requires strictly greater sizes.
    makeSparse(home / "a/over.iso", 52428801, now);
    makeSparse(home / "a/exact.iso", 52428800, now);
    makeSparse(home / "small.txt", 10, now);
    // Files inside a hidden folder and inside a .app bundle are not reported, even though both are
    // large enough.
    makeSparse(home / ".hidden/secret.iso", 60 << 20, now);
    makeSparse(home / "Tool.app/Contents/payload.bin", 60 << 20, now);
    makeSparse(home / "z/old.zip", 70 << 20, now - std::chrono::hours(24 * 40));

    const fs::path failing = dir.path() / "failing";
    {
        std::ofstream script(failing);
        script << "#!/bin/sh\necho '" << (home / "small.txt").string() << "'\nexit 1\n";
    }
    fs::permissions(failing, fs::perms::owner_all);
    const fs::path silent = dir.path() / "silent";
    {
        std::ofstream script(silent);
        script << "#!/bin/sh\nexit 0\n";
    }
    fs::permissions(silent, fs::perms::owner_all);

    struct Case {
        std::string tool;
        std::vector<std::string> names;
    };
    // A missing tool, and a tool that exits 1, both lead to the walk, and the failing tool's
    // output line is ignored. A tool that exits 0 with no output yields no records and no walk.
    for (const Case& c : std::vector<Case>{{(dir.path() / "no-such-tool").string(), {"over.iso", "old.zip"}},
                                           {failing.string(), {"over.iso", "old.zip"}},
                                           {silent.string(), {}}}) {
        SCOPED_TRACE(c.tool);
        LargeAndOldFileService::setQueryToolPath(c.tool);
        ScanRun run;
        run.start();
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.names(), c.names);
        std::int64_t sum = 0;
        for (const auto& record : run.all()->childrens) sum += record->size;
        EXPECT_EQ(run.doneSize, sum);
        if (!c.names.empty()) {
            // old.zip is 40 days old, so it is Archives, OneMonth and Small.
            EXPECT_EQ(kindsOf(run.all()->childrens[1]), (std::vector<std::int64_t>{
                                                             static_cast<std::int64_t>(Kind::Archives),
                                                             static_cast<std::int64_t>(Kind::OneMonth),
                                                             static_cast<std::int64_t>(Kind::Small)}));
        }
    }
}

TEST_F(LargeAndOldScan, OnlyProScansAndASecondRunIsRefusedWhileOneIsActive) {
    testsupport::ScopedEnv env("HOME", (dir.path() / "home").string());
    makeSparse(dir.path() / "home/big.bin", 60 << 20, now);
    LargeAndOldFileService::setQueryToolPath((dir.path() / "none").string());

    // Only the lowercase word "pro" scans. "regular", "Pro" and an empty string never reach done.
    for (const char* word : {"regular", "Pro", ""}) {
        ScanRun ignored;
        ignored.start(word);
        EXPECT_FALSE(ignored.finish(std::chrono::milliseconds(200))) << word;
    }

    ScanRun first;
    first.start();
    first.start();  // refused: the first run is still active (its finish waits for the main queue)
    ScanRun other;
    other.start();  // refused as well: one run at a time
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.doneCalls.load(), 1);
    EXPECT_EQ(other.doneCalls.load(), 0);
    EXPECT_EQ(first.names(), std::vector<std::string>{"big.bin"});

    // After it finished the scan runs again and replaces the records.
    first.doneCalls = 0;
    // A finished run can start again. Its records replace the earlier ones, so All and the
    // LastWeek child each still hold one record, not two.
    first.start();
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.all()->childrens.size(), 1u);
    EXPECT_EQ((*first.all()->childrenCateogry)[static_cast<size_t>(Kind::LastWeek)]->childrens.size(), 1u);
}

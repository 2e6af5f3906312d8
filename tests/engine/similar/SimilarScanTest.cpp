/*
 * Exercises the similar-picture scan from discovery to grouping and clean-up. Index output is
 * sorted into library and ordinary pictures, and Photos libraries are read through their database
 * or by file name. Full scans run through `scanSimilar` on a serial queue with callbacks counted
 * by `ScanRun`. `CannedIndex` fixes what the index answers and can block or stop a scan while it
 * answers. The scan status is kept per finder ID, so each test uses its own ID. Tests that reuse
 * an ID set it back to end so a later start is not refused.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "PictureFiles.h"
#include "SimilarGroupingFixture.h"
#include "TempDir.h"
#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "engine/core/SuperScanService.h"
#include "engine/similar/PhotosLibraryReader.h"
#include "engine/similar/PictureIndex.h"
#include "engine/similar/SimilarScanService.h"

using kelvra::PhotosLibraryReader;
using kelvra::PictureIndex;
using kelvra::SimilarScanRun;
using kelvra::SimilarScanService;
using kelvra::SuperScanService;
using platform::foundation::URL;
using namespace similartest;

namespace {

// Deterministic colour gradient used for every picture that should group with its copies; the same
// function at the same size gives near-identical images across PNG and JPEG.
RGBA scene(int x, int y) {
    return {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
            static_cast<std::uint8_t>((x * y) % 200), 255};
}
// A pattern unlike `scene`, with vertical stripes every 8 columns in green, so pictures drawn with
// it must never group with `scene` pictures.
RGBA otherScene(int x, int y) {
    return {static_cast<std::uint8_t>(250 - y * 5), static_cast<std::uint8_t>((x / 8) % 2 ? 240 : 20),
            static_cast<std::uint8_t>(x * 3), 255};
}

// Test processes run side by side and would share the engine log of the account's home: each test that
// counts log lines writes to a log of its own.
struct OwnEngineLog {
    // Remembers the current log path before redirecting, then creates an empty file so counts
    // start from zero.
    explicit OwnEngineLog(const std::filesystem::path& folder)
        : saved(kelvra::LogService::shard().logPath()) {
        const auto file = folder / "FrameworkLog.txt";
        std::ofstream(file).close();
        kelvra::LogService::shard().setLogPath(URL::fileURL(file.string(), false));
    }
    // Flushes first so lines still buffered land in this test's file rather than in the restored
    // log.
    ~OwnEngineLog() {
        kelvra::LogService::shard().flush();
        kelvra::LogService::shard().setLogPath(saved);
    }
    URL saved;
};

// Flushes before reading so lines logged just before the call are counted.
std::string engineLog() {
    kelvra::LogService::shard().flush();
    std::ifstream in(kelvra::LogService::shard().logPath().path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Restarts the search one character past each hit, so overlapping occurrences are each counted.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A canned index: fixed answers per query, optionally stopping the feature while it answers.
class CannedIndex : public PictureIndex {
public:
    // Empty by default, so an index with nothing set answers no libraries and no images.
    std::string libraries;
    std::string images;
    // Runs on the thread that queries the index, before the answer is returned; tests use it to
    // block a scan until released or to stop it mid-discovery.
    std::function<void()> whileAnswering;
    std::string run(Query query, const std::string&, const StopTest&) override {
        if (whileAnswering) whileAnswering();
        return query == Query::PhotosLibraries ? libraries : images;
    }
};

// Sets the shared index for one test and puts the folder walk back after.
struct IndexScope {
    explicit IndexScope(std::shared_ptr<PictureIndex> index) { PictureIndex::setShared(std::move(index)); }
    ~IndexScope() { PictureIndex::setShared(nullptr); }
};

// One scan through the scan entry, its callbacks counted.
struct ScanRun {
    // Shared by reference with the scan; tests assign another run's feature to start a second scan
    // on the same one.
    kelvra::FeatureInformationPtr feature;
    std::shared_ptr<threadloom::SerialGCDService> queue = serialQueue();
    Completion completion;
    std::mutex mutex;
    // Every progress value in arrival order; written from the callback under `mutex`, and read by
    // tests under it too.
    std::vector<float> percents;

    explicit ScanRun(std::int64_t finderID) : feature(makeFeature(finderID)) {}

    // Folders are passed as directory URLs; defaults are level 3 and the "pro" version, which the
    // tests expect to run.
    void start(const std::vector<std::filesystem::path>& folders, std::int64_t level = 3,
               const std::string& version = "pro", std::function<void(float)> onPercent = {}) {
        std::vector<URL> urls;
        for (const auto& folder : folders) urls.push_back(URL::fileURL(folder.string(), true));
        SimilarScanService::scanSimilar(
            urls, feature, version, level, {},
            [this, onPercent](float value) {
                {
                    std::lock_guard lock(mutex);
                    percents.push_back(value);
                }
                if (onPercent) onPercent(value);
            },
            {}, completion.callback(), queue);
    }
    // The scan's result category, or null if the scan produced none.
    kelvra::CategoryInformationPtr all() const {
        return feature->categoryInfo.empty() ? nullptr : feature->categoryInfo.front();
    }
    // Sorts names inside each group and then the groups themselves, so comparisons do not depend
    // on scan or thread order.
    std::vector<std::vector<std::string>> groups() const {
        std::vector<std::vector<std::string>> names;
        if (!all()) return names;
        for (const auto& group : all()->childrens) {
            auto files = childTitles(group);
            std::sort(files.begin(), files.end());
            names.push_back(files);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Returns -1 when no status is recorded for the finder ID, which tests use to tell "never
    // started" from a real state.
    std::int64_t state() const { return SuperScanService::scanStatus(feature->finderID).value_or(-1); }
};

// The end state as a plain integer, to compare with `scanStatus` values.
constexpr std::int64_t kEnd = static_cast<std::int64_t>(SuperScanService::ScanState::end);

// A Photos library package with a master table: rows (modelId, imagePath) and (version, master).
void makeLibraryDatabase(const std::filesystem::path& library,
                         const std::vector<std::tuple<int, std::string, int>>& masters) {
    // Tuples are (master id, image path, version id): each adds an RKMaster row (modelId,
    // imagePath) and an RKVersion row (modelId = version id, masterId = master id).
    std::filesystem::create_directories(library / "database");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((library / "database" / "photos.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "create table RKMaster (modelId integer, imagePath text);"
                 "create table RKVersion (modelId integer, masterId integer);",
                 nullptr, nullptr, nullptr);
    for (const auto& [master, imagePath, version] : masters) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "insert into RKMaster values (?, ?)", -1, &statement, nullptr);
        sqlite3_bind_int(statement, 1, master);
        // `SQLITE_TRANSIENT` has SQLite copy the text, since the tuple's string is only borrowed
        // for the call.
        sqlite3_bind_text(statement, 2, imagePath.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db, "insert into RKVersion values (?, ?)", -1, &statement, nullptr);
        sqlite3_bind_int(statement, 1, version);
        sqlite3_bind_int(statement, 2, master);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

// Every file below a folder with its bytes.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::filesystem::path& folder) {
    // Directories map to empty byte lists, so a created or removed folder changes the snapshot as
    // well as a changed file.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files[entry.path().string()] =
            entry.is_regular_file() ? readFile(entry.path().string()) : std::vector<std::uint8_t>{};
    return files;
}

}  // namespace

// Index lines are split into library pictures and common pictures; lines for files that do not
// exist are dropped.
TEST(SimilarScanDiscovery, IndexLinesSortIntoLibrariesAndPictures) {
    testsupport::TempDir dir;
    const auto root = dir.path();
    for (const char* name : {"IMG.JPG", "photo.png.txt", "pic.heic", "Lib.photoslibrary/Masters/a.jpg",
                             "Up.PHOTOSLIBRARY/Masters/b.jpg"})
        dir.write(name, "x");
    std::string output;
    for (const char* name : {"IMG.JPG", "photo.png.txt", "pic.heic", "gone.jpg",
                             "Lib.photoslibrary/Masters/a.jpg", "Up.PHOTOSLIBRARY/Masters/b.jpg"})
        output += (root / name).string() + "\n";
    std::vector<std::string> library, libraryPicture, commonPicture;
    // Expected: IMG.JPG, photo.png.txt and the picture in the upper-case Up.PHOTOSLIBRARY land in
    // common pictures. Only Lib.photoslibrary counts as a library. pic.heic and the missing
    // gone.jpg appear in neither list.
    SimilarScanService::handlePictureLines(output, nullptr, libraryPicture, commonPicture);
    EXPECT_EQ(commonPicture,
              (std::vector<std::string>{(root / "IMG.JPG").string(), (root / "photo.png.txt").string(),
                                        (root / "Up.PHOTOSLIBRARY/Masters/b.jpg").string()}));
    EXPECT_EQ(libraryPicture,
              (std::vector<std::string>{(root / "Lib.photoslibrary/Masters/a.jpg").string()}));
    // Only the library that exists on disk is kept; Gone.photoslibrary is never created.
    SimilarScanService::handleLibraryLines(
        (root / "Lib.photoslibrary").string() + "\n" + (root / "Gone.photoslibrary").string() + "\n",
        library);
    EXPECT_EQ(library, (std::vector<std::string>{(root / "Lib.photoslibrary").string()}));

    auto feature = makeFeature(3740);
    // Once its run is stopped, the same lines yield nothing in either list.
    auto run = SimilarScanRun::start(feature);
    SuperScanService::stopScan(*feature);
    std::vector<std::string> dropped, alsoDropped;
    SimilarScanService::handlePictureLines(output, run, dropped, alsoDropped);
    EXPECT_TRUE(dropped.empty());
    EXPECT_TRUE(alsoDropped.empty());
    // Leaves finder ID 3740 marked ended so no later start with it finds a running scan.
    SuperScanService::setScanStatus(3740, SuperScanService::ScanState::end);
}

// Master rows lead to derivative folders named from version ids, the picture files are grouped
// under a key, and the library is only read.
TEST(SimilarScanDiscovery, LibraryReaderFollowsMastersToDerivativesAndChangesNothing) {
    testsupport::TempDir dir;
    const auto library = dir.path() / "Family.photoslibrary";
    const std::string L = library.string();
    dir.write("Family.photoslibrary/Masters/2020/a.jpg", "a");
    dir.write("Family.photoslibrary/Masters/2020/b.jpg", "b");
    dir.write("Family.photoslibrary/Masters/2020/c.jpg", "c");
    dir.write("Family.photoslibrary/Masters/2020/it's.jpg", "q");
    dir.write("Family.photoslibrary/Masters/2020/none.jpg", "n");
    dir.write("Family.photoslibrary/resources/proxies/derivatives/00/00/ff/y.jpg", "y");
    dir.write("Family.photoslibrary/resources/proxies/derivatives/00/00/ff/x.jpg", "x");
    dir.write("Family.photoslibrary/resources/proxies/derivatives/0a/00/a2b/b1.jpg", "b1");
    dir.write("Family.photoslibrary/resources/proxies/derivatives/a2/00/a228/c1.jpg", "c1");
    makeLibraryDatabase(
        library,
        {{1, "2020/a.jpg", 255}, {2, "2020/b.jpg", 2603}, {3, "2020/c.jpg", 41512}, {4, "2020/it's.jpg", 7}});
    // The expected folders end in the version id in hex: 255 is ff, 2603 is a2b, 41512 is a228.
    // The first component matches the id shifted right by eight bits (00, 0a, a2); the middle one
    // is 00 in each case.
    EXPECT_EQ(PhotosLibraryReader::derivativeFolder(L, 255), L + "/resources/proxies/derivatives/00/00/ff");
    EXPECT_EQ(PhotosLibraryReader::derivativeFolder(L, 2603), L + "/resources/proxies/derivatives/0a/00/a2b");
    EXPECT_EQ(PhotosLibraryReader::derivativeFolder(L, 41512),
              L + "/resources/proxies/derivatives/a2/00/a228");

    // Compared with a snapshot taken after reading, this proves the read neither writes nor
    // creates anything inside the library.
    const auto before = snapshot(library);
    std::set<std::string> pictures;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "it's.jpg", "none.jpg"})
        pictures.insert(L + "/Masters/2020/" + name);
    const auto batch = PhotosLibraryReader::readLibrary(L, pictures);
    EXPECT_EQ(snapshot(library), before);

    auto paths = [](const std::vector<URL>& urls) {
        std::vector<std::string> out;
        for (const auto& url : urls) out.push_back(url.path());
        return out;
    };
    // The key joins the master's name with its derivatives' names in sorted order: x.jpg comes
    // before y.jpg even though y.jpg was written first.
    ASSERT_TRUE(batch.count("a.jpgx.jpgy.jpg"));
    EXPECT_EQ(paths(batch.at("a.jpgx.jpgy.jpg")),
              (std::vector<std::string>{L + "/Masters/2020/a.jpg",
                                        L + "/resources/proxies/derivatives/00/00/ff/x.jpg",
                                        L + "/resources/proxies/derivatives/00/00/ff/y.jpg"}));
    EXPECT_TRUE(batch.count("b.jpgb1.jpg"));
    EXPECT_TRUE(batch.count("c.jpgc1.jpg"));
    // A quote in a master path is bound, not spliced: the master is found, with no derivatives.
    ASSERT_TRUE(batch.count("it's.jpg"));
    EXPECT_EQ(batch.at("it's.jpg").size(), 1u);
    // none.jpg has no master row, so it gets no entry.
    EXPECT_FALSE(batch.count("none.jpg"));
}

// Without a database folder, files are grouped by the part of the name before the first
// underscore. The test also expects the read not to create one.
TEST(SimilarScanDiscovery, LibraryWithoutDatabaseGroupsByNameAndCreatesNothing) {
    testsupport::TempDir dir;
    const auto library = dir.path() / "Old.photoslibrary";
    dir.write("Old.photoslibrary/originals/ABC.jpeg", "o");
    dir.write("Old.photoslibrary/resources/ABC_1_105_c.jpeg", "r");
    const auto before = snapshot(library);
    const auto batch = PhotosLibraryReader::readLibrary(
        library.string(),
        {(library / "originals/ABC.jpeg").string(), (library / "resources/ABC_1_105_c.jpeg").string()});
    EXPECT_EQ(snapshot(library), before);
    EXPECT_FALSE(std::filesystem::exists(library / "database"));
    ASSERT_EQ(batch.size(), 1u);
    // Expected order: the original first, then the resource derivative.
    ASSERT_EQ(batch.at("ABC").size(), 2u);
    EXPECT_EQ(batch.at("ABC").front().lastPathComponent(), "ABC.jpeg");
    EXPECT_EQ(batch.at("ABC").back().lastPathComponent(), "ABC_1_105_c.jpeg");
}

// A folder scan groups only the PNG and its JPEG copy. The different scene, the broken JPEG and
// the text file form no group. Done is called exactly once, and the last progress value is 1.0.
TEST(SimilarScan, FolderScanGroupsCopiesEndsOnceAtOneHundredPercent) {
    testsupport::TempDir dir;
    const auto root = dir.path() / "Pictures";
    std::filesystem::create_directories(root / "trip" / "copies");
    writePng((root / "trip" / "beach.png").string(), 80, 60, scene);
    writeJpeg((root / "trip" / "copies" / "beach-copy.jpg").string(), 80, 60, scene);
    writePng((root / "trip" / "forest.png").string(), 80, 60, otherScene);
    dir.write("Pictures/trip/broken.jpg", "not a picture");
    dir.write("Pictures/notes.txt", "text");

    ScanRun scan(3741);
    scan.start({root});
    ASSERT_TRUE(scan.completion.wait());
    EXPECT_EQ(scan.completion.count(), 1);
    EXPECT_EQ(scan.groups(), (std::vector<std::vector<std::string>>{{"beach-copy.jpg", "beach.png"}}));
    EXPECT_EQ(scan.state(), kEnd);
    EXPECT_GT(scan.completion.total, 0);
    // Progress can still arrive after done, so the main queue is run until the final 1.0 is seen,
    // for at most five seconds.
    platform::dispatch::runMainUntil(
        [&] {
            std::lock_guard lock(scan.mutex);
            return !scan.percents.empty() && scan.percents.back() == 1.0f;
        },
        std::chrono::seconds(5));
    std::lock_guard lock(scan.mutex);
    ASSERT_FALSE(scan.percents.empty());
    EXPECT_EQ(scan.percents.back(), 1.0f);
    // The result is a single category whose sub-category list exists and is empty.
    EXPECT_TRUE(scan.all()->childrenCateogry && scan.all()->childrenCateogry->empty());
    EXPECT_EQ(scan.feature->categoryInfo.size(), 1u);
}

// Covers three cases: the "regular" version starts nothing, a second start on a running feature is
// refused, and an empty path list ends at once.
TEST(SimilarScan, GateVersionAndEmptyPaths) {
    testsupport::TempDir dir;
    OwnEngineLog log(dir.path());
    writePng((dir.path() / "a.png").string(), 40, 30, scene);
    ScanRun regular(3742);
    regular.start({dir.path()}, 3, "regular");
    // Pumps the main queue briefly so a done call, if one were made, would have time to arrive.
    platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(regular.completion.count(), 0);
    // Refused starts leave no status at all for the finder ID.
    EXPECT_FALSE(SuperScanService::scanStatus(3742));

    auto canned = std::make_shared<CannedIndex>();
    std::atomic<bool> release{false};
    // Blocks the first scan inside the index query until `release` is set, so it is still running
    // when the second start comes.
    canned->whileAnswering = [&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    IndexScope scope(canned);
    ScanRun first(3743);
    first.start({dir.path()});
    // Counted after the first start so that only the refused second start can add a line.
    const auto logged = occurrences(engineLog(), "SimilarScanService Scanning");
    ScanRun second(3743);
    // Sharing the feature makes the second start meet a scan already running on it.
    second.feature = first.feature;
    second.start({dir.path()});
    EXPECT_EQ(occurrences(engineLog(), "SimilarScanService Scanning"), logged + 1);
    release = true;
    ASSERT_TRUE(first.completion.wait());
    EXPECT_EQ(first.completion.count(), 1);
    EXPECT_EQ(second.completion.count(), 0);

    ScanRun empty(3744);
    // No URLs and no progress callback: expected to end with total 0 and the end state.
    SimilarScanService::scanSimilar({}, empty.feature, "pro", 3, {}, {}, {}, empty.completion.callback(),
                                    empty.queue);
    ASSERT_TRUE(empty.completion.wait());
    EXPECT_EQ(empty.completion.count(), 1);
    EXPECT_EQ(empty.completion.total, 0);
    EXPECT_EQ(empty.state(), kEnd);
}

// Every stopped run still calls done exactly once. A start that follows a stop reports only for
// itself.
TEST(SimilarScan, StopsEndOnceAndARestartReportsOnlyItsOwnRun) {
    testsupport::TempDir dir;
    writePng((dir.path() / "a.png").string(), 40, 30, scene);
    writePng((dir.path() / "b.png").string(), 40, 30, scene);
    auto canned = std::make_shared<CannedIndex>();
    canned->images = (dir.path() / "a.png").string() + "\n" + (dir.path() / "b.png").string() + "\n";
    IndexScope scope(canned);

    // Stopped during discovery, with two paths: one done, with 0, and no fingerprint.
    ScanRun stopped(3745);
    std::once_flag stopOnce;
    // `call_once` makes only the first index query stop the scan; the second path then runs on a
    // stopped scan.
    canned->whileAnswering = [&stopped, &stopOnce] {
        std::call_once(stopOnce, [&stopped] { SuperScanService::stopScan(*stopped.feature); });
    };
    stopped.start({dir.path(), dir.path()});
    ASSERT_TRUE(stopped.completion.wait());
    EXPECT_EQ(stopped.completion.count(), 1);
    EXPECT_EQ(stopped.completion.total, 0);
    EXPECT_EQ(stopped.state(), kEnd);
    EXPECT_TRUE(stopped.all()->childrens.empty());

    // Stopped at the first progress report (discovery or fingerprinting): still exactly one done.
    canned->whileAnswering = nullptr;
    ScanRun midway(3746);
    // Stopping reports 1.0 again from inside this callback, so only the first report stops.
    std::atomic<bool> stoppedOnce{false};
    // The first progress report stops the scan; the exchange makes later reports, including the
    // 1.0 sent while stopping, do nothing.
    midway.start({dir.path()}, 3, "pro", [&midway, &stoppedOnce](float) {
        if (!stoppedOnce.exchange(true)) SuperScanService::stopScan(*midway.feature);
    });
    ASSERT_TRUE(midway.completion.wait());
    EXPECT_EQ(midway.completion.count(), 1);
    EXPECT_EQ(midway.state(), kEnd);

    // Stop, then a new start before the old run ends: only the new run reports.
    std::atomic<bool> release{false};
    // Holds the old run inside its index query so the new start comes before the old one finishes.
    canned->whileAnswering = [&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    ScanRun old(3747);
    old.start({dir.path()});
    SuperScanService::stopScan(*old.feature);
    // Marks the ID ended by hand so the fresh start is not refused while the old run is still
    // blocked.
    SuperScanService::setScanStatus(3747,
                                    SuperScanService::ScanState::end);  // as a finished stop would leave it
    ScanRun fresh(3747);
    fresh.feature = old.feature;
    fresh.start({dir.path()});
    release = true;
    ASSERT_TRUE(fresh.completion.wait());
    EXPECT_EQ(fresh.completion.count(), 1);
    // The old run, stopped while blocked, never calls its own done.
    EXPECT_EQ(old.completion.count(), 0);
    EXPECT_EQ(fresh.groups(), (std::vector<std::vector<std::string>>{{"a.png", "b.png"}}));
}

// With an index that answers nothing, pictures are found by walking folders. The walk skips hidden
// folders, and a Photos library pair counts as one picture.
TEST(SimilarScan, FolderWalkWhenTheIndexFindsNothing) {
    testsupport::TempDir dir;
    OwnEngineLog log(dir.path());
    const auto root = dir.path() / "scan";
    std::filesystem::create_directories(root / "sub" / "again");
    std::filesystem::create_directories(root / ".hidden");
    std::filesystem::create_directories(root / "Family.photoslibrary" / "originals");
    std::filesystem::create_directories(root / "Family.photoslibrary" / "resources");
    writeJpeg((root / "sub" / "IMG_1.JPG").string(), 60, 40, scene);
    writeJpeg((root / "sub" / "again" / "IMG_1.JPG").string(), 60, 40, scene);
    writeJpeg((root / ".hidden" / "IMG_1.JPG").string(), 60, 40, scene);
    // Has a picture extension before .txt: counted by the walk but never read as an image.
    dir.write("scan/scan.png.txt", "counted, never fingerprinted");
    writePng((root / "Family.photoslibrary" / "originals" / "ABC.jpeg").string(), 60, 40, otherScene);
    writePng((root / "Family.photoslibrary" / "resources" / "ABC_1_105_c.jpeg").string(), 30, 20, otherScene);
    auto canned = std::make_shared<CannedIndex>();
    IndexScope scope(canned);

    ScanRun scan(3748);
    scan.start({root});
    ASSERT_TRUE(scan.completion.wait());
    EXPECT_EQ(scan.completion.count(), 1);
    EXPECT_EQ(scan.state(), kEnd);
    // The two visible copies group; the library's pair is one picture (one key) and so no group.
    EXPECT_EQ(scan.groups(), (std::vector<std::vector<std::string>>{{"IMG_1.JPG", "IMG_1.JPG"}}));
    const auto& group = scan.all()->childrens.front();
    for (const auto& record : group->childrens)
        EXPECT_EQ(record->url.path().find("/.hidden/"), std::string::npos);
    // The group is titled by the shared key, the name without its extension.
    EXPECT_EQ(group->title, "IMG_1");

    // Only the library's pair: the shared-key fallback shows it as one group titled by its key.
    std::filesystem::remove_all(root / "sub");
    ScanRun library(3749);
    library.start({root});
    ASSERT_TRUE(library.completion.wait());
    ASSERT_EQ(library.all()->childrens.size(), 1u);
    EXPECT_EQ(library.all()->childrens.front()->title, "ABC");
    EXPECT_EQ(childTitles(library.all()->childrens.front()),
              (std::vector<std::string>{"ABC.jpeg", "ABC_1_105_c.jpeg"}));

    // Nothing at all: ends after the walk with 0, the ticker stopped.
    ScanRun empty(3750);
    std::filesystem::create_directories(dir.path() / "empty");
    const auto finished = occurrences(engineLog(), "SimilarScanService Finish");
    // An empty folder ends after the walk with total 0; the finish line is logged exactly once.
    empty.start({dir.path() / "empty"});
    ASSERT_TRUE(empty.completion.wait());
    EXPECT_EQ(empty.completion.count(), 1);
    EXPECT_EQ(empty.completion.total, 0);
    EXPECT_EQ(occurrences(engineLog(), "SimilarScanService Finish"), finished + 1);
    platform::dispatch::runMainUntil(
        [&] {
            std::lock_guard lock(empty.mutex);
            return !empty.percents.empty() && empty.percents.back() == 1.0f;
        },
        std::chrono::seconds(5));
    std::lock_guard lock(empty.mutex);
    ASSERT_FALSE(empty.percents.empty());
    EXPECT_EQ(empty.percents.back(), 1.0f);
}

// An index-only scan, called directly with level 9, groups the two copies of `scene` (a.png and
// two/b.png) and ends once.
TEST(SimilarScan, IndexOnlyScanGroupsAtLevelThree) {
    testsupport::TempDir dir;
    writePng((dir.path() / "a.png").string(), 40, 30, scene);
    writePng((dir.path() / "a.jpg").string(), 40, 30, otherScene);
    std::filesystem::create_directories(dir.path() / "two");
    writePng((dir.path() / "two" / "b.png").string(), 40, 30, scene);
    auto canned = std::make_shared<CannedIndex>();
    canned->images = (dir.path() / "a.png").string() + "\n" + (dir.path() / "a.jpg").string() + "\n" +
                     (dir.path() / "two" / "b.png").string() + "\n";
    IndexScope scope(canned);
    auto feature = makeFeature(3751);
    Completion completion;
    auto queue = serialQueue();
    SimilarScanService::scanProTerminalSimilar({URL::fileURL(dir.path().string(), true)}, feature, 9, {}, {},
                                               {}, completion.callback(), queue);
    ASSERT_TRUE(completion.wait());
    EXPECT_EQ(completion.count(), 1);
    EXPECT_EQ(SuperScanService::scanStatus(3751), kEnd);
    // Inside a Photos library the key is the name up to the first underscore, so ABC_1_105_c.jpeg
    // gives ABC.
    EXPECT_EQ(kelvra::SimilarScanService::terminalKey("/x/Lib.photoslibrary/r/ABC_1_105_c.jpeg"), "ABC");
    // Outside a library only the extension is dropped, so IMG_1.jpeg keeps its underscore part.
    EXPECT_EQ(kelvra::SimilarScanService::terminalKey("/x/IMG_1.jpeg"), "IMG_1");
}

// After a clean, deleted pictures are removed and groups with fewer than two pictures left are
// dropped. Failed and pending pictures are collected, and what stays is renumbered and
// re-totalled.
TEST(SimilarScan, SortCategoryRegroupsAfterAClean) {
    using kelvra::DeleteStatus;
    // Builds one picture record of the given size with a delete status and error text.
    auto picture = [](std::int64_t size, DeleteStatus status, const std::string& error = "") {
        auto record = std::make_shared<kelvra::FileInformation>(
            1, 0, 0, "p", "", size, kelvra::Date{}, URL::fileURL("/p.jpg", false), "", true, true, std::any(),
            std::vector<kelvra::FileInformationPtr>{}, nullptr, 1, 2, nullptr);
        record->deleteStatus = static_cast<std::int64_t>(status);
        record->deleteErrorDesc = error;
        return record;
    };
    auto group = [](std::vector<kelvra::FileInformationPtr> children) {
        return std::make_shared<kelvra::FileInformation>(1, 9, 0, "g", "", 0, kelvra::Date{}, URL(), "", true,
                                                         true, std::any(), std::move(children), nullptr, 1, 1,
                                                         nullptr);
    };
    auto all = makeAllCategory(makeFeature(3752));
    auto keptFailed = picture(20, DeleteStatus::DeleteError, "a");
    auto pending = picture(30, DeleteStatus::Deleteing, "b");
    // Four groups: the first keeps sizes 2 and 3, the second keeps only 6 and so is dropped, the
    // third is fully deleted, and the fourth holds one failed and one still-deleting picture.
    all->childrens = {
        group({picture(1, DeleteStatus::DeleteSuccess), picture(2, DeleteStatus::None),
               picture(3, DeleteStatus::None)}),
        group({picture(4, DeleteStatus::DeleteSuccess), picture(5, DeleteStatus::DeleteSuccess),
               picture(6, DeleteStatus::None)}),
        group({picture(7, DeleteStatus::DeleteSuccess), picture(8, DeleteStatus::DeleteSuccess)}),
        group({keptFailed, pending}),
    };
    const auto [deleted, failed, text] = SimilarScanService::sortCategory(all);
    // Deleted sizes sum to 25: 1 from the first group, 4 and 5 from the second, 7 and 8 from the
    // third.
    EXPECT_EQ(deleted, 1 + 4 + 5 + 7 + 8);
    // Both the error record and the still-deleting one count as failed, and their error texts join
    // in order to "ab".
    EXPECT_EQ(failed, (std::vector<kelvra::FileInformationPtr>{keptFailed, pending}));
    EXPECT_EQ(text, "ab");
    ASSERT_EQ(all->childrens.size(), 2u);
    // The two groups left are renumbered 0 and 1, and so are the pictures inside each group.
    EXPECT_EQ(all->childrens[0]->finderID(), 0);
    EXPECT_EQ(all->childrens[1]->finderID(), 1);
    // Group sizes are recomputed: 2 + 3 = 5 and 20 + 30 = 50, with the category total 55.
    EXPECT_EQ(all->childrens[0]->size, 5);
    EXPECT_EQ(all->childrens[0]->childrens[1]->finderID(), 1);
    EXPECT_EQ(all->childrens[1]->size, 50);
    EXPECT_EQ(all->size, 55);
    // States are reset to 0 on kept pictures and groups.
    EXPECT_EQ(keptFailed->state.load(), 0);
    EXPECT_EQ(all->childrens[0]->state.load(), 0);

    auto untouched = makeAllCategory(makeFeature(3753));
    untouched->childrens = {group({picture(2, DeleteStatus::None), picture(3, DeleteStatus::None)})};
    // With nothing deleted, the group stays as it was and nothing is reported.
    const auto nothing = SimilarScanService::sortCategory(untouched);
    EXPECT_EQ(std::get<0>(nothing), 0);
    EXPECT_TRUE(std::get<1>(nothing).empty());
    EXPECT_EQ(untouched->childrens.size(), 1u);
    EXPECT_EQ(untouched->childrens[0]->childrens[0]->state.load(), 0);
}

/*
 * Exercises the uninstall scanner against a fixture that supplies a temporary root, home and
 * dispatch, plus an installable fake whose fields steer query answers, metadata lookups and use
 * records. Whole-application scans start through scanUninstallerSoftware; their percent and done
 * callbacks land in an AppsRun under its mutex, and the test polls with waitFor. Per-application
 * collection goes through scanListFromApps, whose totals callback the tests expect before the call
 * returns. Scan state is read and set through SuperScanService, keyed by the feature's finderID.
 * The sortCategory tests build records by hand with appWith and need no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "UninstallFixture.h"
#include "engine/clean/HelperCleanService.h"
#include "engine/core/FilesKind.h"
#include "engine/core/LogService.h"
#include "engine/uninstall/UninstallScanService.h"

using namespace kelvra;
using namespace uninstalltest;
using platform::foundation::URL;
using State = SuperScanService::ScanState;

namespace {

// What one application scan delivered; callbacks arrive on several queues.
struct AppsRun {
    // Guards every field below, because the scan may call percent and done on other threads while
    // the test thread reads them.
    std::mutex mutex;
    // Kept in arrival order so tests can compare exact step sequences, for example {0.5, 1.0} or
    // {0.5, 0.5, 1.0}.
    std::vector<float> percents;
    int doneCalls = 0;
    // Holds the thread of the latest done call only; the candidate test expects false.
    bool doneOnMain = false;

    // The returned callbacks capture this, so the AppsRun must outlive the scan that holds them.
    SuperScanService::ShowPercentCallback percent() {
        return [this](float value) {
            std::lock_guard lock(mutex);
            percents.push_back(value);
        };
    }
    UninstallScanService::AppsDone done() {
        // The application pass reports no size, so any non-zero value fails; counting calls lets a
        // duplicate done show up as doneCalls == 2.
        return [this](const FeatureInformationPtr&, std::int64_t size) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(size, 0);
            ++doneCalls;
            doneOnMain = platform::dispatch::isMainThread();
        };
    }
    // Polled by waitFor, so it must take the lock like the callbacks do.
    bool finished() {
        std::lock_guard lock(mutex);
        return doneCalls > 0;
    }
    // Waits for done and a little longer, so that a second one would show.
    bool waitDone() {
        const bool arrived = waitFor([this] { return finished(); });
        // The predicate is never true, so this is a plain 50 ms pause and its result is ignored.
        waitFor([] { return false; }, std::chrono::milliseconds(50));
        return arrived;
    }
};

// Flushes first so lines the scan just logged are on disk, then reads the whole file for substring
// checks.
std::string engineLog() {
    LogService::shard().flush();
    std::ifstream in(LogService::shard().logPath().path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Dereferences the first category's optional child list without a check, so that list must already
// exist; it returns a copy.
std::vector<CategoryInformationPtr> apps(const FeatureInformationPtr& feature) {
    return *feature->categoryInfo.front()->childrenCateogry;
}

// Returns a pointer into list, valid only while that vector lives; the first title match wins and
// no match gives nullptr.
const CategoryInformationPtr* findApp(const std::vector<CategoryInformationPtr>& list, const std::string& title) {
    for (const auto& app : list)
        if (app->title == title) return &app;
    return nullptr;
}

class UninstallScanTest : public UninstallTest {
protected:
    // Defaults the version word to "pro"; OtherVersionWordsDoNothing shows another word starts
    // nothing. The empty braces leave the unused callbacks unset.
    void scan(const FeatureInformationPtr& feature, AppsRun& run, const std::string& version = "pro") {
        UninstallScanService::scanUninstallerSoftware(feature, version, {}, run.percent(), {}, run.done(), dispatch);
    }
};

// The expected titles keep one record per title from user and root Applications folders. They drop
// a bundle nested in another bundle, those under System and Library, one in a vendor subfolder, a
// package-owned one, one with a platform-vendor identifier and one with a store-teaser identifier.
TEST_F(UninstallScanTest, CandidateFilterKeepsUserApplicationsAndGroupsCopies) {
    const fs::path apps = root / "Applications";
    makeBundle(apps / "Foo.app", "com.vendor.foo");
    makeBundle(home / "Applications/Foo.app", "com.vendor.foo");
    makeBundle(apps / "Big.app/Contents/Applications/Inner.app", "com.vendor.inner");
    makeBundle(root / "System/Applications/Calculator.app", "com.vendor.calculator");
    makeBundle(root / "Library/Bar.app", "com.vendor.bar");
    makeBundle(apps / "Parallels/Win.app", "com.vendor.win");
    makeBundle(apps / "Safari.app", "com.apple.Safari");
    // Listed under its display name rather than the bundle stem, although its identifier carries
    // the platform-vendor prefix.
    makeBundle(apps / "Xcode.app", "com.apple.dt.Xcode", "Xcode Tools");
    makeBundle(apps / "Teaser.app", "com.setapp.teaser.thing");
    makeBundle(apps / "Owned.app", "com.vendor.owned");
    fs::create_directories(apps / "Utilities");
    makeBundle(apps / "Vol.app", "com.vendor.vol");
    fs::create_directories(root / "Volumes/Macintosh HD/Applications");
    // Marks Owned.app as belonging to a package, which keeps it out of the expected titles.
    dpkgOwns("owned", {"/Applications/Owned.app"});

    // The query answers only these paths, yet root/Applications/Foo.app and the other bundles
    // there still reach the filter, so that folder is covered as well. The empty string adds no
    // record.
    auto fake = installFake();
    fake->paths = {(home / "Applications/Foo.app").string(),
                   (apps / "Big.app/Contents/Applications/Inner.app").string(),
                   (root / "System/Applications/Calculator.app").string(),
                   (root / "Library/Bar.app").string(),
                   (apps / "Parallels/Win.app").string(),
                   (root / "Volumes/Macintosh HD/Applications/Vol.app").string(),
                   ""};
    auto feature = makeUninstallFeature();
    AppsRun run;
    scan(feature, run);
    ASSERT_TRUE(run.waitDone());

    EXPECT_EQ(run.doneCalls, 1);
    EXPECT_FALSE(run.doneOnMain);
    // On this path the percent goes to half once the query answers and to full at the end.
    EXPECT_EQ(run.percents, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(SuperScanService::scanStatus(feature->finderID), static_cast<std::int64_t>(State::end));
    // The global qualifier picks the helper function, because a local named apps already shadows
    // it in this test.
    const auto list = ::apps(feature);
    std::set<std::string> titles;
    for (const auto& app : list) titles.insert(app->title);
    EXPECT_EQ(titles, (std::set<std::string>{"Foo", "Vol", "Xcode Tools"}));

    const auto* foo = findApp(list, "Foo");
    ASSERT_NE(foo, nullptr);
    // Same title: the smaller path leads; the other copy hangs below it.
    EXPECT_EQ((*foo)->urls.front().path(), (home / "Applications/Foo.app").string() < (apps / "Foo.app").string()
                                               ? (home / "Applications/Foo.app").string()
                                               : (apps / "Foo.app").string());
    // The second Foo copy is folded under the leading one at level 2 instead of getting its own
    // top-level record.
    ASSERT_TRUE((*foo)->childrenCateogry);
    ASSERT_EQ((*foo)->childrenCateogry->size(), 1u);
    EXPECT_EQ((*foo)->childrenCateogry->front()->levelInt, 2);
    EXPECT_EQ((*foo)->levelInt, 1);
    // The volume's path names the same bundle as /Applications: one record, at the target path.
    const auto* vol = findApp(list, "Vol");
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ((*vol)->urls.front().path(), (apps / "Vol.app").string());
    // The volume path and the /Applications path reduce to one bundle, so Vol has no copies below
    // it.
    EXPECT_FALSE((*vol)->childrenCateogry && !(*vol)->childrenCateogry->empty());
    for (const auto& app : list) {
        // A query-driven scan numbers every top record 0, whereas the fallback walk below gives 3.
        EXPECT_EQ(app->finderID(), 0);
        EXPECT_EQ(app->kind, static_cast<std::int64_t>(CategoryInfomationKind::App));
        EXPECT_TRUE(app->needRemoveCategory);
        EXPECT_EQ(app->size, 0);
    }
}

// An AppImage counts as an application only when a desktop entry's Exec names it. The loose one
// without an entry and the symlink with an entry are both left out.
TEST_F(UninstallScanTest, AppImageWithItsEntryIsListedAndLinksAreNot) {
    const fs::path tool = makeAppImage(home / "Applications/Tool.AppImage");
    makeAppImage(home / ".local/bin/Loose.AppImage");
    fs::create_symlink(tool, home / "Applications/Link.AppImage");
    const fs::path entries = home / ".local/share/applications";
    // Exec quotes the path and adds a field code, so the scanner must strip both to match the
    // file. Name and Icon become the record's title and icon.
    const fs::path entry = writeFile(entries / "org.example.Tool.desktop",
                                     "[Desktop Entry]\nType=Application\nName=Example Tool\nIcon=example-tool\n"
                                     "Exec=\"" + tool.string() + "\" %U\n");
    writeFile(entries / "org.example.Link.desktop",
              "[Desktop Entry]\nName=Linked\nExec=" + (home / "Applications/Link.AppImage").string() + "\n");
    writeFile(home / ".config/Example Tool/settings.ini", "a=1\n");
    // This daemon plist is package-owned, so it must not appear among the related files, while the
    // agent plist with the same identifier prefix must.
    writeFile(root / "Library/LaunchDaemons/org.example.Tool.plist", "<plist/>");
    writeFile(root / "Library/LaunchAgents/org.example.Tool.agent.plist", "<plist/>");
    dpkgOwns("tool", {"/Library/LaunchDaemons/org.example.Tool.plist"});

    auto feature = makeUninstallFeature();
    AppsRun run;
    scan(feature, run);
    ASSERT_TRUE(run.waitDone());
    const auto list = apps(feature);
    ASSERT_EQ(list.size(), 1u);
    const CategoryInformationPtr app = list.front();
    EXPECT_EQ(app->title, "Example Tool");
    EXPECT_EQ(app->icon, "example-tool");
    EXPECT_EQ(app->urls.front().path(), tool.string());

    ScanFilesInformationPtr totals;
    // The paths argument is the regular-folder listing, which is how ~/.config/Example Tool is
    // found by the application's name.
    UninstallScanService::scanListFromApps(
        feature, app, {}, {}, {},
        [&](const ScanFilesInformationPtr& t, const CategoryInformationPtr& a) {
            totals = t;
            EXPECT_EQ(a, app);
        },
        UninstallScanService::getAllCommonPath(), dispatch);
    ASSERT_TRUE(totals);
    std::vector<std::string> paths;
    for (const auto& file : app->childrens) paths.push_back(file->url.path());
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), tool.string());
    // Only the bundle's first position is fixed, so the rest are sorted before comparing.
    std::sort(paths.begin() + 1, paths.end());
    EXPECT_EQ(std::vector<std::string>(paths.begin() + 1, paths.end()),
              (std::vector<std::string>{(home / ".config/Example Tool").string(), entry.string(),
                                        (root / "Library/LaunchAgents/org.example.Tool.agent.plist").string()}));
    std::int64_t sum = 0;
    for (const auto& file : app->childrens) sum += file->size;
    // The record's size is the sum of its children, with the AppImage counted at its own file
    // size.
    EXPECT_EQ(app->size, sum);
    EXPECT_EQ(app->childrens.front()->size, static_cast<std::int64_t>(fs::file_size(tool)));
}

TEST_F(UninstallScanTest, OtherVersionWordsDoNothing) {
    makeBundle(root / "Applications/Foo.app", "com.vendor.foo");
    auto feature = makeUninstallFeature();
    AppsRun run;
    scan(feature, run, "regular");
    // No done is expected, so the test just waits 100 ms before checking that nothing arrived.
    waitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(run.doneCalls, 0);
    EXPECT_TRUE(run.percents.empty());
    // The status for this finderID stays unset, reading as zero.
    EXPECT_FALSE(SuperScanService::scanStatus(feature->finderID));
}

TEST_F(UninstallScanTest, SecondStartWhileRunningOnlyLogs) {
    makeBundle(root / "Applications/Foo.app", "com.vendor.foo");
    auto fake = installFake();
    fake->paths = {(root / "Applications/Foo.app").string()};
    Gate gate;
    // Holds the fake inside the query so the first scan is certainly running when the second
    // starts.
    fake->beforeQueryAnswer = [&] { gate.wait(); };
    auto feature = makeUninstallFeature();
    AppsRun first;
    AppsRun second;
    scan(feature, first);
    // Waiting until the gate is reached makes the second start overlap the first
    // deterministically.
    gate.waitReached();
    scan(feature, second);
    gate.open();
    ASSERT_TRUE(first.waitDone());
    EXPECT_EQ(first.doneCalls, 1);
    EXPECT_EQ(second.doneCalls, 0);
    EXPECT_TRUE(second.percents.empty());
    // The second start only leaves a log line; it gets neither percent nor done, and the first
    // scan's single record is kept.
    EXPECT_NE(engineLog().find("UninstallScanService Scanning"), std::string::npos);
    EXPECT_EQ(apps(feature).size(), 1u);
}

TEST_F(UninstallScanTest, StopDuringTheQueryEndsWithoutApplications) {
    makeBundle(root / "Applications/Foo.app", "com.vendor.foo");
    auto fake = installFake();
    fake->paths = {(root / "Applications/Foo.app").string()};
    auto feature = makeUninstallFeature();
    // Stopping from inside the query answer ends the scan after the first half step.
    fake->beforeQueryAnswer = [feature] { SuperScanService::stopScan(feature); };
    AppsRun run;
    scan(feature, run);
    ASSERT_TRUE(run.waitDone());
    // Done still fires exactly once after a stop, with the state set to end and no records.
    EXPECT_EQ(run.doneCalls, 1);
    EXPECT_EQ(run.percents, (std::vector<float>{0.5f}));
    EXPECT_TRUE(apps(feature).empty());
    EXPECT_EQ(SuperScanService::scanStatus(feature->finderID), static_cast<std::int64_t>(State::end));
}

TEST_F(UninstallScanTest, EmptyQueryFallsBackToTheWalkOfApplications) {
    // The walk descends plain subfolders such as Utilities. It skips a bundle nested in Foo's
    // Helpers and one with an empty identifier.
    makeBundle(root / "Applications/Utilities/Console.app", "com.vendor.console");
    makeBundle(root / "Applications/Foo.app", "com.vendor.foo");
    makeBundle(root / "Applications/Foo.app/Contents/Helpers/Inner.app", "com.vendor.inner");
    makeBundle(root / "Applications/NoId.app", "");
    // With no paths set the fake query answers nothing, which triggers the walk of Applications.
    installFake();
    auto feature = makeUninstallFeature();
    AppsRun run;
    scan(feature, run);
    ASSERT_TRUE(run.waitDone());
    EXPECT_EQ(run.doneCalls, 1);
    // The fallback path reports an extra half step before the final 1.0.
    EXPECT_EQ(run.percents, (std::vector<float>{0.5f, 0.5f, 1.0f}));
    std::set<std::string> titles;
    for (const auto& app : apps(feature)) {
        titles.insert(app->title);
        EXPECT_EQ(app->finderID(), 3);
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Console", "Foo"}));
    // The empty answer is logged with this code before the walk runs.
    EXPECT_NE(engineLog().find("UninstallScanService Code = 1"), std::string::npos);
    EXPECT_EQ(SuperScanService::scanStatus(feature->finderID), static_cast<std::int64_t>(State::end));
}

// The cases show matching works on the last path component only and is case-sensitive. A name
// matches when it starts with the identifier or the display name, so "Foo Barn" matches and
// "org.com.vendor.foobar" does not.
TEST_F(UninstallScanTest, RelatedItemsMatchByNameOrIdentifierPrefix) {
    const fs::path app = makeBundle(root / "Applications/Foo Bar.app", "com.vendor.foobar", "Foo Bar");
    struct Case {
        std::string path;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"/x/Preferences/com.vendor.foobar.plist", true},
        {"/x/Application Support/Foo Bar", true},
        {"/x/Saved Application State/com.vendor.foobar.savedState", true},
        {"/x/LaunchDaemons/com.vendor.foobar.daemon.plist", true},
        {"/x/Preferences/foo bar.plist", false},
        {"/x/Preferences/org.com.vendor.foobar.plist", false},
        {"/x/Foo Bar/inner", false},
        {"/x/Foo Barn", true},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) paths.push_back(c.path);
    const auto found = UninstallScanService::machAppInfoList(app.string(), paths);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(found.count(c.path) > 0, c.matches);
    }
    // An empty path list gives an empty set rather than falling back to the regular folders.
    EXPECT_TRUE(UninstallScanService::machAppInfoList(app.string(), std::vector<std::string>{}).empty());

    // No identifier, a plain folder or nothing at all: nothing belongs to it.
    const fs::path noIdentifier = makeBundle(root / "Applications/Plain.app", "", "Foo Bar");
    fs::create_directories(root / "Applications/Folder");
    for (const fs::path& other : {noIdentifier, root / "Applications/Folder", root / "Applications/Missing.app"})
        EXPECT_TRUE(UninstallScanService::machAppInfoList(other.string(), paths).empty()) << other;

    // Without paths the regular folders are listed: hidden items and other folders are not found.
    writeFile(home / "Library/Containers/com.vendor.foobar/data", "x");
    writeFile(home / "Library/Containers/.com.vendor.foobar.hidden", "x");
    writeFile(home / "Library/Caches/com.vendor.foobar/data", "x");
    writeFile(home / ".config/com.vendor.foobar.conf", "x");
    // The overload without paths compares against the regular-folder listing and returns full
    // paths of the matching entries.
    EXPECT_EQ(UninstallScanService::machAppInfoList(app.string()),
              (std::set<std::string>{(home / "Library/Containers/com.vendor.foobar").string(),
                                     (home / ".config/com.vendor.foobar.conf").string()}));
}

// Folders are taken in list order and each folder's direct children sorted by name. Hidden entries
// and grandchildren such as "A item/inner" are not listed.
TEST_F(UninstallScanTest, CommonPathsListEachRegularFoldersChildrenOnceInNameOrder) {
    const fs::path containers = home / "Library/Containers";
    const fs::path config = home / ".config";
    writeFile(containers / "b.item", "x");
    writeFile(containers / "A item/inner", "x");
    writeFile(containers / ".hidden", "x");
    writeFile(config / "z.conf", "x");
    fs::create_directories(dir.path() / "elsewhere");
    writeFile(dir.path() / "elsewhere/linked.item", "x");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "linked");
    // A folder named twice is listed once; a missing one and one that is a link list nothing.
    UninstallScanService::setRegularFolderList({containers.string(), config.string() + "/", containers.string(),
                                                (dir.path() / "missing").string(), (dir.path() / "linked").string()});
    // The trailing slash on the config folder does not stop it from being listed, and the
    // duplicate containers entry adds nothing twice.
    EXPECT_EQ(UninstallScanService::getAllCommonPath(),
              (std::vector<std::string>{(containers / "A item").string(), (containers / "b.item").string(),
                                        (config / "z.conf").string()}));
}

TEST_F(UninstallScanTest, SpecialApplicationsAskForTheirMachines) {
    // Each known identifier prefix maps to one query on file names; the lookup is case-sensitive,
    // so an upper-case variant gets nothing.
    EXPECT_EQ(UninstallScanService::getSpecialAppSpecialFile("com.vmware"),
              (std::vector<std::string>{"kMDItemFSName == *vmwarevm*"}));
    EXPECT_EQ(UninstallScanService::getSpecialAppSpecialFile("com.parallels.desktop.console"),
              (std::vector<std::string>{"kMDItemFSName == *pvm*"}));
    for (const char* name : {"com.adobe", "com.google.Chrome", "com.apple.Safari", "com.VMware"})
        EXPECT_TRUE(UninstallScanService::getSpecialAppSpecialFile(name).empty()) << name;

    const fs::path app = makeBundle(root / "Applications/Fusion.app", "com.vmware.fusion");
    // The machine folder holds a 300-byte file, so its recorded size of 300 shows the folder's
    // contents are summed.
    const fs::path machine = writeFile(home / "Virtual Machines/Win.vmwarevm/disk", std::string(300, 'd'))
                                 .parent_path();
    auto fake = installFake();
    // Of this answer only the existing folder is kept; the missing path and the empty string add
    // no children.
    fake->found["kMDItemFSName == *vmwarevm*"] = {machine.string(), (home / "gone.vmwarevm").string(), ""};
    auto feature = makeUninstallFeature();
    auto record = std::make_shared<CategoryInformation>(0, 3, "Fusion", "", 0, "", 6,
                                                        std::vector<URL>{URL::fileURL(app.string(), true)},
                                                        std::vector<FileInformationPtr>{}, feature, std::any(), 1, true);
    // An empty path list means no regular-folder matches, so the children are just the bundle and
    // the machine folder.
    UninstallScanService::scanListFromApps(feature, record, {}, {}, {}, {}, std::vector<std::string>{}, dispatch);
    ASSERT_EQ(record->childrens.size(), 2u);
    EXPECT_EQ(record->childrens[1]->url.path(), machine.string());
    EXPECT_EQ(record->childrens[1]->size, 300);
}

class PerApplicationScanTest : public UninstallTest {
protected:
    // Each test instance gets its own feature, so scan status set on it does not leak between
    // tests.
    FeatureInformationPtr feature = makeUninstallFeature();

    // Builds a record for one bundle titled by its stem; level 1 is a top record and 2 a copy hung
    // beneath one.
    CategoryInformationPtr record(const fs::path& bundle, std::int64_t level = 1) {
        return std::make_shared<CategoryInformation>(0, 3, bundle.stem().string(), "", 0, "", 6,
                                                     std::vector<URL>{URL::fileURL(bundle.string(), true)},
                                                     std::vector<FileInformationPtr>{}, feature, std::any(), level,
                                                     true);
    }
    // Expects the totals callback exactly once before scanListFromApps returns. Passing
    // std::nullopt instead of the default empty list leaves the paths unset.
    ScanFilesInformationPtr scanApp(const CategoryInformationPtr& app,
                                    std::optional<std::vector<std::string>> paths = std::vector<std::string>{}) {
        ScanFilesInformationPtr totals;
        int calls = 0;
        UninstallScanService::scanListFromApps(
            feature, app, {}, {}, {},
            [&](const ScanFilesInformationPtr& t, const CategoryInformationPtr&) {
                totals = t;
                ++calls;
            },
            paths, dispatch);
        EXPECT_EQ(calls, 1);
        return totals;
    }
};

TEST_F(PerApplicationScanTest, EachCopyIsRecordedWithItsOwnSize) {
    const std::int64_t big = 3 * 1048576;
    // The bundle is padded to about 3 MiB so its size can be told apart from the small copy's.
    const fs::path first = makeBundle(root / "Applications/Foo.app", "com.vendor.foo", "", big);
    const fs::path copy = makeBundle(home / "Applications/Foo.app", "com.vendor.foo", "", 500);
    const fs::path related = writeFile(home / "Library/Logs/com.vendor.foo.log", std::string(40, 'l'));
    auto app = record(first);
    auto nested = record(copy, 2);
    app->childrenCateogry = std::vector<CategoryInformationPtr>{nested};

    // Only this log file is offered as a candidate; it matches by identifier prefix.
    const auto totals = scanApp(app, std::vector<std::string>{related.string()});
    ASSERT_TRUE(totals);
    ASSERT_EQ(app->childrens.size(), 3u);
    EXPECT_EQ(app->childrens[0]->url.path(), first.string());
    EXPECT_EQ(app->childrens[1]->url.path(), copy.string());
    EXPECT_EQ(app->childrens[2]->url.path(), related.string());
    // At least the padding, since the bundle also holds its other files.
    EXPECT_GE(app->childrens[0]->size, big);
    EXPECT_LT(app->childrens[1]->size, 10000);
    EXPECT_EQ(app->childrens[2]->size, 40);
    EXPECT_EQ(app->size, app->childrens[0]->size + app->childrens[1]->size + 40);
    // Copies move into childrens after the leading bundle, and the copy list is left present but
    // empty.
    EXPECT_TRUE(app->childrenCateogry && app->childrenCateogry->empty());
    // The totals count the two bundles as folders and add only the related file to fileNumber and
    // fileSize.
    EXPECT_EQ(totals->folderNumber, 2);
    EXPECT_EQ(totals->fileNumber, 1);
    EXPECT_EQ(totals->fileSize, 40);
    for (const auto& file : app->childrens) {
        EXPECT_EQ(file->finderID(), 0);
        EXPECT_EQ(file->parentFinderID, 3);
        EXPECT_EQ(file->state, 0);
    }
}

TEST_F(PerApplicationScanTest, StopBeforeOrAfterTheCopiesKeepsTheRecord) {
    const fs::path first = makeBundle(root / "Applications/Foo.app", "com.vendor.foo");
    const fs::path copy = makeBundle(home / "Applications/Foo.app", "com.vendor.foo");
    // A prior child of size 7 shows whether a stopped scan replaces childrens and size.
    auto earlier = std::make_shared<FileInformation>(0, 0, 3, "old", "", 7, Date(), URL::fileURL("/old", false), "",
                                                     true, false, std::any(), std::vector<FileInformationPtr>{},
                                                     nullptr, 1, 0, nullptr);
    const auto fresh = [&] {
        auto app = record(first);
        app->childrenCateogry = std::vector<CategoryInformationPtr>{record(copy, 2)};
        app->childrens = {earlier};
        app->size = 7;
        return app;
    };

    // Suspended before the call, the scan returns zero totals and leaves the record exactly as
    // built.
    SuperScanService::setScanStatus(feature->finderID, State::suspend);
    auto before = fresh();
    auto totals = scanApp(before);
    EXPECT_EQ(totals->folderNumber, 0);
    EXPECT_EQ(before->childrenCateogry->size(), 1u);
    EXPECT_EQ(before->childrens, std::vector<FileInformationPtr>{earlier});

    // The first look at the application's metadata comes after the copies.
    SuperScanService::setScanStatus(feature->finderID, State::start);
    auto fake = installFake();
    // Stops on the first metadata lookup, which the comment above places after the copies are
    // handled.
    fake->onInfo = [this](const std::string&) { SuperScanService::stopScan(feature); };
    auto after = fresh();
    totals = scanApp(after);
    // The two bundles were already counted and the copy list emptied, but the record's childrens
    // and size are not replaced.
    EXPECT_EQ(totals->folderNumber, 2);
    EXPECT_TRUE(after->childrenCateogry->empty());
    EXPECT_EQ(after->size, 7);
    EXPECT_EQ(after->childrens, std::vector<FileInformationPtr>{earlier});
}

// An application is unused only when the record and every copy answer Kind::None. A Date on any
// copy, or no answer for a copy as with /B/Unknown.app, keeps it off the list.
TEST_F(UninstallScanTest, UnusedOnlyOnKnownAnswers) {
    auto feature = makeUninstallFeature();
    const auto appAt = [&](const std::string& path, std::vector<std::string> copies = {}) {
        auto app = std::make_shared<CategoryInformation>(0, 3, path, "", 0, "", 6,
                                                         std::vector<URL>{URL::fileURL(path, true)},
                                                         std::vector<FileInformationPtr>{}, feature, std::any(), 1,
                                                         true);
        if (!copies.empty()) {
            app->childrenCateogry.emplace();
            for (const auto& copy : copies)
                app->childrenCateogry->push_back(std::make_shared<CategoryInformation>(
                    0, 3, copy, "", 0, "", 6, std::vector<URL>{URL::fileURL(copy, true)},
                    std::vector<FileInformationPtr>{}, feature, std::any(), 2, true));
        }
        return app;
    };
    using Kind = AppMetadata::LastUsed::Kind;
    const std::vector<CategoryInformationPtr> list = {appAt("/A/Never.app", {"/B/Never.app"}),
                                                      appAt("/A/Second.app", {"/B/Second.app"}),
                                                      appAt("/A/Unknown.app", {"/B/Unknown.app"}),
                                                      appAt("/A/Used.app")};
    // Waits for the first answer, then 30 ms more, so a second callback would make answers.size()
    // exceed one.
    const auto runSearch = [&] {
        std::mutex mutex;
        std::vector<std::vector<CategoryInformationPtr>> answers;
        UninstallScanService::getUnusedAppPath(list, [&](std::vector<CategoryInformationPtr> unused) {
            std::lock_guard lock(mutex);
            answers.push_back(std::move(unused));
        });
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            return !answers.empty();
        }));
        waitFor([] { return false; }, std::chrono::milliseconds(30));
        std::lock_guard lock(mutex);
        EXPECT_EQ(answers.size(), 1u);
        std::set<std::string> titles;
        for (const auto& app : answers.front()) titles.insert(app->title);
        return titles;
    };

    // The desktop keeps no record of use: nothing is called unused.
    EXPECT_TRUE(runSearch().empty());

    auto fake = installFake();
    fake->uses = {{"/A/Never.app", {Kind::None, {}}},   {"/B/Never.app", {Kind::None, {}}},
                  {"/A/Second.app", {Kind::None, {}}},  {"/B/Second.app", {Kind::Date, {}}},
                  {"/A/Unknown.app", {Kind::None, {}}}, {"/A/Used.app", {Kind::Date, {}}}};
    // Second has a dated copy and Unknown's copy has no entry, so only Never is reported.
    EXPECT_EQ(runSearch(), (std::set<std::string>{"/A/Never.app"}));

    bool called = false;
    // For an empty list the callback has already run with an empty vector when the call returns.
    UninstallScanService::getUnusedAppPath({}, [&](std::vector<CategoryInformationPtr> unused) {
        called = unused.empty();
    });
    EXPECT_TRUE(called);
}

// A leftover is grouped by its identifier and its size is the sum of its items: 10 + 25 = 35.
// Items matching the installed Foo by identifier or name, platform-prefixed ones, empty folders,
// the XDG config and keyring, and the package-owned daemon are left out.
TEST_F(UninstallScanTest, LeftoversComeFromLibraryFoldersOnly) {
    makeBundle(root / "Applications/Foo.app", "com.vendor.foo", "Foo");
    writeFile(root / "Library/LaunchAgents/com.gone.app.plist", std::string(10, 'p'));
    writeFile(home / "Library/Containers/com.gone.app/data", std::string(25, 'c'));
    writeFile(home / "Library/Logs/com.vendor.foo/today.log", "installed");
    writeFile(home / "Library/Logs/Foo", "installed by name");
    writeFile(home / "Library/Logs/com.apple.thing", "system");
    fs::create_directories(home / "Library/Cookies/Empty");
    writeFile(home / ".config/com.gone.app/settings", "xdg");
    writeFile(home / ".local/share/keyrings/login.keyring", "secret");
    writeFile(root / "Library/LaunchDaemons/owned.daemon.plist", "pkg");
    dpkgOwns("owned", {"/Library/LaunchDaemons/owned.daemon.plist"});

    auto feature = makeUninstallFeature();
    AppsRun run;
    // The installed applications must be scanned first, because leftovers are judged against the
    // feature's records.
    UninstallScanService::scanUninstallerSoftware(feature, "pro", {}, run.percent(), {}, run.done(), dispatch);
    ASSERT_TRUE(run.waitDone());
    ASSERT_EQ(apps(feature).size(), 1u);

    const auto leftovers = UninstallScanService::getLeftoverAppPath(feature);
    ASSERT_EQ(leftovers.size(), 1u);
    const auto& gone = leftovers.front();
    EXPECT_EQ(gone->title, "com.gone.app");
    EXPECT_EQ(gone->finderID(), 0);
    ASSERT_EQ(gone->childrens.size(), 2u);
    EXPECT_EQ(gone->size, 35);
    for (const auto& file : gone->childrens) {
        EXPECT_FALSE(file->title.empty());
        EXPECT_EQ(file->url.path().find(home.string() + "/.config"), std::string::npos);
    }
}

// Five files of one application, statuses as given.
CategoryInformationPtr appWith(const FeatureInformationPtr& feature, const std::vector<DeleteStatus>& statuses) {
    // File k gets id k and size 10 * (k + 1), so sizes run 10, 20, 30 and up; only DeleteError
    // files get a description.
    auto app = std::make_shared<CategoryInformation>(1, 9, "App", "", 0, "", 6, std::vector<URL>{},
                                                     std::vector<FileInformationPtr>{}, feature, std::any(), 1, true);
    for (std::size_t k = 0; k < statuses.size(); ++k) {
        auto file = std::make_shared<FileInformation>(
            1, static_cast<std::int64_t>(k), 9, "f" + std::to_string(k), "", 10 * static_cast<std::int64_t>(k + 1),
            Date(), URL::fileURL("/f" + std::to_string(k), false), "", true, false, std::any(),
            std::vector<FileInformationPtr>{}, app, 1, 0, nullptr);
        file->deleteStatus = static_cast<std::int64_t>(statuses[k]);
        if (statuses[k] == DeleteStatus::DeleteError) file->deleteErrorDesc = "denied " + std::to_string(k);
        app->childrens.push_back(file);
    }
    return app;
}

// In partly, sizes 10 and 30 succeed, and gone adds 10 and 20, so the deleted total is 70. Fully
// deleted and empty applications are dropped and the survivors renumbered from zero.
TEST(UninstallSortCategoryTest, RegroupsAfterAClean) {
    using S = DeleteStatus;
    auto feature = makeUninstallFeature();
    const auto all = feature->categoryInfo[0];
    auto partly = appWith(feature, {S::DeleteSuccess, S::None, S::DeleteSuccess, S::DeleteError, S::Deleteing});
    auto gone = appWith(feature, {S::DeleteSuccess, S::DeleteSuccess});
    auto empty = appWith(feature, {});
    auto untouched = appWith(feature, {S::None});
    all->childrenCateogry = std::vector<CategoryInformationPtr>{gone, partly, empty, untouched};
    // A category that keeps its numbering.
    feature->categoryInfo[1]->attachInfomation = std::string("keep");
    auto kept = appWith(feature, {S::None, S::None});
    kept->setFinderID(42);
    feature->categoryInfo[1]->childrenCateogry = std::vector<CategoryInformationPtr>{kept};

    auto [deleted, failed, text, categories] = UninstallScanService::sortCategory(feature);
    EXPECT_EQ(deleted, 10 + 30 + 10 + 20);
    // Two files are reported failed, yet only one description is non-empty; each entry in the text
    // ends with a comma, giving "denied 3,,".
    EXPECT_EQ(failed.size(), 2u);
    EXPECT_EQ(text, "denied 3,,");
    EXPECT_TRUE(categories.empty());

    ASSERT_EQ(all->childrenCateogry->size(), 2u);
    EXPECT_EQ((*all->childrenCateogry)[0], partly);
    EXPECT_EQ((*all->childrenCateogry)[1], untouched);
    EXPECT_EQ(partly->finderID(), 0);
    EXPECT_EQ(untouched->finderID(), 1);
    ASSERT_EQ(partly->childrens.size(), 3u);
    std::vector<std::string> titles;
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(partly->childrens[k]->finderID(), static_cast<std::int64_t>(k));
        EXPECT_EQ(partly->childrens[k]->state, 0);
        titles.push_back(partly->childrens[k]->title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"f1", "f3", "f4"}));
    // Only f1, f3 and f4 remain, so the size is 20 + 40 + 50 = 110, and the category adds
    // untouched's 10.
    EXPECT_EQ(partly->size, 20 + 40 + 50);
    EXPECT_EQ(partly->state, 0);
    EXPECT_EQ(all->size, 110 + 10);
    // A category carrying this attachInfomation keeps its children's numbering, while its size is
    // still recomputed as 10 + 20 = 30.
    EXPECT_EQ(kept->finderID(), 42);
    EXPECT_EQ(kept->state, 0);
    EXPECT_EQ(feature->categoryInfo[1]->size, 30);

    // Nothing ticked: no figures, numbering rewritten all the same.
    auto fresh = makeUninstallFeature();
    auto alone = appWith(fresh, {S::None});
    alone->setFinderID(5);
    fresh->categoryInfo[0]->childrenCateogry = std::vector<CategoryInformationPtr>{alone};
    auto [none, noFailed, noText, noCategories] = UninstallScanService::sortCategory(fresh);
    EXPECT_EQ(none, 0);
    EXPECT_TRUE(noFailed.empty());
    EXPECT_EQ(noText, "");
    // With nothing deleted the figures are zero, yet numbering is rewritten, so 5 becomes 0.
    EXPECT_EQ(alone->finderID(), 0);
}

TEST(UninstallSortCategoryTest, CleanEngineRegroupsUninstallsThroughIt) {
    auto feature = makeUninstallFeature();
    feature->categoryInfo[0]->childrenCateogry =
        std::vector<CategoryInformationPtr>{appWith(feature, {DeleteStatus::DeleteSuccess})};
    // The clean engine's registered regrouper for uninstall must exist, and the test expects it to
    // give the same result as sortCategory.
    const auto regroup = CleanRegroupers::get().uninstall;
    ASSERT_TRUE(regroup);
    const RegroupResult result = regroup(feature);
    EXPECT_EQ(result.deleteSize, 10);
    ASSERT_TRUE(result.categories);
    // categories is present but empty, and the fully deleted application is removed from the first
    // category.
    EXPECT_TRUE(result.categories->empty());
    EXPECT_TRUE(feature->categoryInfo[0]->childrenCateogry->empty());
}

}  // namespace

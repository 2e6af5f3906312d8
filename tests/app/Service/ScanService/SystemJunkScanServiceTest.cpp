/*
 * Tests the system-junk driver against the shipped catalogue, with scanModule overridden so that
 * each module handed to the engine is stored instead of scanned. The test answers a stored module
 * by firing its callbacks on another thread and then draining the main queue, while a Recorder
 * logs every delegate event as text and notes any delivery off the main thread. Full disk access,
 * faked through the permission probe path, decides how many modules run: two without it and five
 * with it. The tests cover how the overall percent is built, stop and busy-start behaviour, where
 * results land and how categories are ticked, the catalogue's category numbering, and translation
 * coverage.
 */
#include "Service/ScanService/SystemJunkScanService.h"

#include "KelvraVersion.h"
#include "Service/PermissionService.h"
#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "Util/LocalizationTable.h"
#include "TempDir.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QObject>

#include <filesystem>
#include <sstream>
#include <thread>

using kelvra::FeatureInformationPtr;
using kelvra::FileInformationPtr;
using namespace std::chrono_literals;

namespace {

// Percents are written with two decimals, so whole runs can be compared as lists of strings.
class Recorder : public QObject, public ScanServiceProtocol {
public:
    std::vector<std::string> events;
    bool offMain = false;
    void beforeScan() override { note("before"); }
    void showPercent(double percent) override {
        std::ostringstream text;
        text.precision(2);
        text << std::fixed << percent;
        note(text.str());
    }
    void scanDone(bool isInterrupted) override { note(isInterrupted ? "done interrupted" : "done"); }
    // True once the last event starts with "done"; rfind at position 0 is a prefix test.
    bool finished() const { return !events.empty() && events.back().rfind("done", 0) == 0; }

private:
    void note(const std::string& event) {
        // Sticky: one delivery off the main thread marks the whole run.
        offMain = offMain || !platform::dispatch::isMainThread();
        events.push_back(event);
    }
};

// The driver over the shipped catalogue with the engine replaced: each module handed over is kept
// with its callbacks so the test can answer from another thread, as the engine does.
class FakeEngineDriver : public SystemJunkScanService {
public:
    struct Call {
        FeatureInformationPtr module;
        ScanCallbacks callbacks;
        std::function<void(const FeatureInformationPtr&, std::int64_t)> trashDone;
    };
    std::vector<Call> calls;

protected:
    // Each module is stored with both of its possible completions, the list callbacks and the
    // engineInfoDone handler; complete picks between them by the module's title.
    void scanModule(const FeatureInformationPtr& module, ScanCallbacks callbacks) override {
        calls.push_back({module, std::move(callbacks), engineInfoDone()});
    }
};

// A file record named after the last path component, with the given size and no children.
FileInformationPtr file(const std::string& path, std::int64_t size) {
    return std::make_shared<kelvra::FileInformation>(
        1, 0, 0, std::filesystem::path(path).filename().string(), "", size, kelvra::Date{},
        platform::foundation::URL::fileURL(path, false), "", false, false, std::any(),
        std::vector<FileInformationPtr>{}, nullptr, 0, 0, nullptr);
}

// One result entry keyed by a category's finderID; the test with results shows that the category's
// size becomes fileSize + folderSize.
RootScanService::ScanResults results(std::int64_t key, std::vector<FileInformationPtr> files,
                                     std::int64_t fileSize, std::int64_t folderSize) {
    RootScanService::ScanResults dict;
    dict[key] = {std::move(files),
                 std::make_shared<kelvra::ScanFilesInformation>(platform::foundation::URL::fileURL("/", true),
                                                                folderSize, 1, fileSize, 1)};
    return dict;
}

class SystemJunkScanServiceTest : public ::testing::Test {
public:
    void SetUp() override {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        // The permission service is shared across tests, so its probe path is saved here and
        // restored in TearDown.
        savedProbe_ = PermissionService::default_().userHomeFolderPath;
        driver.setScanDelegate(&screen);
    }
    void TearDown() override {
        PermissionService::default_().userHomeFolderPath = savedProbe_;
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }
    // A probe that cannot be read (a folder) means no full disk access; a missing one means access.
    void setAccess(bool granted) {
        // Granted access points the probe at a missing entry; denied access points it at the
        // folder itself.
        PermissionService::default_().userHomeFolderPath =
            granted ? (dir.path() / "missing").string() : dir.path().string();
    }
    // The engine's thread posts its hop before it ends, so one drain after the join delivers it.
    void answer(const std::function<void()>& fire) {
        // The join comes first, so the posted hop is queued before the 20 ms drain; the predicate
        // is never true, so the drain always runs the full 20 ms.
        std::thread(fire).join();
        platform::dispatch::runMainUntil([] { return false; }, 20ms);
    }
    void tick(float percent) {
        // A copy rather than a reference into calls: delivering an answer can start the next
        // module, which appends to calls and may move its elements.
        auto call = driver.calls.back();
        answer([&] { call.callbacks.showPercent(percent); });
    }
    void complete(const RootScanService::ScanResults& dict = {}) {
        auto call = driver.calls.back();
        // Trash Bins ends through its engineInfoDone handler with code 0; every other module ends
        // through its list callback with `dict`.
        if (call.module->title == "Trash Bins") {
            answer([&] { call.trashDone(call.module, 0); });
        } else {
            answer([&] { call.callbacks.done(dict); });
        }
    }

    testsupport::TempDir dir;
    FakeEngineDriver driver;
    Recorder screen;
    std::string savedProbe_;
};

}  // namespace

// Without access each of the two modules is half of the whole: 0.3 of the first gives 0.15, and
// 0.1 of the second gives 0.5 + 0.05 = 0.55. The second module's 1.0 is ignored and its 0.05 would
// lower the total, so neither shows; the last completion gives 1.00. With access, each tick of 0
// at the start of a later module shows the modules already done, in steps of 0.20. Completing a
// module that is not the last shows nothing.
TEST_F(SystemJunkScanServiceTest, TheOverallPercentOnlyRisesAndEndsAtOne) {
    struct Case {
        bool access;
        std::vector<std::string> titles;
        std::function<void(SystemJunkScanServiceTest&)> run;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases{
        {false,
         {"System Junk", "iPhoto Junk"},
         [](SystemJunkScanServiceTest& t) {
             t.tick(0.3f);
             t.complete();
             t.tick(0.1f);
             t.tick(1.0f);  // never changes the module's fraction
             t.tick(0.05f);
             t.complete();
         },
         {"before", "0.15", "0.55", "1.00", "done"}},
        {true,
         {"System Junk", "iPhoto Junk", "Email Junk", "iTunes Junk", "Trash Bins"},
         [](SystemJunkScanServiceTest& t) {
             for (int i = 0; i < 5; ++i) {
                 t.tick(0.0f);
                 t.complete();
             }
         },
         {"before", "0.20", "0.40", "0.60", "0.80", "1.00", "done"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access ? "with access" : "without access");
        setAccess(c.access);
        screen.events.clear();
        driver.calls.clear();
        driver.start();
        c.run(*this);
        std::vector<std::string> titles;
        for (const auto& call : driver.calls) titles.push_back(call.module->title);
        // The modules run one at a time, in catalogue order.
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(screen.events, c.events);
        EXPECT_FALSE(screen.offMain);
        // After the done event the driver no longer reports that it is scanning.
        EXPECT_FALSE(driver.isScanning);
    }
}

// A stop is tried while a list module is pending (stopAt 1) and while the trash module is pending
// (stopAt 5).
TEST_F(SystemJunkScanServiceTest, AStopEndsWithZeroAndNoResultsAndBusyStartsAreIgnored) {
    setAccess(true);
    for (std::size_t stopAt : {std::size_t{1}, std::size_t{5}}) {  // a list module, the trash module
        SCOPED_TRACE(stopAt);
        screen.events.clear();
        driver.calls.clear();
        driver.start();
        while (driver.calls.size() < stopAt) complete();
        driver.start();  // ignored: a run is under way
        ASSERT_EQ(driver.calls.size(), stopAt);
        driver.stop();
        driver.start();  // ignored: its stop is under way
        // The completion of the pending module ends the stopped run: the percent drops to 0.00, an
        // interrupted done follows, and no further module is started.
        complete();
        EXPECT_EQ(screen.events.back(), "done interrupted");
        EXPECT_EQ(screen.events[screen.events.size() - 2], "0.00");
        EXPECT_EQ(driver.calls.size(), stopAt);
        // A stopped run builds no category models.
        EXPECT_TRUE(driver.categoryInformationModels.empty());
        EXPECT_FALSE(driver.isRunning());
    }
}

TEST_F(SystemJunkScanServiceTest, ResultsLandInTheirCategoriesAndTheEndListsEveryCategory) {
    setAccess(true);
    const auto trashItem = dir.write("Trash/files/old.txt", "12345");
    driver.start();
    const auto junk = driver.calls.back().module;
    ASSERT_GE(junk->categoryInfo.size(), 3u);
    // Results are keyed by finderID, which the catalogue test shows equals the category's index.
    const std::int64_t key = junk->categoryInfo[2]->finderID();
    RootScanService::ScanResults dict = results(key, {file("/x/log", 70)}, 70, 30);
    // A key with no matching category must be dropped without affecting the real one.
    dict[999] = dict[key];  // no such category: dropped
    complete(dict);
    while (driver.calls.size() < 5) complete();

    const auto trash = driver.calls.back().module;
    ASSERT_FALSE(trash->categoryInfo.empty());
    // The trash scanner marks its records as needing the helper; what the user may remove is not.
    auto mine = file(trashItem.string(), 5);
    auto gone = file((dir.path() / "no-folder/x").string(), 5);
    trash->categoryInfo.front()->childrens = {mine, gone};
    auto call = driver.calls.back();
    answer([&] { call.trashDone(trash, 5); });
    ASSERT_TRUE(screen.finished());
    EXPECT_EQ(screen.events.back(), "done");

    // 70 + 30 = 100, and the one file is attached as the category's child.
    EXPECT_EQ(junk->categoryInfo[2]->size, 100);
    ASSERT_EQ(junk->categoryInfo[2]->childrens.size(), 1u);
    EXPECT_EQ(trash->categoryInfo.front()->size, 5);
    // The file that exists becomes removable; the one that does not stays not removable.
    EXPECT_TRUE(mine->canDelete);
    EXPECT_FALSE(gone->canDelete);
    // 100 from the junk category plus 5 from the trash.
    EXPECT_EQ(driver.scanedTotalAmount, 105);

    std::size_t expected = 0;
    for (const auto& module : driver.scanModules) expected += module->categoryInfo.size();
    // Every category of every scanned module gets a model, empty ones included.
    ASSERT_EQ(driver.categoryInformationModels.size(), expected);
    for (const auto& node : driver.categoryInformationModels) {
        const auto& category = node->categoryInformation;
        SCOPED_TRACE(category->title);
        if (category->size < 1) {
            EXPECT_EQ(category->state, 0) << "an empty category stands unticked";
        }
    }
    EXPECT_EQ(junk->categoryInfo[2]->state, 1) << "a category with files keeps the catalogue's tick";

    // The next run starts from the catalogue's ticks again, also for a category the last run emptied.
    const auto emptied = junk->categoryInfo[0];
    // The last run left this category empty, so it stood unticked.
    ASSERT_EQ(emptied->state, 0);
    driver.start();
    EXPECT_EQ(emptied->state, 1);
    // Stop and complete the pending module so this run does not outlive the test.
    driver.stop();
    complete();
}

TEST(SystemJunkCatalogue, CategoriesOfTheScannedModulesAreNumberedInListOrder) {
    // The driver places results by finderID, so each scanned module's categories must be numbered
    // 0, 1, 2 ... in list order.
    FeatureModuleInfo registry(std::string(KELVRA_BUNDLE_DIR) + "/Contents/Resources/Feature.plist");
    for (const auto& module : {registry.systemJunkModule, registry.iPhotoJunkModule, registry.mailTrashModule,
                               registry.itunesJunkModule, registry.trashBinModule}) {
        ASSERT_TRUE(module);
        SCOPED_TRACE(module->title);
        ASSERT_FALSE(module->categoryInfo.empty());
        for (std::size_t i = 0; i < module->categoryInfo.size(); ++i) {
            EXPECT_EQ(module->categoryInfo[i]->finderID(), static_cast<std::int64_t>(i));
        }
    }
}

// The results screen shows each scanned module's and category's title and description through the
// tables: one missing from a table shows as English in that language.
TEST(SystemJunkCatalogue, TextsOfTheScannedModulesAreInEveryTable) {
    FeatureModuleInfo registry(std::string(KELVRA_BUNDLE_DIR) + "/Contents/Resources/Feature.plist");
    // Two fixed texts plus each scanned module's and category's title and description.
    std::vector<std::string> keys = {"Network", "Clean up unneeded items generated by system and applications"};
    for (const auto& module : {registry.systemJunkModule, registry.iPhotoJunkModule, registry.mailTrashModule,
                               registry.itunesJunkModule, registry.trashBinModule}) {
        ASSERT_TRUE(module);
        keys.push_back(module->title);
        keys.push_back(module->description);
        for (const auto& category : module->categoryInfo) {
            keys.push_back(category->title);
            keys.push_back(category->description);
        }
    }
    // Thirteen language tables, each of which must hold every key.
    for (const char* code : {"ja", "fr", "es", "de", "zh-Hant", "zh-Hans", "it", "ko", "nl", "pl", "ru", "pt-PT", "pt"}) {
        SCOPED_TRACE(code);
        const auto table = LocalizationTable::load(std::string(KELVRA_SOURCE_DIR) + "/resources/bundle/" + code +
                                                   ".lproj/Localization.strings");
        ASSERT_TRUE(table);
        for (const auto& key : keys) {
            EXPECT_TRUE(table->contains(QString::fromStdString(key))) << key;
        }
    }
}

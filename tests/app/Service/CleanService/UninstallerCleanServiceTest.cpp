/*
 * Tests for UninstallerCleanService. The driver is built with an UninstallerScanService and an
 * engine entry. setCleanData takes the application nodes plus the feature record they came from,
 * and sums the ticked items once per path. startClean passes the selected applications, a receiver
 * and the record to the entry. FakeEngine marks delete results on its own thread and asks
 * UninstallScanService::sortCategory for the cleaned size, failures and text before calling
 * allFinish. After the clean, the scan driver's application list is rebuilt from what is left
 * under the record's "All" category.
 */
#include "Service/CleanService/UninstallerCleanService.h"

#include "Service/ScanService/UninstallerScanService.h"
#include "engine/core/FilesKind.h"
#include "engine/uninstall/UninstallScanService.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <QObject>

#include <thread>

using kelvra::CategoryInformation;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformation;
using kelvra::FileInformationPtr;
using namespace std::chrono_literals;

namespace {

// Each child points back to its folder. The constructor argument in the same position receives 1
// for a leaf and 0 for a folder.
FileInformationPtr item(const std::string& path, std::int64_t size, std::int64_t state,
                        std::vector<FileInformationPtr> children = {}) {
    auto file = std::make_shared<FileInformation>(
        state, 0, 0, path, "", size, kelvra::Date{}, platform::foundation::URL::fileURL(path), "", true,
        false, std::any(), children, nullptr, children.empty() ? 1 : 0, 0, nullptr);
    for (const auto& child : children) child->parentFileInfo = file;
    return file;
}

// The application's size is the sum of its items, and each item points back to the application.
CategoryInformationPtr app(std::int64_t finderID, const std::string& title, std::int64_t state,
                           std::vector<FileInformationPtr> items) {
    std::int64_t size = 0;
    for (const auto& file : items) size += file->size;
    auto category = std::make_shared<CategoryInformation>(state, finderID, title, "", size, "", 6,
                                                          std::vector<platform::foundation::URL>{}, items,
                                                          nullptr, std::any(), 0, false);
    for (const auto& file : items) file->parentCategoryInfo = category;
    return category;
}

// Wraps the applications under one "All" category inside a feature record.
kelvra::FeatureInformationPtr recordOf(std::vector<CategoryInformationPtr> apps) {
    auto all = std::make_shared<CategoryInformation>(
        0, 0, "All", "", 0, "", 6, std::vector<platform::foundation::URL>{},
        std::vector<FileInformationPtr>{}, nullptr, std::any(), 0, false);
    all->childrenCateogry = std::move(apps);
    return std::make_shared<kelvra::FeatureInformation>(
        9301, 0, "", "Uninstaller", "", std::vector<CategoryInformationPtr>{all}, nullptr, std::any());
}

// One model per application under the record's first category.
std::vector<QVCategoryModelPtr> nodesOf(const kelvra::FeatureInformationPtr& record) {
    std::vector<QVCategoryModelPtr> nodes;
    for (const auto& category : *record->categoryInfo[0]->childrenCateogry) {
        nodes.push_back(std::make_shared<QVCategoryModel>(category));
    }
    return nodes;
}

class Receiver : public QObject, public CleanProtocol {
public:
    std::vector<float> percents;
    int done = 0;
    bool offMain = false;
    void cleanPercent(float percent) override {
        offMain = offMain || !platform::dispatch::isMainThread();
        percents.push_back(percent);
    }
    void cleanProgress(std::int64_t, const std::string&) override {}
    void cleanDone(bool isInterrupted) override {
        EXPECT_FALSE(isInterrupted);
        offMain = offMain || !platform::dispatch::isMainThread();
        ++done;
    }
};

// An engine that marks what the driver would have it remove, fails the paths it is told to, and
// answers from a thread of its own as the clean engine does.
struct FakeEngine {
    std::set<std::string> failing;
    std::vector<CategoryInformationPtr> handed;

    // A ticked item gets DeleteError if its path is listed as failing, otherwise DeleteSuccess. A
    // mixed folder passes the marking down to its children, and an unticked item is left unmarked.
    static void mark(const FileInformationPtr& file, const std::set<std::string>& failing) {
        if (file->state == 1) {
            file->deleteStatus =
                static_cast<int>(failing.count(file->url.path()) ? kelvra::DeleteStatus::DeleteError
                                                                 : kelvra::DeleteStatus::DeleteSuccess);
        } else if (file->state == -1) {
            for (const auto& child : file->childrens) mark(child, failing);
        }
    }

    UninstallerCleanService::CleanEntry entry() {
        return [this](const std::vector<CategoryInformationPtr>& categories,
                      std::shared_ptr<kelvra::CleanServiceProtocol> receiver,
                      const kelvra::FeatureInformationPtr& record) {
            handed = categories;
            std::thread([this, categories, receiver, record] {
                for (const auto& category : categories)
                    for (const auto& file : category->childrens) mark(file, failing);
                receiver->percent(0.25f);
                receiver->percent(0.5f);
                receiver->percent(0.75f);
                // Results come back in this binding order: size, failed items, text, and a
                // category list passed as the cleaned list. Any failure turns into status 3.
                auto [size, failed, text, none] = kelvra::UninstallScanService::sortCategory(record);
                receiver->allFinish(none, size, failed, failed.empty() ? 0 : 3, text);
            }).detach();
        };
    }
};

}  // namespace

TEST(UninstallerCleanService, TickedFiguresAndWhatWasRemoved) {
    struct Case {
        std::string name;
        std::function<std::vector<CategoryInformationPtr>()> apps;
        std::set<std::string> failing;
        std::size_t handed;
        std::int64_t cleaningSize;
        std::int64_t cleaningCount;
        std::int64_t cleanedSize;
    };
    // Traced: the empty app is dropped (10 bytes, 1 item); the mixed app gives a only; the shared
    // path counts once, 7 + 3 = 10 across 2 items; the ticked child inside the mixed folder gives
    // 12; 10 + 5 = 15 are selected but the locked 5 fail, so 10 are cleaned; nothing ticked
    // selects nothing.
    const std::vector<Case> cases{
        {"a ticked application of size 0 is left out",
         [] {
             return std::vector{app(0, "Empty", 1, {}), app(1, "Foo", 1, {item("/h/foo/a", 10, 1)})};
         },
         {},
         1,
         10,
         1,
         10},
        {"only the ticked items of a mixed application",
         [] {
             return std::vector{app(0, "Foo", -1, {item("/h/foo/a", 10, 1), item("/h/foo/b", 20, 0)})};
         },
         {},
         1,
         10,
         1,
         10},
        {"a file under two applications counts once",
         [] {
             return std::vector{app(0, "Foo", 1, {item("/h/shared", 7, 1)}),
                                app(1, "Bar", 1, {item("/h/shared", 7, 1), item("/h/bar/x", 3, 1)})};
         },
         {},
         2,
         10,
         2,
         10},
        {"an item inside a mixed folder counts",
         [] {
             return std::vector{
                 app(0, "Foo", -1,
                     {item("/h/foo", 30, -1, {item("/h/foo/in", 12, 1), item("/h/foo/out", 18, 0)})})};
         },
         {},
         1,
         12,
         1,
         12},
        {"failed items are not counted as removed",
         [] {
             return std::vector{app(0, "Foo", 1, {item("/h/foo/a", 10, 1), item("/h/foo/locked", 5, 1)})};
         },
         {"/h/foo/locked"},
         1,
         15,
         2,
         10},
        {"nothing ticked",
         [] { return std::vector{app(0, "Foo", 0, {item("/h/foo/a", 10, 0)})}; },
         {},
         0,
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scan driver, engine and driver for each case. The scan driver has an empty
        // engine and a factory that returns null.
        UninstallerScanService scan(UninstallerScanService::Engine{}, [] { return nullptr; });
        FakeEngine engine{c.failing, {}};
        UninstallerCleanService driver(&scan, engine.entry());
        Receiver screen;
        driver.setCleanDelegate(&screen);
        const auto record = recordOf(c.apps());
        driver.setCleanData(nodesOf(record), record);
        EXPECT_EQ(driver.cleaningCategory.size(), c.handed);
        EXPECT_EQ(driver.cleaningFileSize, c.cleaningSize);
        EXPECT_EQ(driver.cleaningFileCount, c.cleaningCount);
        // With nothing selected, the case checks only the figures and never starts a clean.
        if (c.handed == 0) continue;
        driver.startClean();
        ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return screen.done > 0; }, 5s));
        EXPECT_EQ(driver.cleanedFileSize, c.cleanedSize);
        EXPECT_EQ(driver.errorFiles.size(), c.failing.size());
        // This driver relays the engine's fractions unchanged and only the closing value as 100.
        EXPECT_EQ(screen.percents, (std::vector<float>{0.25f, 0.5f, 0.75f, 100.0f}));
        EXPECT_EQ(screen.done, 1);
        EXPECT_FALSE(screen.offMain);
        EXPECT_FALSE(driver.isCleaning());
    }
}

TEST(UninstallerCleanService, TheScanDriverListIsRebuiltFromWhatIsLeft) {
    UninstallerScanService scan(UninstallerScanService::Engine{}, [] { return nullptr; });
    FakeEngine engine;
    UninstallerCleanService driver(&scan, engine.entry());
    Receiver screen;
    driver.setCleanDelegate(&screen);
    // Foo is fully ticked and disappears. Bar is mixed, so only b (6) remains and becomes Bar's
    // new size.
    const auto record = recordOf({app(0, "Foo", 1, {item("/h/foo/a", 10, 1)}),
                                  app(1, "Bar", -1, {item("/h/bar/a", 4, 1), item("/h/bar/b", 6, 0)})});
    scan.categoryInformationModels = nodesOf(record);
    driver.setCleanData(scan.categoryInformationModels, record);
    driver.startClean();
    // screen.done staying at 1 shows that only one run happened.
    driver.startClean();  // a second start while one runs is ignored
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return screen.done > 0; }, 5s));
    platform::dispatch::runMainUntil([] { return false; }, 50ms);
    EXPECT_EQ(screen.done, 1);
    ASSERT_EQ(scan.categoryInformationModels.size(), 1u);
    EXPECT_EQ(scan.categoryInformationModels[0]->categoryInformation->title, "Bar");
    EXPECT_EQ(scan.categoryInformationModels[0]->categoryInformation->size, 6);
    EXPECT_EQ(scan.allAppsCategory.size(), 1u);

    // A record without an "All" category empties the list and keeps the old application nodes.
    const auto kept = scan.allAppsCategory;
    record->categoryInfo[0]->title = "Something else";
    scan.categoryInformationModels[0]->categoryInformation->childrens[0]->state = 1;
    scan.categoryInformationModels[0]->categoryInformation->state = 1;
    driver.setCleanData(scan.categoryInformationModels, record);
    EXPECT_EQ(driver.cleaningFileSize, 6);
    screen.done = 0;
    driver.startClean();
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return screen.done > 0; }, 5s));
    // With no "All" category, the list comes out empty and allAppsCategory keeps its previous
    // nodes.
    EXPECT_TRUE(scan.categoryInformationModels.empty());
    EXPECT_EQ(scan.allAppsCategory, kept);
}

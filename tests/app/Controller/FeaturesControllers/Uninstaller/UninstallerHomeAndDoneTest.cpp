/*
 * Tests the uninstaller home and done screens on their own, with stub engines and hand-built
 * categories and files instead of a real scan. The home tests hold back the end of the application
 * list until the test calls listDone, so they can check the processing state, a completed scan
 * that moves to the results, and a stopped scan that stays home. The done tests check the caution
 * and event text helpers directly, then feed the done screen a fake clean that reports progress
 * and one failed file from another thread. The category and item helpers build minimal objects
 * whose sizes the tests set themselves.
 */
#include "UninstallerScreenFixture.h"

#include "Controller/OtherControllers/TipsViewController.h"
#include "Data&DD/UninstallerInfoDD.h"
#include "Service/CleanService/UninstallerCleanService.h"
#include "TempDir.h"
#include "Util/Util.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "engine/core/FilesKind.h"
#include "kit/GifView.h"
#include "kit/TextField.h"

#include <thread>

using kelvra::CategoryInformation;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformationPtr;

namespace {

// Builds a bare category with the given finder id and title and no files or subcategories.
CategoryInformationPtr category(std::int64_t finderID, const std::string& title) {
    return std::make_shared<CategoryInformation>(
        0, finderID, title, "", 0, "", 6, std::vector<platform::foundation::URL>{},
        std::vector<FileInformationPtr>{}, nullptr, std::any(), 0, false);
}

// Builds a file item at the given path and size, with a file URL made from the same path.
FileInformationPtr item(const std::string& path, std::int64_t size) {
    return std::make_shared<kelvra::FileInformation>(
        1, 0, 0, path, "", size, kelvra::Date{}, platform::foundation::URL::fileURL(path), "", true, false,
        std::any(), std::vector<FileInformationPtr>{}, nullptr, 1, 0, nullptr);
}

}  // namespace

class UninstallerHomeTest : public UninstallerScreenFixture {
protected:
    void SetUp() override {
        UninstallerScreenFixture::SetUp();
        auto all = category(0, "All");
        all->childrenCateogry = std::vector<CategoryInformationPtr>{};
        record = std::make_shared<kelvra::FeatureInformation>(
            9401, 0, "", "Uninstaller", "", std::vector<CategoryInformationPtr>{all}, nullptr, std::any());
        UninstallerScanService::Engine engine;
        // The app list never finishes by itself. It stores listDone, and when the test calls that,
        // done runs on another thread that is joined at once.
        engine.scanUninstallerSoftware = [this](const auto& info, const std::string&, auto, auto, auto,
                                                kelvra::UninstallScanService::AppsDone done, const auto&) {
            listDone = [info, done] { std::thread([info, done] { done(info, 0); }).join(); };
        };
        engine.getAllCommonPath = [] { return std::vector<std::string>{}; };
        // Every application reports 4096 bytes and completes at once, so two applications total
        // 8192.
        engine.scanListFromApps = [](const auto&, const CategoryInformationPtr& app, auto, auto, auto,
                                     kelvra::UninstallScanService::AppDone done, const auto&, const auto&) {
            app->size = 4096;
            done(nullptr, app);
        };
        engine.suspendFinish = [](const auto&) {};
        scan = std::make_unique<UninstallerScanService>(engine, [this] { return record; });
        home->driver = scan.get();
        doing->driver = scan.get();
        container->view()->show();
        pump();
    }
    void TearDown() override {
        // Marks this feature's scan as ended before the base teardown, whatever state the test
        // left it in.
        kelvra::SuperScanService::setScanStatus(record->finderID, kelvra::SuperScanService::ScanState::end);
        UninstallerScreenFixture::TearDown();
    }

    kelvra::FeatureInformationPtr record;
    std::function<void()> listDone;
    std::unique_ptr<UninstallerScanService> scan;
};

TEST_F(UninstallerHomeTest, ACompleteScanMovesToTheResults) {
    const QImage idle = screengrab::grab(*container->view(), QStringLiteral("app_tests/uninstaller"),
                                         QStringLiteral("UninstallerHomeViewController-Light-idle"));
    // The captured home screen is 800 by 600.
    EXPECT_EQ(idle.size(), QSize(800, 600));
    EXPECT_FALSE(screengrab::isOneFlatColour(idle));
    EXPECT_GT(home->featureImageView->frameCount(), 1) << "the animated picture decodes";
    EXPECT_EQ(home->scanButton->title(), QStringLiteral("Scan"));
    EXPECT_FALSE(home->processingView->isVisible());

    home->scanAction();
    // The button is disabled at once and stays so until the driver reports that processing has
    // begun.
    EXPECT_FALSE(home->scanButton->isEnabled()) << "no second press before the driver answers";
    ASSERT_TRUE(pumpUntil([&] { return home->isProcessing; }));
    EXPECT_EQ(home->scanButton->title(), QStringLiteral("Cancel"));
    EXPECT_TRUE(home->scanButton->isEnabled());
    EXPECT_TRUE(home->processingView->isVisible());

    (*record->categoryInfo[0]->childrenCateogry) = {category(0, "Foo"), category(1, "Bar")};
    // Two applications were listed, each sized 4096 by the stub, so the Scan event should carry
    // 8192.
    listDone();
    ASSERT_TRUE(pumpUntil([&] { return container->selectedTabViewItemIndex() == 1; }));
    EXPECT_FALSE(home->isProcessing);
    EXPECT_EQ(home->scanButton->title(), QStringLiteral("Scan"));
    // Leaving for the results resets the home progress bar to 0.
    EXPECT_EQ(home->processBar->percentage(), 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, "Uninstaller:Start");
    EXPECT_EQ(events[1].event, "Uninstaller:Scan");
    EXPECT_EQ(events[1].eventInfo, "8192");
    EXPECT_EQ(doing->categoryInfoDD->data.size(), 2u) << "the results screen reloaded";
}

// A second press while processing stops the scan. When the list finishes afterwards, the screen
// stays on tab 0 and a second Stop event is logged.
TEST_F(UninstallerHomeTest, AStoppedScanStaysHomeAndSaysStopTwice) {
    home->scanAction();
    ASSERT_TRUE(pumpUntil([&] { return home->isProcessing; }));
    home->scanAction();
    EXPECT_FALSE(home->scanButton->isEnabled());
    listDone();
    ASSERT_TRUE(pumpUntil([&] { return !home->isProcessing; }));
    pump();
    EXPECT_EQ(container->selectedTabViewItemIndex(), 0);
    EXPECT_EQ(eventNames(),
              (std::vector<std::string>{"Uninstaller:Start", "Uninstaller:Stop", "Uninstaller:Stop"}));
    EXPECT_TRUE(home->scanButton->isEnabled());
}

class UninstallerDoneTest : public UninstallerScreenFixture {};

// The cases show a single path standing alone, while two paths get ": delete manually" after the
// first and a blank line between them.
TEST_F(UninstallerDoneTest, CautionListAndEventText) {
    struct Case {
        std::vector<std::string> paths;
        QString caution;
    };
    const std::vector<Case> cases{
        {{"/a/one"}, QStringLiteral("/a/one")},
        {{"/a/one", "/b/two"}, QStringLiteral("/a/one: delete manually\n\n/b/two")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UninstallerDoneViewController::cautionText(c.paths), c.caution);
    }
    // HOME points at a temporary folder, so paths under it can be shortened to "~".
    testsupport::TempDir home;
    testsupport::ScopedEnv env("HOME", home.path().string());
    const std::string inside = home.path().string() + "/.config/Foo";
    // In the event JSON every "/" is escaped as "\/". A path inside home becomes
    // "~\/.config\/Foo", while home plus "x/y" only shares a prefix with home and keeps its full
    // form.
    EXPECT_EQ(
        UninstallerDoneViewController::errorFilesEventText({inside, home.path().string() + "x/y", "/opt/z"}),
        "{\"errorFiles\":[\"~\\/.config\\/Foo\",\"" +
            [&] {
                // Builds the expected escaped form of the home-plus-"x/y" path, which depends on
                // the temporary folder's name.
                std::string escaped;
                for (char ch : home.path().string() + "x/y") {
                    if (ch == '/') escaped += '\\';
                    escaped += ch;
                }
                return escaped;
            }() +
            "\",\"\\/opt\\/z\"]}");
}

// A fake clean marks "gone" deleted and "kept" failed. It then reports 0.25, 0.5 and 0.75 from a
// detached thread and finishes with 2048 bytes cleaned and "kept" left over.
TEST_F(UninstallerDoneTest, ACleanShowsItsFiguresAndWhatIsLeft) {
    // The scan driver has an empty engine and no feature, because only the cleaner is exercised.
    UninstallerScanService scanDriver(UninstallerScanService::Engine{}, [] { return nullptr; });
    auto kept = item("/opt/kept", 5);
    auto gone = item("/opt/gone", 2048);
    UninstallerCleanService cleaner(
        &scanDriver, [&](const auto&, std::shared_ptr<kelvra::CleanServiceProtocol> receiver, const auto&) {
            gone->deleteStatus = static_cast<int>(kelvra::DeleteStatus::DeleteSuccess);
            kept->deleteStatus = static_cast<int>(kelvra::DeleteStatus::DeleteError);
            std::thread([receiver, kept] {
                for (float step : {0.25f, 0.5f, 0.75f}) receiver->percent(step);
                receiver->allFinish({}, 2048, {kept}, 3, "refused,");
            }).detach();
        });
    auto app = category(0, "Foo");
    app->childrens = {kept, gone};
    // Foo's size is 5 + 2048 = 2053, the sum of its two items.
    app->size = 2053;
    app->state = 1;
    auto all = category(0, "All");
    all->childrenCateogry = std::vector<CategoryInformationPtr>{app};
    cleaner.setCleanData(
        {std::make_shared<QVCategoryModel>(app)},
        std::make_shared<kelvra::FeatureInformation>(
            0, 0, "", "", "", std::vector<CategoryInformationPtr>{all}, nullptr, std::any()));
    done->cleaner = &cleaner;
    done->startDelay = std::chrono::milliseconds(0);
    container->view()->show();
    // Tab 2 is the done screen.
    container->setSelectedTabViewItemIndex(2);
    pump();
    done->startClean();
    EXPECT_TRUE(done->processView->isVisible());
    EXPECT_FALSE(done->detailView->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return done->detailView->isVisible(); }));
    // The last reported step is 0.75, but finishing fills the bar to at least 1.0.
    EXPECT_GE(done->processView->percentage(), 1.0) << "the last value fills the bar";
    EXPECT_FALSE(done->processView->isVisible());
    EXPECT_TRUE(done->cautionButton->isVisible());
    EXPECT_TRUE(done->cleanedLabel->stringValue().endsWith(QStringLiteral("Cleaned.")));
    EXPECT_TRUE(
        done->cleanedLabel->stringValue().startsWith(QString::fromStdString(Util::convertToString(2048))));
    // The tips view lists the file that could not be deleted.
    EXPECT_EQ(done->tipsViewController()->info, QStringLiteral("/opt/kept"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "Uninstaller:CleanSuccess");
    EXPECT_EQ(events[0].eventInfo, "{\"errorFiles\":[\"\\/opt\\/kept\"]}");
    // The second event field carries the cleaned 2048 bytes in KB form.
    EXPECT_EQ(events[0].eventInfo1, Util::convertToKBString(2048));
    const QImage image = screengrab::grab(*container->view(), QStringLiteral("app_tests/uninstaller"),
                                          QStringLiteral("UninstallerDoneViewController-Light-done"));
    EXPECT_EQ(image.size(), QSize(800, 600));
    EXPECT_FALSE(screengrab::isOneFlatColour(image));
    // The finished-clean picture (a green disc with a check) stands where the animation played.
    EXPECT_TRUE(screengrab::near(screengrab::colourAtCentreOf(image, *container->view(), *done->featureImageView),
                                 QColor(0x2e, 0xcc, 0x71), 8));

    // Going back returns to tab 0, logs GetBackHome and hides the caution button.
    done->backAction();
    ASSERT_TRUE(pumpUntil([&] { return container->selectedTabViewItemIndex() == 0; }));
    EXPECT_EQ(events.back().event, "Uninstaller:GetBackHome");
    EXPECT_FALSE(done->cautionButton->isVisible());
}

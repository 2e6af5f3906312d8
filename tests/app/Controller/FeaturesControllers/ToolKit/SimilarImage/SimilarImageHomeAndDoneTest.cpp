/*
 * Drives the tool's home screen and done screen through their buttons and checks the widgets, the
 * tab shown and the usage rows sent. HeldSearch takes the place of the scan driver, so a test
 * decides when a scan ends and with what result. The done test captures each clean request and
 * feeds its progress and outcome by hand. The path test closes and reopens the container to check
 * what survives a restart through user defaults.
 */
#include "SimilarImageFixture.h"

#include "Controller/OtherControllers/FDAWindowController.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Util/UIInfo.h"
#include "Util/Util.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/TextField.h"
#include "kit/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"

#include <thread>

namespace fs = std::filesystem;
using kelvra::FileInformationPtr;

namespace {

// The search held by the test: each start is recorded and answered when the test says.
struct HeldSearch {
    // Only the latest start's record, callbacks and completion are kept, since each call to the
    // entry overwrites them; finish therefore answers the most recent scan.
    kelvra::FeatureInformationPtr record;
    RootScanService::ScanCallbacks callbacks;
    std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> done;
    int starts = 0;

    SimilarImageFinderScanService::SimilarEntry entry() {
        // The lambda holds a pointer to this HeldSearch, so the object has to outlive any scan it
        // starts; TearDown reinstalls the saved entry afterwards.
        return [this](const std::vector<platform::foundation::URL>&, const kelvra::FeatureInformationPtr& made,
                      std::int64_t, RootScanService::ScanCallbacks madeCallbacks,
                      std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> madeDone,
                      const std::shared_ptr<threadloom::SerialGCDService>&) {
            ++starts;
            record = made;
            callbacks = std::move(madeCallbacks);
            done = std::move(madeDone);
        };
    }
    // Ends the search from a worker thread with `category` as its result (none: no category).
    void finish(const kelvra::CategoryInformationPtr& category) {
        // The completion runs on a separate thread, as a real driver's would, and join returns
        // only once it has finished. The screen reacts through the main queue, which is why
        // callers pump afterwards.
        std::thread([this, category] {
            // Cleared first, so the record carries only the category given here, or none at all
            // when it is null.
            record->categoryInfo.clear();
            if (category) record->categoryInfo.push_back(category);
            done(record, 0);
        }).join();
    }
};

class SimilarImageHomeAndDoneTest : public SimilarImageFixture {
protected:
    QString storedPath() {
        // Reads the folder the home screen stores under pathKey and returns an empty string when
        // nothing has been stored.
        const auto value = platform::foundation::UserDefaults::standard().string(SimilarImageHomeViewController::pathKey);
        return value ? QString::fromStdString(*value) : QString();
    }
};

}  // namespace

TEST_F(SimilarImageHomeAndDoneTest, TheChosenFolderIsKeptAsItsURLAndShownByNameAfterARestart) {
    // On a first run nothing is stored, so the folder is Documents under the temporary home and
    // the scan path ends in a slash.
    EXPECT_EQ(home_->pathLabel->stringValue(), QStringLiteral("Documents")) << "first run";
    EXPECT_EQ(home_->similarScanPath, QString::fromStdString((home() / "Documents").string()) + QLatin1Char('/'));

    const fs::path chosen = home() / "Holiday Pictures é";
    fs::create_directories(chosen);
    chooser_->enqueue({});  // a cancelled chooser changes nothing
    home_->changePathButton->click();
    // The cancelled choice stored nothing.
    EXPECT_TRUE(storedPath().isEmpty());
    chooser_->enqueue({QString::fromStdString(chosen.string())});
    home_->changePathButton->click();
    ASSERT_EQ(chooser_->asked().size(), 2u);
    // The chooser is asked for exactly one folder and no files.
    EXPECT_FALSE(chooser_->asked()[1].canChooseFiles);
    EXPECT_TRUE(chooser_->asked()[1].canChooseDirectories);
    EXPECT_FALSE(chooser_->asked()[1].allowsMultipleSelection);
    // Stored as a percent-encoded file URL: the space becomes %20, é becomes its UTF-8 bytes
    // %C3%A9, and a trailing slash is added.
    EXPECT_EQ(storedPath(), QStringLiteral("file://") + QString::fromStdString(home().string()) +
                                QStringLiteral("/Holiday%20Pictures%20%C3%A9/"));
    EXPECT_EQ(home_->pathLabel->stringValue(), QStringLiteral("Holiday Pictures é"));

    // Closing and reopening rebuilds the screen from user defaults, so both the label and
    // scanPaths must come from the stored URL.
    close();
    open();
    EXPECT_EQ(home_->pathLabel->stringValue(), QStringLiteral("Holiday Pictures é"));
    ASSERT_EQ(home_->scanPaths.size(), 1u);
    EXPECT_EQ(home_->scanPaths[0].path(), chosen.string());
    home_->changePathButton->click();  // nothing scripted: cancelled
    ASSERT_EQ(chooser_->asked().size(), 3u);
    EXPECT_EQ(chooser_->asked()[2].directory, QString::fromStdString(chosen.string()) + QLatin1Char('/'))
        << "the chooser opens in the kept folder";

    const auto all = rows();
    // The first, cancelled choice sent no row.
    ASSERT_EQ(all.size(), 1u) << "only an accepted choice is recorded";
    EXPECT_EQ(all[0]["event"], "SimilarImageFinder:SetScanPath");
    // eventInfo holds the old folder and eventInfo1 the new one, each with the home prefix turned
    // into ~. Only the old one keeps its trailing slash.
    EXPECT_EQ(all[0]["eventInfo"], "~/Documents/") << "home paths do not name the user";
    EXPECT_EQ(all[0]["eventInfo1"], "~/Holiday Pictures é");

    // A stored value that does not decode falls back to the documents folder.
    platform::foundation::UserDefaults::standard().set(SimilarImageHomeViewController::pathKey,
                                                       platform::foundation::PropertyList(std::string("file:///bad%zz/")));
    // The stored value is read only when the container is built, so the restart is what exposes
    // the bad escape.
    close();
    open();
    EXPECT_EQ(home_->pathLabel->stringValue(), QStringLiteral("Documents"));
}

TEST_F(SimilarImageHomeAndDoneTest, CancelStopsTheScanAndATheThemeSwitchKeepsTheScanningLook) {
    HeldSearch search;
    SimilarImageFinderScanService::shared().scanEntry = search.entry();
    home_->startAction(home_->backButton);  // not a StartButton: ignored
    // The start action checks its sender's type before doing anything.
    EXPECT_EQ(search.starts, 0);

    home_->scanButton->click();
    // Clicking turns the button off at once; it comes back as Cancel only after the main queue has
    // run.
    EXPECT_FALSE(home_->scanButton->isEnabled()) << "disabled until the driver answers";
    ASSERT_TRUE(pumpUntil([&] { return home_->isProcessing; }));
    EXPECT_EQ(search.starts, 1);
    EXPECT_EQ(home_->scanButton->title(), text("Cancel"));
    EXPECT_TRUE(home_->scanButton->isEnabled());
    EXPECT_TRUE(home_->processView->isVisible());
    // Progress is reported through the captured callbacks. The bar reaches the value after
    // pumping, and qreal(0.4f) matches the float widened exactly.
    search.callbacks.showPercent(0.4f);
    ASSERT_TRUE(pumpUntil([&] { return home_->processBar->percentage() == qreal(0.4f); }));

    // The theme is switched to 1 and back to 0 while scanning, and the title, progress view and
    // percentage must all survive the restyle.
    SwitchThemeUtil::changeTheme(1);
    pump();
    EXPECT_EQ(home_->scanButton->title(), text("Cancel"));
    EXPECT_TRUE(home_->processView->isVisible());
    EXPECT_EQ(home_->processBar->percentage(), qreal(0.4f));
    SwitchThemeUtil::changeTheme(0);
    pump();

    home_->scanButton->click();  // Cancel
    EXPECT_FALSE(home_->scanButton->isEnabled());
    // A cancelled scan still needs the driver's answer. A non-empty result that arrives after
    // Cancel resets the screen and keeps tab 0 instead of opening the review.
    search.finish(similartree::all(similartree::groupsOf({2})));
    ASSERT_TRUE(pumpUntil([&] { return !home_->isProcessing; }));
    pump();
    EXPECT_EQ(home_->scanButton->title(), text("Scan"));
    EXPECT_TRUE(home_->scanButton->isEnabled());
    EXPECT_FALSE(home_->processView->isVisible());
    EXPECT_EQ(home_->processBar->percentage(), 0);
    EXPECT_EQ(tabs_->selectedTabViewItemIndex(), 0);
    const auto all = rows();
    // One Start row with the folder, then two Stop rows for this run of a Cancel click followed by
    // the late answer.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["event"], "SimilarImageFinder:Start");
    EXPECT_EQ(all[0]["eventInfo"], "~/Documents/");
    EXPECT_EQ(all[1]["event"], "SimilarImageFinder:Stop");
    EXPECT_EQ(all[2]["event"], "SimilarImageFinder:Stop");
}

TEST_F(SimilarImageHomeAndDoneTest, NothingFoundAlertsAndStaysHomeAndGroupsSlideToTheReview) {
    HeldSearch search;
    SimilarImageFinderScanService::shared().scanEntry = search.entry();
    const struct {
        kelvra::CategoryInformationPtr result;
        const char* info;
    } empties[] = {{similartree::all({}), "Empty"}, {nullptr, "Nil"}};
    for (const auto& c : empties) {
        // Each pass starts a new scan, which replaces the held completion.
        home_->scanButton->click();
        ASSERT_TRUE(pumpUntil([&] { return home_->isProcessing; }));
        search.finish(c.result);
        ASSERT_TRUE(pumpUntil([&] { return !home_->isProcessing; }));
        pump();
        ASSERT_FALSE(alerts_->shown().empty());
        EXPECT_EQ(alerts_->shown().back().messageText, text("Empty"));
        EXPECT_EQ(alerts_->shown().back().informativeText, text("No file found"));
        EXPECT_EQ(tabs_->selectedTabViewItemIndex(), 0);
        const auto all = rows();
        EXPECT_EQ(all.back()["event"], "SimilarImageFinder:ScanDone");
        EXPECT_EQ(all.back()["eventInfo"], c.info);
    }

    home_->scanButton->click();
    ASSERT_TRUE(pumpUntil([&] { return home_->isProcessing; }));
    // The ScanDone info reads 9, the sum of the 2, 2 and 5 passed to groupsOf, and the review tab
    // opens.
    search.finish(similartree::all(similartree::groupsOf({2, 2, 5})));
    ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 1; }));
    // Still the two alerts from the empty passes; a scan that found groups raises none.
    EXPECT_EQ(alerts_->shown().size(), 2u);
    const auto all = rows();
    EXPECT_EQ(all.back()["event"], "SimilarImageFinder:ScanDone");
    EXPECT_EQ(all.back()["eventInfo"], "9");
}

TEST_F(SimilarImageHomeAndDoneTest, WithoutAccessTheGuidePageAndWindowComeFirstAndClosingStartsTheScan) {
    HeldSearch search;
    SimilarImageFinderScanService::shared().scanEntry = search.entry();
    PermissionService::default_().userHomeFolderPath = temp_.path().string();  // a folder cannot be read
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> installedOpener(opener);
    std::vector<std::function<void()>> guides;
    // Each guide's close callback is collected here rather than shown, so the test decides when
    // the guide closes.
    home_->showAccessGuide = [&](std::function<void()> closed) { guides.push_back(std::move(closed)); };
    home_->scanButton->click();
    ASSERT_EQ(guides.size(), 1u);
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].toString(), text("fda tutorial"));
    // Without access, the tutorial link opens and the guide shows, and the scan waits.
    EXPECT_EQ(search.starts, 0);
    // The scan starts from inside the close callback itself, with no pumping needed.
    guides[0]();
    EXPECT_EQ(search.starts, 1);
    ASSERT_TRUE(pumpUntil([&] { return home_->isProcessing; }));
    // Cancel followed by the driver's answer, so no scan is left running when the test ends.
    home_->scanButton->click();
    search.finish(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !home_->isProcessing; }));
}

TEST_F(SimilarImageHomeAndDoneTest, TheToolsOwnAccessGuideIsTheGuideWindowAndItsCloseStartsTheScan) {
    HeldSearch search;
    SimilarImageFinderScanService::shared().scanEntry = search.entry();
    PermissionService::default_().userHomeFolderPath = temp_.path().string();  // a folder cannot be read
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> installedOpener(opener);
    home_->scanButton->click();
    // With showAccessGuide left as it was, the guide is the shared access-guide window.
    ASSERT_TRUE(FDAWindowController::controller);
    QWidget* guide = FDAWindowController::controller->window();
    ASSERT_TRUE(pumpUntil([&] { return guide->isVisible(); }));
    EXPECT_EQ(search.starts, 0) << "the scan waits for the guide";
    guide->close();
    // Closing the window starts the scan through the main queue, so here the start does need
    // pumping.
    ASSERT_TRUE(pumpUntil([&] { return search.starts == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return home_->isProcessing; }));
    home_->scanButton->click();
    search.finish(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !home_->isProcessing; }));
}

TEST_F(SimilarImageHomeAndDoneTest, DoneFillsInQuartersThenShowsTheSizeAndListsWhatWasLeft) {
    std::vector<std::shared_ptr<kelvra::CleanServiceProtocol>> cleans;
    // Each clean request is captured with its progress receiver, and nothing is deleted.
    SimilarCleanService::shared().cleanEntry = [&](const kelvra::CategoryInformationPtr&, kelvra::CleanServiceType,
                                                   std::shared_ptr<kelvra::CleanServiceProtocol> finish) {
        cleans.push_back(std::move(finish));
    };
    struct Case {
        std::int64_t size;
        std::vector<std::string> failed;
        const char* kb;
    };
    // The reported figure drops the remainder: 1999 bytes reads 1 KB and 2000 reads 2 KB.
    const std::vector<Case> cases{{0, {}, "0 KB"}, {1999, {"/data/a.jpg"}, "1 KB"},
                                  {2000, {"/data/a.jpg", (home() / "b.jpg").string()}, "2 KB"}};
    // A marker value, used to prove that a clean with no failures leaves the tips text alone.
    const QString tipsBefore = done_->tipsViewController()->info = QStringLiteral("untouched");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.kb);
        // Fresh clean data for every pass, one group of two pictures.
        SimilarCleanService::shared().setCleanData(
            {std::make_shared<QVCategoryModel>(similartree::all(similartree::groupsOf({2})))});
        done_->startClean();
        // The progress view shows and the details stay hidden until the clean finishes.
        EXPECT_FALSE(done_->processView->isHidden());
        EXPECT_TRUE(done_->detailView->isHidden());
        ASSERT_TRUE(pumpUntil([&] { return cleans.size() == i + 1; }));
        // Progress is fed in quarter steps. After allFinish the bar is expected at 1.0, whatever
        // the last step was.
        cleans[i]->percent(0.25f);
        cleans[i]->percent(0.5f);
        ASSERT_TRUE(pumpUntil([&] { return done_->processView->percentage() == 0.5; }));
        std::vector<FileInformationPtr> failed;
        for (const auto& path : c.failed) failed.push_back(similartree::picture(path, 1, 10));
        cleans[i]->percent(0.75f);
        cleans[i]->allFinish({}, c.size, failed, failed.empty() ? 0 : 3, "");
        ASSERT_TRUE(pumpUntil([&] { return !done_->detailView->isHidden(); }));
        EXPECT_EQ(done_->processView->percentage(), 1.0);
        EXPECT_TRUE(done_->processView->isHidden());
        const QString sizeText = QString::fromStdString(Util::convertToString(c.size));
        EXPECT_EQ(done_->cleanedLabel->stringValue(), sizeText + text("Cleaned."));
        // The caution button appears only when some file failed.
        EXPECT_EQ(done_->cautionButton->isHidden(), failed.empty());
        const auto row = rows().back();
        EXPECT_EQ(row["event"], "SimilarImageFinder:CleanSuccess");
        EXPECT_EQ(row["eventInfo1"], c.kb);
        if (failed.empty()) {
            EXPECT_EQ(row["eventInfo"], "");
            EXPECT_EQ(done_->tipsViewController()->info, tipsBefore);
        } else {
            // With failures, eventInfo is itself a JSON string whose errorFiles list shortens home
            // paths to ~.
            const auto report = nlohmann::json::parse(row["eventInfo"].get<std::string>());
            std::vector<std::string> expected{"/data/a.jpg"};
            if (failed.size() == 2) expected.push_back("~/b.jpg");
            EXPECT_EQ(report["errorFiles"].get<std::vector<std::string>>(), expected);
            if (failed.size() == 1) {
                // A single failure leaves the tips text as the bare path.
                EXPECT_EQ(done_->tipsViewController()->info, QStringLiteral("/data/a.jpg"));
            }
        }
    }
    // After the last pass, which had two failures, the tips list each failure separated by a blank
    // line. The first carries the delete-manually note, and the home file keeps its full path
    // where the row showed ~/b.jpg.
    EXPECT_EQ(done_->tipsViewController()->info,
              QStringLiteral("/data/a.jpg: ") + text("delete manually") + QStringLiteral("\n\n") +
                  QString::fromStdString((home() / "b.jpg").string()));
    // The done screen has registered itself as the clean service's delegate.
    EXPECT_EQ(SimilarCleanService::shared().cleanDelegate(), done_);
}

/*
 * Tests the duplicate finder's home and done screens with StandInReview at tab 1. The home tests
 * cover how the folder to scan is found, chosen and stored, how a completed scan slides to the
 * review, and how a stop stays home. The done tests cover how the result of a clean is shown and
 * reported. Cleans never reach the engine: scriptedClean and the back-and-review test replace
 * cleanEntry with a lambda that captures the completion object, then call percent and allFinish on
 * it by hand. Each check on the screens is paired with the usage rows that the loopback server
 * received.
 */
#include "DuplicateFinderFixture.h"
#include "LookForTests.h"

#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoingViewController.h"

#include "../../../Service/ScanService/DuplicateTree.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Util/LocalizationInfo.h"
#include "Util/Util.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/TextField.h"
#include "platform/foundation/UserDefaults.h"

#include <fstream>

namespace fs = std::filesystem;
using duplicatetree::KiB;

namespace {

// The review screen, counting the reloads it is asked for.
class StandInReview : public DuplicateFinderDoingViewController {
public:
    // Tests wait for this to reach 1 as the sign that home finished a scan and slid to the review.
    int reloads = 0;
    void reviewReload() override {
        ++reloads;
        // Still calls the real reload so the review screen behaves as usual.
        DuplicateFinderDoingViewController::reviewReload();
    }
};

// A file record at path with size 10, titled by the file name, used as an entry in the error list
// that allFinish reports.
kelvra::FileInformationPtr failed(const std::string& path) {
    return std::make_shared<kelvra::FileInformation>(
        1, 0, 0, fs::path(path).filename().string(), "", 10, kelvra::Date{}, platform::foundation::URL::fileURL(path),
        "", true, false, std::any{}, std::vector<kelvra::FileInformationPtr>{}, nullptr, 1, 0, nullptr);
}

class DuplicateFinderHomeAndDoneTest : public DuplicateFinderFixture {
protected:
    // The container receives review_ through setUpFeature; the pointer is kept only to read
    // reloads.
    void SetUp() override {
        review_ = new StandInReview();
        setUpFeature(review_);
    }
    // value_or("") makes an unset key read as empty, which is what a cancelled chooser must leave.
    std::string storedPath() {
        return platform::foundation::UserDefaults::standard().string(DuplicateFinderHomeViewController::pathKey).value_or("");
    }
    // Runs a clean on the done screen whose engine answers as scripted.
    void scriptedClean(std::int64_t deleted, std::vector<kelvra::FileInformationPtr> errors) {
        // The lambda only keeps the completion object, so the clean waits until the test drives
        // it.
        std::shared_ptr<kelvra::CleanServiceProtocol> engine;
        DuplicateFinderCleanService::shared().cleanEntry =
            [&engine](const kelvra::CategoryInformationPtr&, kelvra::CleanServiceType,
                      std::shared_ptr<kelvra::CleanServiceProtocol> finish) { engine = std::move(finish); };
        auto all = std::make_shared<kelvra::CategoryInformation>(
            0, 0, "All", "", 0, "", 1, std::vector<platform::foundation::URL>{},
            std::vector<kelvra::FileInformationPtr>{}, nullptr, std::any{}, 0, false);
        DuplicateFinderCleanService::shared().setCleanData(all);
        container_->setSelectedTabViewItemIndex(2);
        done_->startClean();
        // Waits until startClean has handed the work to cleanEntry, which happens asynchronously.
        ASSERT_TRUE(pumpUntil([&] { return engine != nullptr; }));
        engine->percent(0.5f);
        pump(20);
        EXPECT_NEAR(done_->processView->percentage(), 0.5, 1e-6);
        // A nonzero code and a message are passed only when there are error entries. The last wait
        // lets the done screen leave its cleaning state before the caller checks it.
        engine->allFinish({all}, deleted, errors, errors.empty() ? 0 : 3, errors.empty() ? "" : "denied");
        ASSERT_TRUE(pumpUntil([&] { return !done_->isCleaning(); }));
    }

    StandInReview* review_ = nullptr;
};

}  // namespace

// The cases run in order on one fixture and each arrange adds to what the earlier ones left. The
// expected results therefore show precedence: a stored URL beats the XDG documents folder, which
// beats ~/Documents, which beats the home folder. The scan path keeps a trailing slash, and the
// label is the last component.
TEST_F(DuplicateFinderHomeAndDoneTest, TheFolderComesFromTheDefaultsOrTheDocumentsFolder) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string path;
        QString label;
    };
    const std::string h = home().string();
    const std::vector<Case> cases{
        {"no documents folder: the home folder", [] {}, h + "/", QString::fromStdString(home().filename().string())},
        {"the documents folder", [&] { fs::create_directories(home() / "Documents"); }, h + "/Documents/",
         QStringLiteral("Documents")},
        {"the desktop's documents folder",
         [&] {
             fs::create_directories(home() / "Papiere");
             fs::create_directories(temp_.path() / "config");
             // Written under the temporary config directory that XDG_CONFIG_HOME points at, naming
             // $HOME/Papiere as the documents folder.
             std::ofstream(temp_.path() / "config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n";
         },
         h + "/Papiere/", QStringLiteral("Papiere")},
        {"a stored URL with an encoded space",
         [&] {
             platform::foundation::UserDefaults::standard().set(
                 DuplicateFinderHomeViewController::pathKey,
                 platform::foundation::PropertyList(std::string("file:///srv/My%20Folder/")));
         },
         "/srv/My Folder/", QStringLiteral("My Folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // viewWillAppear reads the folder again each time it runs, so each case sees what its
        // arrange added.
        home_->viewWillAppear();
        EXPECT_EQ(home_->duplicateScanPath.toStdString(), c.path);
        EXPECT_EQ(home_->pathLabel->stringValue(), c.label);
    }
}

TEST_F(DuplicateFinderHomeAndDoneTest, TheChooserStoresAFileURLAndACancelChangesNothing) {
    fs::create_directories(home() / "Documents");
    home_->viewWillAppear();
    // Nothing is queued on the chooser yet, so this click is answered as a cancel. It still
    // records what the chooser was asked: one folder only, starting at the current scan path.
    home_->changePathButton->click();
    ASSERT_EQ(chooser_->asked().size(), 1u);
    const auto& asked = chooser_->asked().front();
    EXPECT_FALSE(asked.canChooseFiles);
    EXPECT_TRUE(asked.canChooseDirectories);
    EXPECT_FALSE(asked.allowsMultipleSelection);
    EXPECT_EQ(asked.directory.toStdString(), home().string() + "/Documents/");
    pump(80);
    EXPECT_EQ(storedPath(), "");
    EXPECT_EQ(home_->pathLabel->stringValue(), QStringLiteral("Documents"));
    EXPECT_TRUE(events().empty()) << "a cancel sends nothing";

    const fs::path chosen = home() / "Old Photos";
    fs::create_directories(chosen);
    chooser_->enqueue({QString::fromStdString(chosen.string())});
    // Called directly with a queued answer. The folder is stored as a file URL with a trailing
    // slash and %20 for the space, while duplicateScanPath keeps the chosen path without the
    // slash.
    home_->changePathAction(home_->changePathButton);
    EXPECT_EQ(storedPath(), "file://" + home().string() + "/Old%20Photos/");
    EXPECT_EQ(home_->duplicateScanPath.toStdString(), chosen.string());
    EXPECT_EQ(home_->pathLabel->stringValue(), QStringLiteral("Old Photos"));
    const auto row = waitForEvent("DuplicateFinder:SetScanPath");
    ASSERT_FALSE(row.is_null());
    // The usage row gives the old and new folders with the home directory shortened to ~.
    EXPECT_EQ(row["eventInfo"], "~/Documents/");
    EXPECT_EQ(row["eventInfo1"], "~/Old Photos");

    // Read back at the next showing.
    home_->duplicateScanPath.clear();
    home_->viewWillAppear();
    // Read back from the stored URL, the path now ends with a slash.
    EXPECT_EQ(home_->duplicateScanPath.toStdString(), chosen.string() + "/");
}

TEST_F(DuplicateFinderHomeAndDoneTest, ACompletedScanSlidesToTheReviewAndReloadsIt) {
    // Both files are written with the same size and the same third argument, so the scan finds
    // them as one group of two copies.
    duplicatetree::write(home() / "Documents/a.bin", 600 * KiB, 7);
    duplicatetree::write(home() / "Documents/old/a.bin", 600 * KiB, 7);
    container_->setSelectedTabViewItemIndex(0);
    home_->viewWillAppear();

    const QImage light = grabScreen(home_, QStringLiteral("DuplicateFinderHomeViewController-Light-idle"));
    EXPECT_EQ(light.size(), home_->view()->size() * light.devicePixelRatio());
    EXPECT_FALSE(screengrab::isOneFlatColour(light));

    home_->scanButton->click();
    // The flag is already set when click returns, before any event loop run.
    EXPECT_TRUE(home_->isProcessing) << "beforeScan came during the click";
    ASSERT_TRUE(pumpUntil([&] { return review_->reloads == 1; }));
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 1);
    EXPECT_FALSE(home_->isProcessing);
    EXPECT_EQ(home_->scanButton->title(), LocalizationInfo::valueOf(QStringLiteral("Scan")));
    EXPECT_TRUE(home_->scanButton->isEnabled());
    EXPECT_EQ(home_->processBar->percentage(), 0);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"DuplicateFinder:Start", "DuplicateFinder:ScanDone"}));
    const auto rows = events();
    EXPECT_EQ(rows[0]["eventInfo"], "~/Documents/");
    // Two copies of 600 KiB each give 2 * 600 * KiB bytes found.
    EXPECT_EQ(rows[1]["eventInfo"], std::to_string(2 * 600 * KiB)) << "the bytes found";
}

TEST_F(DuplicateFinderHomeAndDoneTest, AStopStaysHomeAndAShowingMidScanKeepsTheProgress) {
    duplicatetree::write(home() / "Documents/a.bin", 600 * KiB, 8);
    duplicatetree::write(home() / "Documents/b.bin", 600 * KiB, 8);
    home_->viewWillAppear();
    const QImage idle = grabScreen(home_, QStringLiteral("DuplicateFinderHomeViewController-Light-idle2"));
    // Nothing runs the main queue until the stop, so the scan cannot end first.
    home_->startScan(true);
    home_->showPercent(0.4);
    // Shown again mid-scan (after a visit elsewhere): Cancel, the progress area and the fraction stay.
    home_->viewWillAppear();
    EXPECT_EQ(home_->scanButton->title(), LocalizationInfo::valueOf(QStringLiteral("Cancel")));
    EXPECT_TRUE(home_->processView->isVisible());
    EXPECT_NEAR(home_->processBar->percentage(), 0.4, 1e-9);
    // Pressing the button while it shows Cancel asks the scan to stop.
    home_->scanAction(home_->scanButton);
    EXPECT_FALSE(home_->scanButton->isEnabled()) << "disabled until the driver answers";
    // Both must hold: the stop is only over once the scan driver has answered and the button is
    // enabled again.
    ASSERT_TRUE(pumpUntil([&] { return !home_->isProcessing && home_->scanButton->isEnabled(); }));
    pump(80);
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 0) << "no slide after a stop";
    EXPECT_EQ(review_->reloads, 0);
    EXPECT_EQ(home_->scanButton->title(), LocalizationInfo::valueOf(QStringLiteral("Scan")));
    EXPECT_FALSE(home_->processView->isVisible());
    EXPECT_EQ(home_->processBar->percentage(), 0);
    pumpUntil([&] { return events().size() >= 2; });
    pump(80);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"DuplicateFinder:Start", "DuplicateFinder:Stop"}));

    // The scanning look in both themes, from the driver's messages alone.
    home_->beforeScan();
    home_->showPercent(0.4);
    const QImage scanning = grabScreen(home_, QStringLiteral("DuplicateFinderHomeViewController-Light-scanning"));
    EXPECT_NE(scanning, idle) << "the progress area shows";
    // Switches to the dark look. updateView restyles the screen, and the grabs must come out
    // darker than their light counterparts.
    useLook(true);
    home_->updateView();
    const QImage darkScanning = grabScreen(home_, QStringLiteral("DuplicateFinderHomeViewController-Dark-scanning"));
    EXPECT_NEAR(home_->processBar->percentage(), 0.4, 1e-9) << "a restyle keeps the fraction";
    EXPECT_LT(screengrab::meanLightness(darkScanning), screengrab::meanLightness(scanning));
    // Ends the scanning look with a stop-style finish, returning the screen to idle so the dark
    // idle grab can be taken.
    home_->scanDone(true);
    pump(80);
    const QImage darkIdle = grabScreen(home_, QStringLiteral("DuplicateFinderHomeViewController-Dark-idle"));
    EXPECT_LT(screengrab::meanLightness(darkIdle), screengrab::meanLightness(idle));
    EXPECT_FALSE(screengrab::isOneFlatColour(darkIdle));
}

TEST_F(DuplicateFinderHomeAndDoneTest, TheDoneScreenShowsTheOutcomeAndListsWhatWasLeft) {
    const std::string one = home().string() + "/a/x.bin";
    const std::string two = home().string() + "/b/y.bin";
    container_->setSelectedTabViewItemIndex(2);
    pump();
    // 999 bytes are deleted and two files are left.
    scriptedClean(999, {failed(one), failed(two)});
    EXPECT_TRUE(done_->detailView->isVisible());
    EXPECT_FALSE(done_->processView->isVisible());
    EXPECT_TRUE(done_->cautionButton->isVisible());
    EXPECT_EQ(done_->cleanedLabel->stringValue(),
              QString::fromStdString(Util::convertToString(999)) + LocalizationInfo::valueOf(QStringLiteral("Cleaned.")));
    const auto row = waitForEvent("DuplicateFinder:CleanSuccess");
    ASSERT_FALSE(row.is_null());
    // 999 bytes are reported as "0 KB", and 1000 bytes are reported as "1 KB" further down.
    EXPECT_EQ(row["eventInfo1"], "0 KB");
    // The error list is JSON with escaped slashes and home paths shortened to ~.
    EXPECT_EQ(row["eventInfo"], R"({"errorFiles":["~\/a\/x.bin","~\/b\/y.bin"]})");
    done_->cautionAction(done_->cautionButton);
    ASSERT_NE(done_->cautionPopover(), nullptr);
    // With two files left, the tip is the first path, ": " and the localised note, then a blank
    // line and the second path. A single file left is shown as its path alone.
    EXPECT_EQ(done_->tipsViewController()->info,
              QString::fromStdString(one) + QStringLiteral(": ") +
                  LocalizationInfo::valueOf(QStringLiteral("delete manually")) + QStringLiteral("\n\n") +
                  QString::fromStdString(two));
    done_->cautionPopover()->close();
    const QImage light = grabScreen(done_, QStringLiteral("DuplicateFinderDoneViewController-Light-caution"));
    EXPECT_FALSE(screengrab::isOneFlatColour(light));
    EXPECT_EQ(light.size(), done_->view()->size() * light.devicePixelRatio());

    // A theme change hides the bar and the caution button.
    useLook(true);
    done_->updateView();
    EXPECT_FALSE(done_->cautionButton->isVisible());
    EXPECT_FALSE(done_->processView->isVisible());
    const QImage dark = grabScreen(done_, QStringLiteral("DuplicateFinderDoneViewController-Dark-result"));
    EXPECT_LT(screengrab::meanLightness(dark), screengrab::meanLightness(light));

    // One file left: its path alone; 1000 bytes: "1 KB".
    scriptedClean(1000, {failed(one)});
    EXPECT_EQ(done_->tipsViewController()->info, QString::fromStdString(one));
    pumpUntil([&] { return events().size() >= 2; });
    EXPECT_EQ(events().back()["eventInfo1"], "1 KB");

    // Nothing left: no caution, an empty detail.
    scriptedClean(0, {});
    EXPECT_FALSE(done_->cautionButton->isVisible());
    pumpUntil([&] { return events().size() >= 3; });
    EXPECT_EQ(events().back()["eventInfo"], "");
}

TEST_F(DuplicateFinderHomeAndDoneTest, BackAndReviewWaitForTheCleanToEnd) {
    std::shared_ptr<kelvra::CleanServiceProtocol> engine;
    DuplicateFinderCleanService::shared().cleanEntry =
        [&engine](const kelvra::CategoryInformationPtr&, kelvra::CleanServiceType,
                  std::shared_ptr<kelvra::CleanServiceProtocol> finish) { engine = std::move(finish); };
    auto all = std::make_shared<kelvra::CategoryInformation>(
        0, 0, "All", "", 0, "", 1, std::vector<platform::foundation::URL>{}, std::vector<kelvra::FileInformationPtr>{},
        nullptr, std::any{}, 0, false);
    DuplicateFinderCleanService::shared().setCleanData(all);
    container_->setSelectedTabViewItemIndex(2);
    pump();
    done_->startClean();
    ASSERT_TRUE(pumpUntil([&] { return engine != nullptr; }));
    // Both buttons are pressed while the clean is still running. They must neither leave the done
    // screen nor send a row.
    done_->backButton->click();
    done_->reviewButton->click();
    pump(80);
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 2);
    EXPECT_TRUE(events().empty());

    engine->allFinish({all}, 0, {}, 0, "");
    ASSERT_TRUE(pumpUntil([&] { return !done_->isCleaning(); }));
    // The clean's finish hands its category back to the scan service, and the review reads that
    // result.
    EXPECT_EQ(DuplicateFinderScanSerive::shared().scanResult, all) << "the clean published its result";
    done_->reviewButton->click();
    // Only after the clean ends does Review slide to the review and reload it once.
    ASSERT_TRUE(pumpUntil([&] { return review_->reloads == 1; }));
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 1);
    EXPECT_EQ(waitForEvent("DuplicateFinder:Review")["event"], "DuplicateFinder:Review");
}

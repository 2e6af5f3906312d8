/*
 * Drives the extension screens end to end against a fixture tree. Setup writes a settings plist
 * that sends event posts to a loopback server and lays out enabled and disabled bundles under a
 * temporary Library. It routes privileged requests to an in-process MovingHelper that renames
 * folders, then loads the container scene and holds its home and review child controllers. Tests
 * click scan, wait for the review tab, press switches, change sort and category, and check file
 * moves, each item's "Start"/"Close" word, posted events and screenshots in both themes. A
 * subclass repeats the switch flow through the real helper program, spawned as root on a socket.
 */
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionDoingViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionHomeViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionViewController.h"

#include "../../../../ScreenFixture.h"
#include "../../../../Service/ScanService/HeldExtensionScan.h"
#include "../../../../Util/LoopbackServer.h"
#include "AppDelegate/AppDelegate.h"
#include "Service/ScanService/ExtensionScanService.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "View/StartButton.h"
#include "engine/clean/PrivilegeHelper.h"
#include "kit/Builder.h"
#include "kit/MainQueuePump.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ipc/HelperConnection.h"
#include "AsUser.h"
#include "kit/GifView.h"
#include "kit/Spinner.h"

#include <QVBoxLayout>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using platform::foundation::PropertyList;

// Passed to posix_spawn so the helper gets the test's environment, including the ScopedEnv
// settings and root paths.
extern char** environ;

namespace {

// Moves what it is asked to move in the fixture tree, as the helper does, answering from a thread of
// its own once the test opens its gate.
class MovingHelper : public platform::ipc::HelperProtocol {
public:
    std::mutex mutex;
    std::condition_variable changed;
    // While false, every answer thread waits on `changed`, so a test can keep a move pending. It
    // starts true, so requests are answered as soon as their thread runs.
    bool open = true;
    // Counted under the mutex before the answer thread starts, so the count is right even while
    // the gate is shut.
    int requests = 0;
    std::vector<std::thread> threads;

    // Opens the gate before joining, or a thread still waiting for it would block the join
    // forever.
    ~MovingHelper() override {
        setOpen(true);
        for (auto& thread : threads) thread.join();
    }
    void setOpen(bool value) {
        std::lock_guard lock(mutex);
        open = value;
        changed.notify_all();
    }
    void getHelperVersion(platform::ipc::VersionReply reply, platform::ipc::RequestFailed) override { reply("1"); }
    void uninstall(platform::ipc::UninstallReply, platform::ipc::RequestFailed) override {}
    // Counts the request, then answers on a new thread. That thread waits for the gate and renames
    // each source-path key to its "ToPath", creating the target's parent first. It then replies
    // success with an empty dictionary.
    void handleEvent(int32_t, const platform::ipc::Dictionary& dict, platform::ipc::HandleEventReply reply,
                     platform::ipc::RequestFailed) override {
        {
            std::lock_guard lock(mutex);
            ++requests;
        }
        threads.emplace_back([this, dict, reply] {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return open; });
            }
            for (const auto& [source, entry] : dict.items()) {
                // This entry carries the operation, not a path to move.
                if (source == "OperationValue") continue;
                const fs::path to = entry["ToPath"].get<std::string>();
                fs::create_directories(to.parent_path());
                fs::rename(source, to);
            }
            reply(true, 1, platform::ipc::Dictionary::object());
        });
    }
};

// Whole file as text. A file that cannot be opened gives an empty string.
std::string contentOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parents and a small non-empty file, so the bundle folder around `path` exists.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "bundle";
}

class ExtensionScreensTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        kit::MainQueuePump::install();
        fs::create_directories(fs::path(LogService().logPath).parent_path());
        // Points "parse_link" at the loopback server, so every event the session posts arrives as
        // a request that rows() can parse.
        PropertyList::Dictionary settings{{"parse_link", PropertyList(parse_.base() + "/parse")}};
        ASSERT_TRUE(PropertyList(settings).writeFile(settingsFile_.string(), PropertyList::Format::Xml));
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
        // A fresh session for each test, so its action count starts from this test's own events.
        AppDelegate::sessionService = std::make_shared<app::SessionService>("MACHINE-ID", "KcrEvent");
        // Three bundles: one enabled and one disabled importer, plus one enabled preference pane.
        touch(library() / "Spotlight" / "Words.mdimporter" / "Contents" / "Info.plist");
        touch(library() / "Spotlight Disabled" / "Notes.mdimporter" / "Contents" / "Info.plist");
        touch(library() / "PreferencePanes" / "Mouse.prefPane" / "Contents" / "Info.plist");
        // Every privileged request goes to the fixture's MovingHelper with no error. The lambda
        // holds a shared copy, which keeps the helper alive while the override is installed.
        kelvra::PrivilegeHelper::shard().setProxyOverride([helper = helper_] {
            return std::pair<kelvra::HelperProxy, std::optional<std::string>>{helper, std::nullopt};
        });
        // With no delay, the review tab follows a finished scan within a pump.
        ExtensionHomeViewController::scanDoneDelay() = std::chrono::milliseconds(0);

        ExtensionViewController::registerScene();
        container_ = qobject_cast<ExtensionViewController*>(
            kit::Builder::shared().instantiateController(QString::fromLatin1(ExtensionViewController::sceneIdentifier)));
        ASSERT_NE(container_, nullptr);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(container_->view());
        window_.resize(780, 520);
        window_.show();
        // The tab view controller is only set once the shown view has been pumped, so wait for it
        // before reading children.
        ASSERT_TRUE(pumpUntil([&] { return container_->tabViewController != nullptr; }));
        tabs_ = container_->tabViewController;
        // Zero-length transitions let a tab switch finish inside a pump.
        tabs_->setTransitionDuration(0);
        // Child 0 must be home and child 1 the review. The null checks below catch any other
        // order.
        home_ = qobject_cast<ExtensionHomeViewController*>(tabs_->childViewControllers()[0]);
        review_ = qobject_cast<ExtensionDoingViewController*>(tabs_->childViewControllers()[1]);
        ASSERT_TRUE(home_ && review_);
    }
    void TearDown() override {
        window_.hide();
        // The container is deleted and its queued work pumped before the static hooks and the
        // proxy override are reset.
        delete container_;
        pump();
        ExtensionScanService::beforeEngineScan() = nullptr;
        kelvra::PrivilegeHelper::shard().resetForTesting();
        AppDelegate::sessionService.reset();
        storeTheme(std::nullopt);
        ScreenFixture::TearDown();
    }
    fs::path library() const { return temp_.path() / "root" / "Library"; }
    std::vector<nlohmann::json> rows() {
        // Waits until the server has seen as many requests as the session counted actions, so a
        // row exists for every event before the bodies are read.
        EXPECT_TRUE(parse_.waitForRequests(static_cast<size_t>(AppDelegate::sessionService->actionsTimes())));
        std::vector<nlohmann::json> result;
        for (const auto& request : parse_.requests()) result.push_back(nlohmann::json::parse(request.body));
        return result;
    }
    std::vector<std::string> events() {
        std::vector<std::string> names;
        for (const auto& row : rows()) names.push_back(row["event"]);
        return names;
    }
    // Waits up to 10000 ms until home stops processing, the review tab is selected and it holds
    // categories.
    void scan() {
        home_->scanButton->click();
        ASSERT_TRUE(pumpUntil([&] { return !home_->isProcessing && tabs_->selectedTabViewItemIndex() == 1 &&
                                           review_->categoryInfoDD && !review_->categoryInfoDD->data.empty(); }, 10000));
    }
    // May be null when the table has not built that row yet, so callers pump first and check.
    ExtensionDetailCellView* itemCell(int row) {
        return qobject_cast<ExtensionDetailCellView*>(review_->rightTableView->view(0, row, false));
    }
    std::vector<std::string> shownItems() {
        std::vector<std::string> names;
        for (const auto& entry : review_->detailInfoDD->filteredData) names.push_back(entry->title);
        return names;
    }
    static std::string wordOf(const kelvra::FileInformationPtr& entry) {
        // The item's state word. The tests below expect "Start" while it is on and "Close" once it
        // is switched off.
        return std::any_cast<std::string>(entry->attachInformation);
    }
    // The part of a grab under `widget`.
    QImage under(const QImage& grab, const QWidget* widget) const {
        // Maps the widget's origin into window coordinates. This assumes `grab` is of window_ at
        // its own size.
        return grab.copy(QRect(widget->mapTo(&window_, QPoint(0, 0)), widget->size()));
    }

    fs::path settingsFile_ = temp_.path() / "settings.plist";
    // Declared after settingsFile_ so that path is already built. Members start in this order,
    // after the base fixture's temp_.
    testsupport::ScopedEnv settingsEnv_{"KELVRA_SETTINGS", settingsFile_.string()};
    testsupport::ScopedEnv root_{"KELVRA_ROOT", (temp_.path() / "root").string()};
    LoopbackServer parse_;
    std::shared_ptr<MovingHelper> helper_ = std::make_shared<MovingHelper>();
    QWidget window_;
    ExtensionViewController* container_ = nullptr;
    FeaturesTabViewController* tabs_ = nullptr;
    ExtensionHomeViewController* home_ = nullptr;
    ExtensionDoingViewController* review_ = nullptr;
};

}  // namespace

TEST_F(ExtensionScreensTest, ViewSlidesWithoutAReloadAndScanReloadsTheReviewWithTheFirstCategory) {
    // The view button slides to the review without a scan. The review stays empty, with the
    // feature view hidden (opacity 0) and the sort popup disabled.
    home_->viewButton->click();
    ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 1; }));
    EXPECT_TRUE(review_->categoryInfoDD->data.empty());
    EXPECT_EQ(review_->featureViewOpacity(), 0.0);
    EXPECT_FALSE(review_->rightPopupBtn->isEnabled());
    review_->backBtn->click();
    ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 0; }));

    const std::string logLine = "scanStart: Extensions";
    const auto countLines = [&] {
        const std::string text = contentOf(LogService().logPath);
        size_t count = 0;
        // Each search restarts one character past the last hit, so every occurrence is counted. A
        // single scan must add exactly one line.
        for (size_t at = text.find(logLine); at != std::string::npos; at = text.find(logLine, at + 1)) ++count;
        return count;
    };
    const size_t before = countLines();
    scan();
    EXPECT_TRUE(pumpUntil([&] { return countLines() == before + 1; }));
    // All events posted so far, in order.
    EXPECT_EQ(events(), (std::vector<std::string>{"Extension:Review", "Extension:Interrupt", "Extension:Start",
                                                  "Extension:ScanDone"}));
    // After a scan, the first of the three categories is selected and titled. Its items are shown,
    // and the review controls are enabled.
    ASSERT_EQ(review_->categoryInfoDD->data.size(), 3u);
    EXPECT_EQ(review_->categoryInfoDD->currentIndex, 0);
    EXPECT_EQ(review_->categoryInfoDD->data[0]->categoryInformation->title, "Safari Extensions");
    EXPECT_EQ(review_->featureTitle->stringValue(), QStringLiteral("Safari Extensions"));
    EXPECT_EQ(shownItems(), std::vector<std::string>{"Mouse.prefPane"});
    EXPECT_EQ(review_->featureViewOpacity(), 1.0);
    EXPECT_TRUE(review_->rightPopupBtn->isEnabled());
    EXPECT_TRUE(home_->scanButton->isEnabled());
    EXPECT_FALSE(home_->processView->isVisible());
}

TEST_F(ExtensionScreensTest, ASwitchTurnsOnlyAfterASuccessfulMoveAndTheScreenWaitsForIt) {
    scan();
    // Category 1 holds the importers: the disabled "Notes" sorts before the enabled "Words".
    review_->categorySelectAction(1);
    ASSERT_EQ(shownItems(), (std::vector<std::string>{"Notes.mdimporter", "Words.mdimporter"}));
    pump();
    ExtensionDetailCellView* words = itemCell(1);
    ASSERT_NE(words, nullptr);
    ASSERT_TRUE(words->switchView->status());
    // Kept so the word change can be checked after the rows re-sort.
    const auto record = review_->detailInfoDD->filteredData[1];
    const int64_t eventsBefore = AppDelegate::sessionService->actionsTimes();

    // With the gate shut, the move stays pending, so presses and choices made meanwhile can be
    // checked.
    helper_->setOpen(false);
    words->switchView->clickAction(words->switchView);
    EXPECT_TRUE(review_->isProcessing);
    // Dropped: helper_->requests must stay 1.
    itemCell(0)->switchView->clickAction(itemCell(0)->switchView);  // a second press while one moves
    // The direction change is held and applied once the move ends, which is why "Words" then
    // leads.
    review_->rightPopupBtn->choose(review_->rightPopupBtn->indexOfItemWithTag(3));  // "Descending" waits
    review_->categorySelectAction(0);                                                   // ignored
    EXPECT_EQ(shownItems(), (std::vector<std::string>{"Notes.mdimporter", "Words.mdimporter"}));
    EXPECT_EQ(review_->categoryInfoDD->currentIndex, 1);
    helper_->setOpen(true);
    // Waits up to 10000 ms for the move to finish.
    ASSERT_TRUE(pumpUntil([&] { return !review_->isCleaning; }, 10000));
    EXPECT_EQ(helper_->requests, 1);
    EXPECT_EQ(wordOf(record), "Close");
    EXPECT_TRUE(fs::exists(library() / "Spotlight Disabled" / "Words.mdimporter"));
    EXPECT_EQ(shownItems(), (std::vector<std::string>{"Words.mdimporter", "Notes.mdimporter"})) << "the sort ran after";
    auto all = rows();
    // Exactly one event is added for the move.
    ASSERT_EQ(all.size(), static_cast<size_t>(eventsBefore) + 1);
    EXPECT_EQ(all.back()["event"], "Extensions:ChangeSetting");
    EXPECT_EQ(all.back()["eventInfo"], "Spotlight Plugins");
    EXPECT_EQ(all.back()["eventInfo1"], "Words.mdimporter");
    // The expected text reads as success flag, word before, word after: here true, "Start",
    // "Close".
    EXPECT_EQ(all.back()["eventInfo2"], "true, Start, Close");
    pump();
    ExtensionDetailCellView* moved = itemCell(0);
    ASSERT_NE(moved, nullptr);
    // After the descending sort, the moved item is row 0, and its switch now shows off.
    EXPECT_FALSE(moved->switchView->status());

    // No helper: the engine refuses at once and nothing turns.
    kelvra::PrivilegeHelper::shard().setProxyOverride(
        [] { return std::pair<kelvra::HelperProxy, std::optional<std::string>>{nullptr, "refused"}; });
    moved->switchView->clickAction(moved->switchView);
    ASSERT_TRUE(pumpUntil([&] { return !review_->isCleaning; }));
    EXPECT_FALSE(moved->switchView->status());
    EXPECT_EQ(wordOf(record), "Close");
    all = rows();
    EXPECT_EQ(all.back()["eventInfo2"], "false, Close, Close");
}

TEST_F(ExtensionScreensTest, ScreenshotsOfHomeAndTheReviewInBothLooks) {
    const QImage home = screengrab::grab(window_, QStringLiteral("app_tests/extensions"), QStringLiteral("ExtensionHomeViewController-Light-idle"));
    EXPECT_EQ(home.size(), QSize(780, 520));
    EXPECT_FALSE(screengrab::isOneFlatColour(home));
    scan();
    review_->categorySelectAction(1);
    std::map<std::string, double> lightness;
    // changeTheme takes 1 for dark and 0 for light.
    for (const std::string look : {"Light", "Dark"}) {
        SwitchThemeUtil::changeTheme(look == "Dark" ? 1 : 0);
        pump();
        // A condition that never holds makes pumpUntil simply wait its 400 ms.
        pumpUntil([&] { return false; }, 400);  // the switch knobs finish their slide
        const QImage review = screengrab::grab(window_, QStringLiteral("app_tests/extensions"),
                                               QString::fromStdString("ExtensionDoingViewController-" + look));
        lightness[look] = screengrab::meanLightness(review);
        // The selected category is row 1. A pixel near its right edge must match
        // CategoryRowSelectedBackgroundColor within 3.
        auto* chosen = qobject_cast<ExtensionCategoryCellView*>(review_->leftTableView->view(0, 1, false));
        ASSERT_NE(chosen, nullptr);
        const QPoint panelSpot = chosen->mapTo(&window_, QPoint(chosen->width() - 8, chosen->height() / 2));
        EXPECT_TRUE(screengrab::near(review.pixelColor(panelSpot),
                                     UIInfo::defaults().nsColor(QStringLiteral("CategoryRowSelectedBackgroundColor")), 3));
        // The empty row 2 must differ from the selected row's colour by more than 10.
        auto* empty = qobject_cast<ExtensionCategoryCellView*>(review_->leftTableView->view(0, 2, false));
        ASSERT_NE(empty, nullptr);
        const QPoint emptySpot = empty->mapTo(&window_, QPoint(empty->width() - 8, empty->height() / 2));
        EXPECT_FALSE(screengrab::near(review.pixelColor(emptySpot), review.pixelColor(panelSpot), 10));
        ExtensionDetailCellView* off = itemCell(0);
        ExtensionDetailCellView* on = itemCell(1);
        ASSERT_TRUE(off && on);
        EXPECT_FALSE(off->switchView->status());
        EXPECT_TRUE(on->switchView->status());
        // Each knob rests at its origin for its state, and the off and on origins differ in x.
        EXPECT_EQ(off->switchView->sliderKnob()->pos(), off->switchView->knobOrigin(false));
        EXPECT_EQ(on->switchView->sliderKnob()->pos(), on->switchView->knobOrigin(true));
        EXPECT_NE(off->switchView->knobOrigin(false).x(), on->switchView->knobOrigin(true).x());
    }
    // The dark review must be darker on average than the light one.
    EXPECT_LT(lightness["Dark"], lightness["Light"]);
}

TEST_F(ExtensionScreensTest, HomeWhileScanningShowsItsPictureAndFollowsAThemeChangeMidScan) {
    // More than one frame shows the animated picture is loaded before the scan starts.
    ASSERT_GT(home_->contentImageView->frameCount(), 1) << "the animated picture is loaded";
    // Holds the engine scan until release(), so the scanning state can be grabbed and changed.
    HeldExtensionScan hold;
    home_->scanButton->click();
    ASSERT_TRUE(pumpUntil([&] { return hold.isHeld(); }));
    pump();
    // The localized "Scanning" text followed by " ...".
    const QString scanning = LocalizationInfo::valueOf(QStringLiteral("Scanning")) + QStringLiteral(" ...");
    const QImage light = screengrab::grab(window_, QStringLiteral("app_tests/extensions"),
                                          QStringLiteral("ExtensionHomeViewController-Light-scanning"));
    EXPECT_TRUE(home_->isProcessing);
    EXPECT_EQ(home_->scanButton->title(), scanning);
    EXPECT_FALSE(home_->scanButton->isEnabled());
    EXPECT_TRUE(home_->processView->isVisible());
    EXPECT_FALSE(screengrab::isOneFlatColour(under(light, home_->contentImageView))) << "the picture is drawn";
    EXPECT_FALSE(screengrab::isOneFlatColour(under(light, home_->processView))) << "the bar and the spinner show";

    // The theme changes while the engine still scans: the dark picture, the scanning look kept.
    SwitchThemeUtil::changeTheme(1);
    pump();
    const QImage dark = screengrab::grab(window_, QStringLiteral("app_tests/extensions"),
                                         QStringLiteral("ExtensionHomeViewController-Dark-scanning"));
    EXPECT_LT(screengrab::meanLightness(under(dark, home_->contentImageView)),
              screengrab::meanLightness(under(light, home_->contentImageView)) - 40);
    EXPECT_LT(screengrab::meanLightness(dark), screengrab::meanLightness(light));
    EXPECT_EQ(home_->scanButton->title(), scanning);
    EXPECT_FALSE(home_->scanButton->isEnabled());
    EXPECT_TRUE(home_->processView->isVisible());
    EXPECT_TRUE(home_->isProcessing);

    // Once released, the scan finishes into the review with three categories, and the button
    // returns to the localized "Scan".
    hold.release();
    ASSERT_TRUE(pumpUntil([&] { return !home_->isProcessing && tabs_->selectedTabViewItemIndex() == 1 &&
                                       review_->categoryInfoDD->data.size() == 3; }, 10000));
    EXPECT_EQ(home_->scanButton->title(), LocalizationInfo::valueOf(QStringLiteral("Scan")));
    EXPECT_TRUE(home_->scanButton->isEnabled());
    EXPECT_FALSE(home_->processView->isVisible());
}

namespace {

// The real helper program as root on a socket in the fixture; the screens talk to it as root, the one
// account its configuration admits.
class ExtensionRootHelperTest : public ExtensionScreensTest {
protected:
    void SetUp() override {
        ExtensionScreensTest::SetUp();
        // With a setup failure or no root, pid_ stays 0, so TearDown kills nothing, and the test
        // skips itself.
        if (HasFatalFailure() || !testsupport::canChangeOwners()) return;
        const fs::path config = temp_.path() / "helper.conf";
        // The configuration admits only root.
        std::ofstream(config) << "AllowedUser=root\n";
        fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
        socket_ = (temp_.path() / "helper.sock").string();
        const std::string tool = KELVRA_BUNDLE_DIR "/Contents/Library/LaunchServices/com.kelvra.KelvraZadirorHelper";
        // The args give the helper its configuration file and its socket path in the fixture.
        std::vector<std::string> argv = {tool, "--config", config.string(), "--socket", socket_, "--launch-check-ms", "20000"};
        std::vector<char*> args;
        // The pointers refer into argv's strings, which outlive the spawn. posix_spawn needs the
        // trailing null.
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid_, tool.c_str(), nullptr, nullptr, args.data(), environ), 0);
        // Waits up to 5000 ms for the socket file, the sign that the helper is listening.
        ASSERT_TRUE(pumpUntil([&] { return fs::exists(socket_); }, 5000));
        // Connects afresh for each request. When the connection fails, the proxy is null and the
        // error text is returned instead.
        kelvra::PrivilegeHelper::shard().setProxyOverride([socket = socket_] {
            std::string error;
            kelvra::HelperProxy proxy = platform::ipc::HelperConnection::connect(socket, error);
            return std::pair<kelvra::HelperProxy, std::optional<std::string>>{
                proxy, proxy ? std::nullopt : std::optional<std::string>(error)};
        });
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ExtensionScreensTest::TearDown();
    }
    // Presses the switch of the item row `row` and waits for the answer's main-queue work.
    void press(int row) {
        // Pumps before reading so the row's cell exists, then again after the wait so the answer's
        // main-queue work lands.
        pump();
        ExtensionDetailCellView* cell = itemCell(row);
        ASSERT_NE(cell, nullptr);
        cell->switchView->clickAction(cell->switchView);
        ASSERT_TRUE(pumpUntil([&] { return !review_->isCleaning; }, 10000));
        pump();
    }
    nlohmann::json lastRow() {
        const auto all = rows();
        // A null JSON value when nothing was posted.
        return all.empty() ? nlohmann::json() : all.back();
    }

    std::string socket_;
    pid_t pid_ = 0;
};

}  // namespace

TEST_F(ExtensionRootHelperTest, SwitchesMoveThroughTheHelperAndALinkedTwinIsRefused) {
    if (!testsupport::canChangeOwners()) GTEST_SKIP() << "needs root to run the helper";
    // The panes' twin is a link to a folder elsewhere: the helper moves nothing through it.
    fs::create_directories(temp_.path() / "elsewhere");
    // The preference panes' twin is a link to a folder outside the tree. The helper must refuse
    // the move and leave that folder empty.
    fs::create_directory_symlink(temp_.path() / "elsewhere", library() / "PreferencePanes Disabled");
    scan();

    review_->categorySelectAction(1);
    ASSERT_EQ(shownItems(), (std::vector<std::string>{"Notes.mdimporter", "Words.mdimporter"}));
    const auto words = review_->detailInfoDD->filteredData[1];
    ASSERT_TRUE(itemCell(1)->switchView->status());
    // Switching "Words" off moves its whole bundle into the disabled twin, and the word becomes
    // "Close".
    press(1);
    EXPECT_EQ(wordOf(words), "Close");
    EXPECT_TRUE(fs::exists(library() / "Spotlight Disabled" / "Words.mdimporter" / "Contents" / "Info.plist"));
    EXPECT_FALSE(fs::exists(library() / "Spotlight" / "Words.mdimporter"));
    EXPECT_FALSE(itemCell(1)->switchView->status());
    nlohmann::json row = lastRow();
    EXPECT_EQ(row["event"], "Extensions:ChangeSetting");
    EXPECT_EQ(row["eventInfo"], "Spotlight Plugins");
    EXPECT_EQ(row["eventInfo1"], "Words.mdimporter");
    EXPECT_EQ(row["eventInfo2"], "true, Start, Close");

    // Switching it on again moves it back, and the event reads "true, Close, Start".
    press(1);  // and on again
    EXPECT_EQ(wordOf(words), "Start");
    EXPECT_TRUE(fs::exists(library() / "Spotlight" / "Words.mdimporter" / "Contents" / "Info.plist"));
    EXPECT_TRUE(itemCell(1)->switchView->status());
    EXPECT_EQ(lastRow()["eventInfo2"], "true, Close, Start");

    review_->categorySelectAction(0);
    ASSERT_EQ(shownItems(), std::vector<std::string>{"Mouse.prefPane"});
    const auto pane = review_->detailInfoDD->filteredData[0];
    // The refused move leaves the word "Start", the switch on and the bundle in place. The event
    // reads "false, Start, Start".
    press(0);
    EXPECT_EQ(wordOf(pane), "Start");
    EXPECT_TRUE(itemCell(0)->switchView->status()) << "a refused move leaves the switch";
    EXPECT_TRUE(fs::exists(library() / "PreferencePanes" / "Mouse.prefPane" / "Contents" / "Info.plist"));
    EXPECT_TRUE(fs::is_empty(temp_.path() / "elsewhere"));
    row = lastRow();
    EXPECT_EQ(row["eventInfo1"], "Mouse.prefPane");
    EXPECT_EQ(row["eventInfo2"], "false, Start, Start");
}

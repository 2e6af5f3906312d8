/*
 * Tests the privacy home screen from the Scan click onward: a scan with no browser running, the
 * sheet shown while browsers run, closing them one at a time or all together with real processes,
 * and the access guide that comes before the scan. PrivacyHomeTest builds on PrivacyScreenTest and
 * replaces the workspace's running-application list with ScriptedBrowser objects that drop out
 * once terminated. Its helpers reach the home and tips controllers, count the sheet's rows, wait
 * for a scan to settle and slide back to the home tab. Each test clicks Scan, drives what follows,
 * then checks screen grabs, controller state and the recorded events in order.
 */
#include "Controller/FeaturesControllers/Privacy/PrivacyHomeViewController.h"
#include "LookForTests.h"
#include "Controller/FeaturesControllers/Privacy/PrivacySheetWindow.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyTipsViewController.h"
#include "Controller/OtherControllers/FDAWindowController.h"
#include "Service/PermissionService.h"
#include "kit/UrlOpener.h"

#include "../../../../engine/privacy/PrivacyFixture.h"
#include "FakeBrowser.h"
#include "PrivacyScreenFixture.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "View/UntouchableMaskWindow.h"
#include "Util/LocalizationInfo.h"
#include "kit/TableView.h"

#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A browser whose answers the test scripts.
struct ScriptedBrowser : kit::RunningApplication {
    // Draws the icon as a 56 px filled circle inset 4 px on a transparent 64 px square, so its
    // centre pixel is the given colour and a test can find a row by colour; passing regular as
    // false gives the accessory policy, which the sheet leaves out of its rows.
    ScriptedBrowser(pid_t pid, const char* id, const QString& name, QColor colour, bool regular = true) {
        processIdentifier = pid;
        bundleIdentifier = QString::fromLatin1(id);
        localizedName = name;
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(4, 4, 56, 56);
        painter.end();
        icon = QIcon(pixmap);
        activationPolicy = regular ? ActivationPolicy::regular : ActivationPolicy::accessory;
    }
    bool ended = false;
    bool quitsWhenAsked = true;
    int asked = 0;
    bool isTerminated() const override { return ended; }
    // Every request is counted in asked, but ended is set only when quitsWhenAsked holds, so a
    // test can script a browser that stays alive; the call reports true either way.
    bool terminate() override {
        ++asked;
        if (quitsWhenAsked) ended = true;
        return true;
    }
};

class PrivacyHomeTest : public PrivacyScreenTest {
protected:
    // The provider filters running on every query, so a browser that was terminated is gone from
    // the next answer; this is how the tips table loses a row after its close button is clicked.
    void SetUp() override {
        PrivacyScreenTest::SetUp();
        // The workspace lists what still runs.
        kit::Workspace::shared().setRunningApplicationsProvider([this] {
            std::vector<kit::RunningApplicationPtr> alive;
            for (const auto& app : running) {
                if (!app->isTerminated()) alive.push_back(app);
            }
            return alive;
        });
    }

    // Assumes the home controller is the container's first child controller; qobject_cast gives
    // null if it is some other type.
    PrivacyHomeViewController* home() {
        return qobject_cast<PrivacyHomeViewController*>(container_->childViewControllers()[0]);
    }
    PrivacyTipsViewController* tips() { return home()->tipsController(); }
    // Returns -1 while the tips table does not exist yet, so callers can tell a sheet still being
    // built apart from a table with zero rows.
    int rows() { return tips()->tableView ? tips()->tableView->numberOfRows() : -1; }
    // The close button is the StartButton found inside the row's cell; the helper gives null when
    // the table has no cell for that row.
    StartButton* closeButton(int row) {
        QWidget* cell = tips()->tableView->view(0, row, true);
        return cell ? cell->findChild<StartButton*>() : nullptr;
    }
    // Waits up to 30000 ms until the service has stopped, the container shows tab 1 and the home
    // is no longer busy; since all three must hold together, the helper returns only once the
    // scan, the slide and the busy flag have settled.
    bool scanFinished() {
        return pumpUntil([&] {
            return !QVPrivacyScanService::shared().isRunning() && container_->selectedTabViewItemIndex() == 1 &&
                   !home()->isProcessing;
        }, 30000);
    }
    // Slides from tab 1 back to tab 0 and waits for the completion callback; a failed ASSERT here
    // ends only this helper, not the calling test.
    void backHome() {
        bool back = false;
        container_->transitionView(1, 0, [&](int) { back = true; });
        ASSERT_TRUE(pumpUntil([&] { return back; }));
    }
    // Keeping the shared pointer in running lets the workspace provider report the browser while
    // the test still reads its asked count.
    std::shared_ptr<ScriptedBrowser> add(pid_t pid, const char* id, const QString& name, QColor colour, bool regular = true) {
        auto app = std::make_shared<ScriptedBrowser>(pid, id, name, colour, regular);
        running.push_back(app);
        return app;
    }
};

// A missing node counts as zero records, so a kind the scan did not produce reads as empty rather
// than failing.
std::size_t recordsOf(const kelvra::CategoryInformationPtr& category, privacytest::Kind kind) {
    const auto node = privacytest::node(category, kind);
    return node ? node->childrens.size() : 0;
}

}  // namespace

TEST_F(PrivacyHomeTest, ScanOnAFixtureHomeListsTheBrowsersAndSlidesToTheResults) {
    fs::create_directories(home_ / "Downloads");
    privacytest::makeChromeProfile(home_ / ".config/chromium/Default", home_ / "Downloads");
    privacytest::makeFirefoxProfile(home_ / ".mozilla/firefox/abcd.default-esr", home_ / "Downloads", true);
    ASSERT_TRUE(showContainer());
    auto* screen = home();
    ASSERT_TRUE(screen && screen->scanButton);

    const QImage light = screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"),
                                          QStringLiteral("PrivacyHomeViewController-Light-idle"));
    // The grab is in device pixels, so the expected 780 by 600 view size is scaled by the image's
    // pixel ratio.
    EXPECT_EQ(light.size(), QSize(780, 600) * light.devicePixelRatio());
    EXPECT_FALSE(screengrab::isOneFlatColour(light));
    EXPECT_FALSE(screen->processView->isVisible());
    {
        const qreal ratio = light.devicePixelRatio();
        const QRect button(screen->scanButton->mapTo(container_->view(), QPoint()), screen->scanButton->size());
        // Compares the button centre, scaled to device pixels, with the pixel at (2, 2) as
        // background; a difference beyond a tolerance of 20 shows the button was painted.
        EXPECT_FALSE(screengrab::near(light.pixelColor(button.center() * ratio), light.pixelColor(QPoint(2, 2)), 20))
            << "the Scan button is drawn";
    }

    screen->scanButton->click();
    // No browser runs: no sheet, the scan starts at once in the busy look.
    EXPECT_EQ(screen->sheetWindow(), nullptr);
    EXPECT_TRUE(screen->isProcessing);
    EXPECT_FALSE(screen->scanButton->isEnabled());
    EXPECT_TRUE(screen->processView->isVisible());
    ASSERT_TRUE(scanFinished());

    auto& driver = QVPrivacyScanService::shared();
    std::vector<std::string> titles;
    std::int64_t sum = 0;
    for (const auto& model : driver.categoryInformationModels) {
        titles.push_back(model->categoryInformation->title);
        sum += model->categoryInformation->size;
    }
    // Safari is listed first even with no Safari profile in the fixture home, and its size is
    // checked to be zero below.
    EXPECT_EQ(titles, (std::vector<std::string>{"Safari", "Chrome", "Firefox"}));
    ASSERT_EQ(driver.categoryInformationModels.size(), 3u);
    const auto chrome = driver.categoryInformationModels[1]->categoryInformation;
    const auto firefox = driver.categoryInformationModels[2]->categoryInformation;
    EXPECT_EQ(driver.categoryInformationModels[0]->categoryInformation->size, 0);
    // The counts are the stores' rows.
    EXPECT_EQ(recordsOf(chrome, privacytest::Kind::Visit),
              std::stoul(privacytest::scalar(home_ / ".config/chromium/Default/History", "SELECT count(*) FROM visits")));
    EXPECT_EQ(recordsOf(firefox, privacytest::Kind::Cookies), 1u);
    EXPECT_GT(chrome->size, 4);
    EXPECT_GT(firefox->size, 4);
    // The scanned total must be the sum of the three category sizes added up in the loop above.
    EXPECT_EQ(driver.scanedTotalAmount, sum);

    ASSERT_TRUE(waitForEvents(2));
    // The ScanDone event carries the same summed total after the pipe.
    EXPECT_EQ(events(), (std::vector<std::string>{"Privacy:Start|", "Privacy:ScanDone|" + std::to_string(sum)}));
    EXPECT_TRUE(screen->scanButton->isEnabled());

    // A second scan from Home runs as the first.
    backHome();
    screen->scanButton->click();
    ASSERT_TRUE(scanFinished());
    ASSERT_TRUE(waitForEvents(4));
    // Index 3 is the fourth event, the second scan's ScanDone; the files have not changed, so the
    // total matches the first scan.
    EXPECT_EQ(events()[3], "Privacy:ScanDone|" + std::to_string(sum));

    // Dark: same screen, darker.
    backHome();
    useLook(true);
    screen->updateView();
    pump();
    const QImage dark = screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"),
                                         QStringLiteral("PrivacyHomeViewController-Dark-idle"));
    EXPECT_FALSE(screengrab::isOneFlatColour(dark));
    // The dark grab's mean lightness must be more than 0.2 below the light one's.
    EXPECT_LT(screengrab::meanLightness(dark) + 0.2, screengrab::meanLightness(light));
    ASSERT_TRUE(screen->featureImageView);
    EXPECT_GT(screen->featureImageView->frameCount(), 1) << "the animated picture is shown";
}

TEST_F(PrivacyHomeTest, SkipScansWithTheBrowsersOpenAndTheMaskedWindowTakesNoInput) {
    auto chrome = add(100, "com.google.Chrome", QStringLiteral("Chromium"), Qt::blue);
    // Passed as not regular, so it gets the accessory policy and is expected to produce no row.
    auto headless = add(101, "org.mozilla.firefox", QStringLiteral("Firefox"), Qt::red, false);
    ASSERT_TRUE(showContainer());
    int probeClicks = 0;
    // The probe covers the window's top-left 60 by 30 area, so the clicks at (30, 15) below land
    // on its centre unless something over the window takes them.
    auto* probe = new QPushButton(QStringLiteral("probe"), window_.get());
    probe->setGeometry(0, 0, 60, 30);
    probe->show();
    QObject::connect(probe, &QPushButton::clicked, [&] { ++probeClicks; });

    home()->scanButton->click();
    QPointer<PrivacySheetWindow> sheet = home()->sheetWindow();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return sheet->isVisible() && rows() >= 0; }));
    EXPECT_EQ(rows(), 1) << "the headless browser is no row";
    EXPECT_TRUE(home()->isProcessing);
    EXPECT_FALSE(home()->scanButton->isEnabled());
    // While the sheet is up the home is busy but the scan itself has not started.
    EXPECT_FALSE(QVPrivacyScanService::shared().isRunning());
    // Busy behind the sheet: the bar and the spinner are drawn, the button shows the busy title.
    pump(350);
    const QImage busy = screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"),
                                         QStringLiteral("PrivacyHomeViewController-Light-busy"));
    const qreal ratio = busy.devicePixelRatio();
    const QRect bar(home()->processBar->mapTo(container_->view(), QPoint()), home()->processBar->size());
    EXPECT_FALSE(screengrab::isOneFlatColour(busy.copy(QRect(bar.topLeft() * ratio, bar.size() * ratio))));
    const QRect button(home()->scanButton->mapTo(container_->view(), QPoint()), home()->scanButton->size());
    const QColor buttonCentre = busy.pixelColor(button.center() * ratio);
    EXPECT_FALSE(screengrab::near(buttonCentre, busy.pixelColor(QPoint(2, 2)), 20)) << "the button is drawn";
    // The busy title is the localized Scanning text followed by a space and three dots.
    EXPECT_EQ(home()->scanButton->accessibleName(), LocalizationInfo::valueOf(QStringLiteral("Scanning")) + QStringLiteral(" ..."));

    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, QPoint(30, 15));
    pump();
    EXPECT_EQ(probeClicks, 0) << "the mask holds the window";
    // Neither Escape nor a direct close ends the sheet; the checks below require it to stay
    // visible and not ended.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    pump();
    EXPECT_TRUE(sheet->isVisible()) << "only the sheet's buttons end it";
    EXPECT_FALSE(sheet->hasEnded());

    // Ignoring sends BeforeScan with Skipped and then Start, and no browser is asked to quit.
    tips()->ignoreButton->click();
    ASSERT_TRUE(waitForEvents(2));
    {
        const auto sent = events();
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2),
                  (std::vector<std::string>{"Privacy:BeforeScan|Skipped", "Privacy:Start|"}));
    }
    EXPECT_EQ(chrome->asked + headless->asked, 0);
    ASSERT_TRUE(scanFinished());
    // After the scan the same click reaches the probe, so the mask is no longer over the window.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, QPoint(30, 15));
    pump();
    EXPECT_EQ(probeClicks, 1) << "the mask is gone";
}

TEST_F(PrivacyHomeTest, CloseEndsTheSheetOnceNoBrowserIsLeft) {
    auto chrome = add(100, "com.google.Chrome", QStringLiteral("Chromium"), QColor(30, 90, 220));
    // An empty name is passed, and the row is expected to show Browser in its place.
    auto firefox = add(200, "org.mozilla.firefox", QString(), QColor(230, 110, 20));
    ASSERT_TRUE(showContainer());
    home()->scanButton->click();
    QPointer<PrivacySheetWindow> sheet = home()->sheetWindow();
    ASSERT_TRUE(sheet);
    // Shortens the tips poll so a closed browser's row disappears within the test's waits.
    tips()->recheckInterval = 20ms;
    ASSERT_TRUE(pumpUntil([&] { return rows() == 2 && closeButton(1); }));
    pump();

    const QImage grabbed = screengrab::grab(*tips()->view(), QStringLiteral("app_tests/privacy"),
                                            QStringLiteral("PrivacyTipsViewController-Light-two"));
    // The tips view is 320 by 240 logical points, scaled by the pixel ratio.
    EXPECT_EQ(grabbed.size(), QSize(320, 240) * grabbed.devicePixelRatio());
    EXPECT_FALSE(screengrab::isOneFlatColour(grabbed));
    const qreal ratio = grabbed.devicePixelRatio();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        QWidget* cell = tips()->tableView->view(0, row, false);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->height(), 50);
        EXPECT_EQ(cell->width(), tips()->tableView->viewport()->width());
        // Each row's icon in its own colour and its name drawn, where the sheet shows them.
        const QWidget* container = cell->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).first();
        const auto parts = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_GE(parts.size(), 3);
        const QPoint iconCentre = parts[0]->mapTo(tips()->view(), parts[0]->rect().center());
        const QColor centre = grabbed.pixelColor(iconCentre * ratio);
        // The icon centre must be within 30 of the colour that browser was created with.
        EXPECT_TRUE(screengrab::near(centre, row == 0 ? QColor(30, 90, 220) : QColor(230, 110, 20), 30))
            << centre.name().toStdString();
        const QRect name(parts[1]->mapTo(tips()->view(), QPoint()), parts[1]->size());
        EXPECT_FALSE(screengrab::isOneFlatColour(grabbed.copy(QRect(name.topLeft() * ratio, name.size() * ratio))));
        EXPECT_EQ(parts[1]->accessibleName(), row == 0 ? QStringLiteral("Chromium") : QStringLiteral("Browser"));
    }
    EXPECT_FALSE(tips()->tableView->selectRow(0)) << "rows cannot be chosen";

    // Row 0 is clicked twice: once the first browser ends, the list shrinks and row 0 is the
    // second browser.
    closeButton(0)->click();
    EXPECT_EQ(chrome->asked, 1);
    ASSERT_TRUE(pumpUntil([&] { return rows() == 1; }));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->hasEnded());
    closeButton(0)->click();
    EXPECT_EQ(firefox->asked, 1);
    // The QPointer becomes null if the sheet is deleted, so either a deleted or an ended sheet
    // counts as done.
    ASSERT_TRUE(pumpUntil([&] { return !sheet || sheet->hasEnded(); }));
    ASSERT_TRUE(waitForEvents(2));
    {
        const auto sent = events();
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2),
                  (std::vector<std::string>{"Privacy:BeforeScan|CloseBrowsers", "Privacy:Start|"}));
    }
    ASSERT_TRUE(scanFinished());
}

// Real processes under the browsers' executable names: the quit signal ends one, another ignores it.
TEST_F(PrivacyHomeTest, RealBrowsersAreAskedToQuitAndWaitedFor) {
    // Clears DISPLAY for this test's scope only.
    testsupport::ScopedEnv noDisplay("DISPLAY", "");
    const fs::path chromium = temp_.path() / "lib/chromium/chromium";
    const fs::path firefoxEsr = temp_.path() / "lib/firefox-esr/firefox-esr";
    testsupport::FakeBrowser::install(KELVRA_FAKE_BROWSER, chromium);
    testsupport::FakeBrowser::install(KELVRA_FAKE_BROWSER, firefoxEsr);
    // Each entry maps an executable path to the bundle identifier and desktop file name that the
    // /proc scan reports for it.
    const std::vector<kit::RunningApplication::KnownProgram> table{
        {chromium.string(), "com.google.Chrome", "chromium.desktop"},
        {firefoxEsr.string(), "org.mozilla.firefox", "firefox-esr.desktop"}};
    kit::Workspace::shared().setRunningApplicationsProvider(
        [table] { return kit::RunningApplication::scan(table, "/proc", ::getuid(), ""); });
    // Each fake browser is given a ready file and the helper waits up to 5 s for it, so the
    // process is running before the sheet scans /proc.
    auto started = [&](const fs::path& path, std::vector<std::string> args, const char* name) {
        const fs::path ready = temp_.path() / name;
        args.insert(args.end(), {"--ready", ready.string()});
        auto browser = std::make_unique<testsupport::FakeBrowser>(path, args);
        EXPECT_TRUE(testsupport::waitForFile(ready, 5s));
        return browser;
    };
    auto first = started(chromium, {}, "first");
    auto stubborn = started(firefoxEsr, {"--ignore-term"}, "stubborn");

    ASSERT_TRUE(showContainer());
    home()->scanButton->click();
    QPointer<PrivacySheetWindow> sheet = home()->sheetWindow();
    ASSERT_TRUE(sheet);
    tips()->recheckInterval = 20ms;
    // A quit request is waited on for only 400 ms before the browser counts as still running.
    tips()->quitLimit = 400ms;
    ASSERT_TRUE(pumpUntil([&] { return rows() == 2; }));
    // Row order follows the scan, so the first process started is row 0.
    EXPECT_EQ(tips()->browsers[0]->processIdentifier, first->pid());

    closeButton(0)->click();
    ASSERT_TRUE(pumpUntil([&] { return rows() == 1; }));
    EXPECT_TRUE(first->waitEnd(1s));
    EXPECT_EQ(tips()->browsers[0]->processIdentifier, stubborn->pid());

    // One that ignores the request stays listed after the wait, with one started meanwhile.
    closeButton(0)->click();
    // Started during the quit wait, so after the stubborn browser stays, the list grows back to
    // two rows.
    auto latecomer = started(chromium, {}, "latecomer");
    ASSERT_TRUE(pumpUntil([&] { return rows() == 2; }));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->hasEnded());
    EXPECT_FALSE(stubborn->waitEnd(0ms));
    // The log is expected under the fixture home in the bundle's Logs folder, named after the
    // bundle identifier.
    const fs::path log = home_ / ".local/share" / KELVRA_BUNDLE_ID / "Logs" / (std::string(KELVRA_BUNDLE_ID) + ".log");
    EXPECT_TRUE(pumpUntil([&] { return privacytest::fileBytes(log).find("Fail to quit") != std::string::npos; }))
        << "the browser that stayed is named in the log";

    // Close all ends the sheet once, whatever survives.
    tips()->quitAllButton->click();
    // The second click must not end the sheet again; the counts below require each event exactly
    // once.
    tips()->quitAllButton->click();
    ASSERT_TRUE(pumpUntil([&] { return !sheet || sheet->hasEnded(); }));
    EXPECT_TRUE(latecomer->waitEnd(1s));
    EXPECT_FALSE(stubborn->waitEnd(0ms));
    ASSERT_TRUE(scanFinished());
    // Gives any late events 100 ms to arrive before counting them.
    pump(100);
    const auto rowsSent = events();
    EXPECT_EQ(std::count(rowsSent.begin(), rowsSent.end(), "Privacy:BeforeScan|CloseBrowsers"), 1);
    EXPECT_EQ(std::count(rowsSent.begin(), rowsSent.end(), "Privacy:Start|"), 1);
}

TEST_F(PrivacyHomeTest, WithoutAccessTheAccessGuideComesFirstAndItsCloseStartsTheScan) {
    // Restores the permission service's home path when the test leaves, even after a failed
    // assertion.
    struct ProbeGuard {
        std::string saved = PermissionService::default_().userHomeFolderPath;
        ~ProbeGuard() { PermissionService::default_().userHomeFolderPath = saved; }
    } probeGuard;
    PermissionService::default_().userHomeFolderPath = temp_.path().string();  // a folder cannot be read
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    // Installs a recording URL opener for this test's scope, so opened pages are counted and not
    // shown.
    kit::ScopedService<kit::UrlOpener> installedOpener(opener);
    fs::create_directories(home_ / "Downloads");
    privacytest::makeChromeProfile(home_ / ".config/chromium/Default", home_ / "Downloads");
    ASSERT_TRUE(showContainer());

    home()->scanButton->click();
    // The guide is reached through the controller's static pointer, set once Scan finds the folder
    // unreadable.
    ASSERT_TRUE(FDAWindowController::controller);
    QWidget* guide = FDAWindowController::controller->window();
    ASSERT_TRUE(pumpUntil([&] { return guide->isVisible(); }));
    EXPECT_EQ(opener->opened.size(), 1u) << "the help page opens beside the guide";
    EXPECT_FALSE(QVPrivacyScanService::shared().isRunning()) << "the scan waits for the guide";
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 0);

    guide->close();  // the user's close runs the scan step once
    EXPECT_TRUE(scanFinished());
}

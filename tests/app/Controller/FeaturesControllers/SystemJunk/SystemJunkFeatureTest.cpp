/*
 * Drives the system junk screens end to end over temporary folders. The fixture builds the scan
 * container from its storyboard and points HOME, the XDG folders, the root prefix and the settings
 * file at temporary paths. It routes privileged removals to a helper lambda. Tests click the home
 * screen's scan button and wait for the container to slide to the results (index 1) and done
 * (index 2) screens. They tick and untick rows, then check sizes, removed files, screenshots and
 * the usage rows the loopback server received. The scan and clean services are shared, so tests
 * set their state directly and restore any hook they replace.
 */
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "LookForTests.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoingViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoneViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanStoryboard.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanViewController.h"
#include "Controller/OtherControllers/FDAWindowController.h"

#include "../../../../engine/clean/CleanFixture.h"
#include "../../../ScreenFixture.h"
#include "../../../Util/LoopbackServer.h"
#include "AppDelegate/AppDelegate.h"
#include "Data&DD/CategoryInfoDD.h"
#include "Data&DD/DetailInfoDD.h"
#include "Service/CleanService/SystemJunkCleanService.h"
#include "Service/PermissionService.h"
#include "Service/ScanService/SystemJunkScanService.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/Util.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "View/CustomProcessBar.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "View/SearchTextField.h"
#include "View/StartButton.h"
#include "engine/clean/PrivilegeHelper.h"
#include "kit/AlertPresenter.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/MainQueuePump.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "kit/UrlOpener.h"
#include "platform/dispatch/Dispatch.h"

#include <nlohmann/json.hpp>

#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Screenshots from these tests are stored under this area name.
constexpr const char* kArea = "app_tests/system-junk";

// The bytes of the regular files at and below `path`, by lstat.
std::int64_t lstatSum(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    // A path that is missing, or whose status cannot be read, counts as 0 bytes.
    if (error || !fs::exists(status)) return 0;
    // symlink_status does not follow links, so a symlink is neither a regular file nor a directory
    // and adds nothing.
    if (fs::is_regular_file(status)) return static_cast<std::int64_t>(fs::file_size(path));
    std::int64_t total = 0;
    if (fs::is_directory(status)) {
        // directory_iterator also lists dot files, so hidden files count. For example, app1
        // holding cache.bin (1000) and .inner (10) sums to 1010.
        for (const auto& entry : fs::directory_iterator(path)) total += lstatSum(entry.path());
    }
    return total;
}

// The system junk container of the shipped catalogue over a home made in a temporary folder, with
// usage rows going to a loopback server and short delays. The helper is a stand-in object that
// removes what it gets inside the home, refuses paths outside it and fails `failPath`.
class SystemJunkFeatureTest : public ScreenFixture {
public:
    void SetUp() override {
        ScreenFixture::SetUp();
        kit::MainQueuePump::install();
        // The environment members point at these folders, so they must exist before any screen
        // scans them.
        for (const char* folder : {"home", "home/cache", "home/data", "home/config", "root"}) {
            fs::create_directories(temp.path() / folder);
        }
        // parse_link points at the loopback server, so the app's usage rows arrive there for
        // rowsByEvent.
        settings.write(
            "settings.plist",
            "<plist version=\"1.0\"><dict><key>parse_link</key><string>" + server.base() +
                "/parse</string><key>parse_application_id</key><string>test</string></dict></plist>");
        AppDelegate::sessionService = std::make_shared<app::SessionService>("MACHINE", "KcrEvent");
        // The probe path is saved for TearDown and pointed inside the temporary home. Two tests
        // later aim it at the temporary folder itself.
        savedProbe = PermissionService::default_().userHomeFolderPath;
        PermissionService::default_().userHomeFolderPath = (home() / "Library/Safari/History.db").string();
        // Every privileged request goes to `helper` with no error string.
        kelvra::PrivilegeHelper::shard().setProxyOverride([this] {
            return std::pair<kelvra::HelperProxy, std::optional<std::string>>{helper, std::nullopt};
        });

        registerSystemScanStoryboard();
        container.reset(qobject_cast<FeaturesTabViewController*>(
            kit::Builder::shared().instantiateController(QStringLiteral("Vantor Scan"))));
        ASSERT_TRUE(container);
        container->setTransitionDuration(10);
        container->view()->resize(780, 600);
        container->view()->show();
        pump();
        // The child order is home, results, done, matching the indexes that waitForIndex waits on.
        homeScreen = qobject_cast<SystemScanViewController*>(container->childViewControllers()[0]);
        doing = qobject_cast<SystemScanDoingViewController*>(container->childViewControllers()[1]);
        done = qobject_cast<SystemScanDoneViewController*>(container->childViewControllers()[2]);
        ASSERT_TRUE(homeScreen && doing && done);
        // Both delays are zeroed so that the slides to the next screen do not wait.
        homeScreen->scanDoneDelay = std::chrono::milliseconds(0);
        done->cleanStartDelay = std::chrono::milliseconds(0);
    }
    // The screens are destroyed before the helper override, the probe path and the session they
    // use are reset.
    void TearDown() override {
        container.reset();
        kelvra::PrivilegeHelper::shard().resetForTesting();
        PermissionService::default_().userHomeFolderPath = savedProbe;
        AppDelegate::sessionService.reset();
        kit::MainQueuePump::uninstall();
        ScreenFixture::TearDown();
    }

    fs::path home() const { return temp.path() / "home"; }
    fs::path write(const fs::path& path, std::size_t size) {
        fs::create_directories(path.parent_path());
        // This writes `size` copies of 'j'; a size of 0 makes an empty file. The temporary stream
        // closes at the end of the statement.
        std::ofstream(path) << std::string(size, 'j');
        return path;
    }
    bool waitForIndex(int index) {
        // The index alone is not enough: the slide must also have finished. The wait lasts up to
        // 30 seconds.
        return pumpUntil(
            [&] { return container->selectedTabViewItemIndex() == index && !container->isTransitioning(); },
            30000);
    }
    void waitForTicks() {
        // Tick changes are written in the background, so checks of roll-up states wait until none
        // are pending.
        ASSERT_TRUE(pumpUntil([&] { return doing->pendingCheckWrites() == 0; }));
    }
    int rowOf(const std::string& title) const {
        // This returns -1 when no listed category has the title. Categories of size 0 are not
        // listed.
        const auto& rows = doing->categoryInfoDD->data;
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            if (rows[row]->categoryInformation->title == title) return row;
        }
        return -1;
    }
    CategoryInfoCellView* categoryCell(int row) const {
        return qobject_cast<CategoryInfoCellView*>(doing->leftTableView->view(0, row, true));
    }
    DetailInfoCellView* entryCell(const std::string& title) const {
        // This returns nullptr when the entry is filtered out or belongs to another category.
        for (int row = 0; row < doing->rightOutlineView->numberOfRows(); ++row) {
            auto* cell = qobject_cast<DetailInfoCellView*>(doing->rightOutlineView->view(0, row, true));
            if (cell && cell->info && cell->info->title == title) return cell;
        }
        return nullptr;
    }
    std::map<std::string, std::vector<json>> rowsByEvent() {
        std::map<std::string, std::vector<json>> rows;
        for (const auto& request : server.requests()) {
            // Bodies that are not JSON parse to a discarded value and are skipped.
            const json row = json::parse(request.body, nullptr, false);
            if (row.is_object() && row.contains("event"))
                rows[row["event"].get<std::string>()].push_back(row);
        }
        return rows;
    }
    QImage grab(QWidget* widget, const std::string& name) {
        return screengrab::grab(*widget, QString::fromLatin1(kArea), QString::fromStdString(name));
    }
    // The Back button draws its arrow left of its title in the look's text colour (dark on the light
    // look, light on the dark one), where an arrow-less button leaves an empty gap.
    static bool backArrowDrawn(const QImage& shot, QWidget* shotOf, kit::Button* back, bool dark) {
        // The image rectangle is in button coordinates and is mapped into the coordinates of the
        // grabbed widget.
        const QRect arrow = back->imageRect();
        if (arrow.isEmpty()) return false;
        const QImage part = shot.copy(QRect(back->mapTo(shotOf, arrow.topLeft()), arrow.size()));
        // The dark look needs a bright arrow, so this tracks the lightest grey from 0. The light
        // look tracks the darkest from 255. For example, one pixel of grey 80 on the light look
        // gives 80 < 100, which counts as drawn.
        int extreme = dark ? 0 : 255;
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                const int grey = qGray(part.pixel(x, y));
                extreme = dark ? std::max(extreme, grey) : std::min(extreme, grey);
            }
        }
        return dark ? extreme > 160 : extreme < 100;
    }

    // temp precedes the environment members because their initialisers read its path.
    testsupport::TempDir temp;
    testsupport::TempDir settings;
    LoopbackServer server;
    testsupport::ScopedEnv homeEnv{"HOME", (temp.path() / "home").string()};
    testsupport::ScopedEnv cacheEnv{"XDG_CACHE_HOME", (temp.path() / "home/cache").string()};
    testsupport::ScopedEnv dataEnv{"XDG_DATA_HOME", (temp.path() / "home/data").string()};
    testsupport::ScopedEnv configEnv{"XDG_CONFIG_HOME", (temp.path() / "home/config").string()};
    testsupport::ScopedEnv rootEnv{"KELVRA_ROOT", (temp.path() / "root").string()};
    testsupport::ScopedEnv settingsEnv{"KELVRA_SETTINGS", (settings.path() / "settings.plist").string()};
    std::string savedProbe;
    // Empty unless a test sets it, so the helper removes every path it gets inside the temporary
    // folder.
    std::string failPath;
    // Every path handed to the helper, in the order received.
    std::vector<std::string> helperPaths;
    std::shared_ptr<cleantest::FakeHelper> helper = std::make_shared<cleantest::FakeHelper>(
        [this](const platform::ipc::Dictionary& dict, platform::ipc::HandleEventReply& reply,
               platform::ipc::RequestFailed&) {
            json results = json::object();
            bool all = true;
            for (const auto& [path, entry] : dict.items()) {
                helperPaths.push_back(path);
                // The trailing slash keeps a sibling such as "<temp>x/..." and the temporary
                // folder itself from counting as inside.
                const bool inside = path.rfind(temp.path().string() + "/", 0) == 0;
                // A removal counts only if remove_all deleted at least one entry.
                const bool removed = inside && path != failPath && fs::remove_all(path) > 0;
                results[path] = entry;
                // Each result echoes its request entry with status 1 when removed and 3 otherwise.
                // The reply is true with 1 only if every path went.
                results[path]["DeleteStatus"] = removed ? 1 : 3;
                if (!removed) results[path]["DeleteDesc"] = inside ? "Operation not permitted" : "refused";
                all = all && removed;
            }
            reply(all, all ? 1 : 3, results);
        });
    std::unique_ptr<FeaturesTabViewController> container;
    SystemScanViewController* homeScreen = nullptr;
    SystemScanDoingViewController* doing = nullptr;
    SystemScanDoneViewController* done = nullptr;
};

}  // namespace

TEST_F(SystemJunkFeatureTest, StartReviewCleanAndDoneOnARealHome) {
    const fs::path cache = home() / "cache";
    const fs::path trash = home() / "data/Trash";
    const auto app1 = write(cache / "app1/cache.bin", 1000);
    // Counted with app1, so that folder sums to 1010 bytes.
    write(cache / "app1/.inner", 10);  // hidden, counted in its folder
    const auto app2 = write(cache / "app2/data", 2000);
    const auto emptyFile = write(cache / "empty", 0);
    const auto thumbnail = write(home() / ".thumbnails/normal/a.png", 300);
    const auto xorg = write(home() / "data/xorg/Xorg.0.log", 400);
    // This lives under the root prefix, not the home.
    const auto installer = write(temp.path() / "root/var/log/installer/syslog", 700);
    const auto oldFile = write(trash / "files/old.txt", 500);
    const auto oldInfo = write(trash / "info/old.txt.trashinfo", 20);
    // parent_path yields the olddir folder, which is checked as a whole.
    const auto oldDir = write(trash / "files/olddir/x", 600).parent_path();
    const auto oldDirInfo = write(trash / "info/olddir.trashinfo", 20);
    // When running as root, a folder owned by another id is added and also made to fail in the
    // helper.
    const bool asRoot = ::geteuid() == 0;
    fs::path nobodys;
    if (asRoot) {
        nobodys = write(cache / "app3/locked", 800).parent_path();
        ASSERT_EQ(::lchown(nobodys.c_str(), 65534, 65534), 0);
        failPath = nobodys.string();
    }
    // A session is needed for usage rows to be sent.
    AppDelegate::sessionService->createSession();

    // Theme 0 pairs with the Light screenshot names, and theme 1 with the Dark ones.
    storeTheme(0);
    pump();
    const QImage homeImage = grab(container->view(), "SystemScanViewController-Light-home");

    homeScreen->smartScanButton->click();
    // The streamed values explain a timeout: service running, processing flag, current index and
    // node count.
    ASSERT_TRUE(waitForIndex(1)) << "the scan slides on to the results; scanning "
                                 << SystemJunkScanService::shared().isRunning() << ", processing "
                                 << homeScreen->isProcessing << ", index "
                                 << container->selectedTabViewItemIndex() << ", nodes "
                                 << SystemJunkScanService::shared().categoryInformationModels.size();
    EXPECT_EQ(homeScreen->smartScanButton->title(), QStringLiteral("Vantor Scan"));
    EXPECT_TRUE(homeScreen->smartScanButton->isEnabled());

    // Every listed category shows the lstat sum of its folders.
    const std::map<std::string, std::int64_t> expected{
        {"User Cache Files", lstatSum(cache)},
        {"Thumbnails", lstatSum(home() / ".thumbnails")},
        {"User Log Files", lstatSum(home() / "data/xorg")},
        {"System Log Files", lstatSum(temp.path() / "root/var/log/installer")},
        {"Trash", lstatSum(trash / "files")},
    };
    std::map<std::string, std::int64_t> listed;
    for (const auto& node : doing->categoryInfoDD->data) {
        listed[node->categoryInformation->title] = node->categoryInformation->size;
    }
    EXPECT_EQ(listed, expected);
    std::int64_t total = 0;
    for (const auto& [title, size] : expected) total += size;
    // Without root the total is 3010+300+400+700+1100 = 5510.
    EXPECT_EQ(SystemJunkScanService::shared().scanedTotalAmount, total);

    pump();
    const QImage resultsLight = grab(container->view(), "SystemScanDoingViewController-Light-results");
    storeTheme(1);
    // The look and theme both change and the view is updated before the dark grab.
    useLook(true);
    doing->updateView();
    pump();
    const QImage resultsDark = grab(container->view(), "SystemScanDoingViewController-Dark-results");
    EXPECT_TRUE(backArrowDrawn(resultsLight, container->view(), doing->backBtn, false));
    EXPECT_TRUE(backArrowDrawn(resultsDark, container->view(), doing->backBtn, true));
    storeTheme(0);
    useLook(false);
    doing->updateView();
    pump();

    // Untick a category, then an entry of another.
    const int thumbnails = rowOf("Thumbnails");
    ASSERT_GE(thumbnails, 0);
    // The whole Thumbnails category is unticked, so state 0, and the left button offers Select All
    // again.
    doing->categoryCheckAction(categoryCell(thumbnails)->checkButton);
    waitForTicks();
    EXPECT_EQ(doing->categoryInfoDD->data[thumbnails]->categoryInformation->state, 0);
    EXPECT_EQ(doing->leftSelectAllBtn->title(), LocalizationInfo::valueOf(QStringLiteral("Select All")));

    const int caches = rowOf("User Cache Files");
    // The category is selected first so that its entries fill the outline; unticking app2 leaves
    // it mixed (-1).
    doing->categorySelectAction(caches);
    pump();
    ASSERT_TRUE(entryCell("app2"));
    doing->detailCheckAction(entryCell("app2")->checkBtn);
    waitForTicks();
    EXPECT_EQ(doing->categoryInfoDD->data[caches]->categoryInformation->state, -1)
        << "the entry rolls up to mixed";

    // Untick the trash, then tick all of a filtered list: only what the filter shows goes.
    const int trashRow = rowOf("Trash");
    // Trash is unticked whole, then filtered to "olddir". Select all on the right ticks only the
    // one shown entry, so Trash becomes mixed.
    doing->categoryCheckAction(categoryCell(trashRow)->checkButton);
    waitForTicks();
    doing->categorySelectAction(trashRow);
    doing->searchInputTextField->setStringValue(QStringLiteral("olddir"));
    // setStringValue only sets the field's text; this call is what applies the filter.
    doing->searchTextDidChange(QStringLiteral("olddir"));
    EXPECT_EQ(doing->detailInfoDD->filteredData.size(), 1u);
    doing->rightSelectAllBtn->click();
    EXPECT_EQ(doing->categoryInfoDD->data[rowOf("Trash")]->categoryInformation->state, -1);
    // The filter is cleared before cleaning, with the ticks left as set.
    doing->searchTextDidChange(QString());

    doing->cleanBtn->click();
    doing->cleanBtn->click();  // a second press while the first is under way does nothing
    ASSERT_TRUE(waitForIndex(2));
    ASSERT_TRUE(pumpUntil([&] { return done->detailView->isVisible(); }, 30000)) << "the clean ends";

    // This totals 2710: app1's folder 1010, the Xorg log 400, the installer log 700 and olddir
    // 600. Thumbnails, app2 and old.txt were unticked.
    std::int64_t removed = 1010 + 400 + 700 + 600;  // app1, the Xorg log, the installer log, olddir
    EXPECT_EQ(SystemJunkCleanService::shared().cleanedFileSize, removed);
    EXPECT_EQ(done->cleanedLabel->stringValue(),
              QString::fromStdString(Util::convertToString(removed, 2)) + QStringLiteral(" Cleaned."));
    pump();
    const QImage doneImage = grab(container->view(), "SystemScanDoneViewController-Light-done");
    EXPECT_TRUE(backArrowDrawn(doneImage, container->view(), done->backButton, false));

    // olddir's trashinfo file goes with it, while old.txt and its info stay.
    for (const auto& gone : {app1.parent_path(), xorg, installer, oldDir, oldDirInfo}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
    }
    for (const auto& kept : {app2, emptyFile, thumbnail, oldFile, oldInfo}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
    // As root, only the failed folder reached the helper; the other paths never did.
    if (asRoot) {
        EXPECT_TRUE(fs::exists(nobodys)) << "the helper failed it";
        EXPECT_EQ(helperPaths, std::vector<std::string>{nobodys.string()})
            << "only what the user may not remove";
    }

    // Six rows must arrive first, then CleanSuccess is awaited for up to 5 seconds.
    ASSERT_TRUE(server.waitForRequests(6));
    pumpUntil([&] { return rowsByEvent().count("VantorScan:CleanSuccess") > 0; }, 5000);
    auto rows = rowsByEvent();
    ASSERT_EQ(rows["VantorScan:Start"].size(), 1u);
    EXPECT_EQ(rows["VantorScan:Start"][0]["eventInfo"], "Main");
    ASSERT_EQ(rows["VantorScan:ScanDone"].size(), 1u);
    // ScanDone carries the scanned total as a decimal string.
    EXPECT_EQ(rows["VantorScan:ScanDone"][0]["eventInfo"], std::to_string(total));
    EXPECT_EQ(rows["VantorScan:ClickClean"].size(), 1u);
    ASSERT_EQ(rows["VantorScan:Clean"].size(), 1u);
    // Clean's eventInfo is itself a JSON string whose "cate" array is compared as a set.
    // Thumbnails is missing because it was unticked; mixed Trash is present.
    const json cate = json::parse(rows["VantorScan:Clean"][0]["eventInfo"].get<std::string>())["cate"];
    EXPECT_EQ(std::set<std::string>(cate.begin(), cate.end()),
              (std::set<std::string>{"User Cache Files", "User Log Files", "System Log Files", "Trash"}));
    ASSERT_EQ(rows["VantorScan:CleanSuccess"].size(), 1u);
    if (asRoot) {
        // The folder that failed is reported with the home prefix written as "~".
        EXPECT_EQ(rows["VantorScan:CleanSuccess"][0]["eventInfo"], R"({"errorFiles":["~/cache/app3"]})");
    }

    for (const auto& [image, name] : {std::pair{homeImage, "home"},
                                      {resultsLight, "results light"},
                                      {resultsDark, "results dark"},
                                      {doneImage, "done"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(image.size(), QSize(780, 600));
        EXPECT_FALSE(screengrab::isOneFlatColour(image));
    }
    // The dark results must be darker on average than the light ones.
    EXPECT_LT(screengrab::meanLightness(resultsDark), screengrab::meanLightness(resultsLight));
}

TEST_F(SystemJunkFeatureTest, WithoutAccessTheGuideComesFirstAndOneScanStartsWhenItCloses) {
    // The probe now points at a folder, which the test treats as unreadable, so the access guide
    // path runs.
    PermissionService::default_().userHomeFolderPath = temp.path().string();  // a folder cannot be read
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> installedOpener(opener);
    std::vector<std::function<void()>> guides;
    // Instead of opening a window, the guide records its close callback.
    homeScreen->showAccessGuide = [&](std::function<void()> closed) { guides.push_back(std::move(closed)); };
    SystemJunkScanService& driver = SystemJunkScanService::shared();
    // The first module is held until Cancel, so the scan cannot finish before it is stopped.
    RootScanService::ScanCallbacks held;
    std::atomic<int> entered = 0;
    driver.moduleEntry = [&](const kelvra::FeatureInformationPtr&, RootScanService::ScanCallbacks callbacks,
                             const std::shared_ptr<threadloom::SerialGCDService>&) {
        held = std::move(callbacks);
        ++entered;
    };
    // The hook is cleared on scope exit, even when an ASSERT returns early.
    struct Restore {
        SystemJunkScanService& driver;
        ~Restore() { driver.moduleEntry = nullptr; }
    } restore{driver};

    homeScreen->smartScanButton->click();
    // Each press opens the page and shows the guide again, so there are two callbacks and two
    // URLs.
    homeScreen->smartScanButton->click();  // the page again, the guide forward again, still no scan
    ASSERT_EQ(guides.size(), 2u);
    ASSERT_EQ(opener->opened.size(), 2u);
    EXPECT_EQ(opener->opened[0].toString(), QStringLiteral("https://www.kelvra.com/help/full-disk-access"));
    EXPECT_FALSE(driver.isRunning());

    // Both guides close, yet only one scan starts.
    guides[0]();  // the guide closes: one scan, with the two modules that need no access
    guides[1]();
    EXPECT_TRUE(driver.isRunning());
    EXPECT_EQ(driver.scanModules.size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return homeScreen->isProcessing; }));
    EXPECT_EQ(homeScreen->smartScanButton->title(), LocalizationInfo::valueOf(QStringLiteral("Cancel")));
    EXPECT_FALSE(homeScreen->processView->isHidden());

    ASSERT_TRUE(pumpUntil([&] { return entered == 1; }));

    // Cancel disables the button until the engine reports the stopped module.
    homeScreen->smartScanButton->click();  // "Cancel" stops
    EXPECT_FALSE(homeScreen->smartScanButton->isEnabled());
    // The completion is delivered from another thread and joined before pumping, as the engine
    // would deliver it.
    std::thread([&] { held.done({}); }).join();  // the engine's completion for the stopped module
    ASSERT_TRUE(pumpUntil([&] { return !homeScreen->isProcessing; }, 30000));
    pump();
    EXPECT_EQ(container->selectedTabViewItemIndex(), 0) << "a stopped scan stays home";
    EXPECT_EQ(homeScreen->smartScanButton->title(), LocalizationInfo::valueOf(QStringLiteral("Vantor Scan")));
    EXPECT_TRUE(homeScreen->smartScanButton->isEnabled());
    EXPECT_TRUE(homeScreen->processView->isHidden());
    EXPECT_EQ(homeScreen->processBar->percentage(), 0);
    // The stopped scan leaves no category models behind.
    EXPECT_TRUE(driver.categoryInformationModels.empty());

    // A routed start while the results show is ignored: that scan could not slide on.
    container->setSelectedTabViewItemIndex(1);
    // With the results screen showing, a start that is not from the button is refused.
    homeScreen->startScan(false);
    EXPECT_FALSE(driver.isRunning());
}

TEST_F(SystemJunkFeatureTest, TheShippedGuideIsTheAccessWindowAndItsUserCloseStartsTheScan) {
    PermissionService::default_().userHomeFolderPath = temp.path().string();  // a folder cannot be read
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> installedOpener(opener);
    SystemJunkScanService& driver = SystemJunkScanService::shared();

    homeScreen->smartScanButton->click();
    // The shipped guide sets this shared controller when the button asks for access.
    ASSERT_TRUE(FDAWindowController::controller);
    QWidget* guide = FDAWindowController::controller->window();
    ASSERT_TRUE(pumpUntil([&] { return guide->isVisible(); }));
    EXPECT_FALSE(driver.isRunning()) << "the scan waits for the guide";

    // No Start row is sent while the guide is open.
    EXPECT_TRUE(rowsByEvent()["VantorScan:Start"].empty());

    guide->close();  // the user's close: one scan, started from the Home screen
    ASSERT_TRUE(pumpUntil([&] { return !rowsByEvent()["VantorScan:Start"].empty(); }));
    // The real modules run to completion here.
    ASSERT_TRUE(pumpUntil([&] { return !driver.isRunning() && !homeScreen->isProcessing; }, 30000));
    const auto starts = rowsByEvent()["VantorScan:Start"];
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["eventInfo"], "Main");
}

TEST_F(SystemJunkFeatureTest, ResultsTickSearchAndRefuseACleanOfNothing) {
    const auto entry = [&](const std::string& name, std::int64_t size) {
        return cleantest::record((home() / name).string(), 1, size);
    };
    // The categories are built by hand, so no scan runs for this test.
    auto logs = cleantest::category(1, {entry("a.log", 100), entry("b.log", 200)});
    logs->title = "User Log Files";
    logs->size = 300;
    auto caches = cleantest::category(1, {entry("c.bin", 50)});
    caches->title = "User Cache Files";
    caches->size = 50;
    auto empty = cleantest::category(1, {});
    empty->title = "Thumbnails";
    empty->size = 0;
    // Each entry is linked to its category so that ticks on entries roll up to it.
    for (const auto& category : {logs, caches, empty}) {
        for (const auto& file : category->childrens) file->parentCategoryInfo = category;
    }
    auto& driver = SystemJunkScanService::shared();
    driver.categoryInformationModels = {std::make_shared<QVCategoryModel>(logs),
                                        std::make_shared<QVCategoryModel>(caches),
                                        std::make_shared<QVCategoryModel>(empty)};
    container->setSelectedTabViewItemIndex(1);
    pump();
    // reviewReload lists the injected models; the empty Thumbnails category is dropped.
    doing->reviewReload();
    pump();
    ASSERT_EQ(doing->categoryInfoDD->data.size(), 2u) << "an empty category is not listed";
    // Every listed category starts ticked, so the button offers Deselect All.
    EXPECT_EQ(doing->leftSelectAllBtn->title(), LocalizationInfo::valueOf(QStringLiteral("Deselect All")));

    // Unticking every entry one by one rolls the category up to unticked.
    doing->categorySelectAction(rowOf("User Log Files"));
    for (const char* name : {"a.log", "b.log"}) {
        ASSERT_TRUE(entryCell(name)) << name;
        doing->detailCheckAction(entryCell(name)->checkBtn);
        waitForTicks();
    }
    EXPECT_EQ(logs->state, 0);
    EXPECT_EQ(doing->leftSelectAllBtn->title(), LocalizationInfo::valueOf(QStringLiteral("Select All")));

    // A word that matches nothing hides the outline and its sort; clearing it shows the same ticks.
    doing->searchTextDidChange(QStringLiteral("zzz"));
    EXPECT_TRUE(doing->rightOutlineView->isHidden());
    EXPECT_FALSE(doing->rightPopupBtn->isEnabled());
    pump();
    const QImage searched = grab(container->view(), "SystemScanDoingViewController-Light-search-empty");
    EXPECT_FALSE(screengrab::isOneFlatColour(searched));
    doing->searchTextDidChange(QString());
    EXPECT_FALSE(doing->rightOutlineView->isHidden());
    EXPECT_TRUE(doing->rightPopupBtn->isEnabled());
    // A sum of 0 shows both entries still unticked after the filter is cleared.
    EXPECT_EQ(logs->childrens[0]->state + logs->childrens[1]->state, 0);

    // Select All, then Deselect All, then Clean with nothing ticked stays here.
    doing->leftSelectAllBtn->click();
    ASSERT_TRUE(pumpUntil([&] { return doing->pendingCheckWrites() == 0 && logs->state == 1; }));
    EXPECT_EQ(caches->state, 1);
    EXPECT_EQ(doing->leftSelectAllBtn->title(), LocalizationInfo::valueOf(QStringLiteral("Deselect All")));
    doing->leftSelectAllBtn->click();
    ASSERT_TRUE(pumpUntil([&] { return doing->pendingCheckWrites() == 0 && logs->state == 0; }));
    EXPECT_EQ(caches->state, 0);
    // With nothing ticked, Clean leaves the screen at index 1 and starts no clean.
    doing->cleanBtn->click();
    pump();
    EXPECT_EQ(container->selectedTabViewItemIndex(), 1);
    EXPECT_FALSE(doing->isCleaning);
    EXPECT_TRUE(SystemJunkCleanService::shared().cleaningCategory.empty());
    EXPECT_FALSE(SystemJunkCleanService::shared().isCleaning());
}

// Long entry lists are filtered and sorted on the list queue: the outline keeps the last list until the
// new one is ready, only the latest request is shown, and a select-all of the rows about to be replaced
// is refused (it would tick the category left behind).
TEST_F(SystemJunkFeatureTest, LongListsArePreparedAsideAndOnlyTheLatestIsShown) {
    const auto entry = [&](const std::string& name, std::int64_t size) {
        return cleantest::record((home() / name).string(), 0, size);
    };
    auto logs = cleantest::category(0, {entry("a.log", 100), entry("b.log", 200), entry("c.log", 300)});
    logs->title = "User Log Files";
    logs->size = 600;
    auto caches = cleantest::category(0, {entry("d.bin", 50), entry("e.bin", 70)});
    caches->title = "User Cache Files";
    caches->size = 120;
    for (const auto& category : {logs, caches}) {
        for (const auto& file : category->childrens) file->parentCategoryInfo = category;
    }
    SystemJunkScanService::shared().categoryInformationModels = {std::make_shared<QVCategoryModel>(logs),
                                                                 std::make_shared<QVCategoryModel>(caches)};
    container->setSelectedTabViewItemIndex(1);
    pump();
    // Set to 1 so that these lists of three and two entries go through the list queue.
    doing->listPreparedAsideFrom = 1;
    const auto listed = [&] {
        std::vector<std::string> titles;
        for (int row = 0; row < doing->rightOutlineView->numberOfRows(); ++row) {
            // recordOf maps an outline item back to its entry record.
            titles.push_back(DetailInfoDD::recordOf(doing->rightOutlineView->itemAtRow(row))->title);
        }
        return titles;
    };
    // loaded waits until no list is being prepared.
    const auto loaded = [&] { return pumpUntil([&] { return !doing->isListLoading(); }); };

    doing->reviewReload();
    ASSERT_TRUE(loaded());
    doing->categorySelectAction(rowOf("User Log Files"));
    ASSERT_TRUE(loaded());
    // The order is 300, 200 and then 100 bytes.
    EXPECT_EQ(listed(), (std::vector<std::string>{"c.log", "b.log", "a.log"})) << "size, descending";

    // Two choices in a row: the outline keeps the first list meanwhile and ends with the second.
    doing->categorySelectAction(rowOf("User Cache Files"));
    EXPECT_TRUE(doing->isListLoading());
    EXPECT_EQ(listed().size(), 3u) << "the last list stays until the new one is ready";
    doing->categorySelectAction(rowOf("User Log Files"));
    doing->searchTextDidChange(QStringLiteral("B.L"));
    // Four requests in a row; only the last, caches with no word, is shown: e.bin (70) before
    // d.bin (50).
    doing->categorySelectAction(rowOf("User Cache Files"));
    doing->searchTextDidChange(QString());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(listed(), (std::vector<std::string>{"e.bin", "d.bin"}));
    EXPECT_EQ(doing->detailInfoDD->data.size(), 2u);
    // The upper-case word still finds d.bin, so the search ignores case.
    doing->searchTextDidChange(QStringLiteral("D.B"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(listed(), (std::vector<std::string>{"d.bin"})) << "the search runs on the prepared list too";

    // Select all while the next list loads ticks nothing; once loaded it ticks the listed rows only.
    doing->categorySelectAction(rowOf("User Log Files"));
    // The next list is still loading, so the click is refused.
    const int before = doing->rightSelectAllBtn->state();
    doing->rightSelectAllBtn->click();
    EXPECT_EQ(doing->rightSelectAllBtn->state(), before) << "the refused click leaves the button as it was";
    ASSERT_TRUE(loaded());
    // The refused click ticked nothing in caches.
    for (const auto& file : caches->childrens) EXPECT_EQ(file->state, 0) << file->title;
    // The word "D.B" still applies to the log list, and no log entry matches it.
    EXPECT_EQ(listed(), (std::vector<std::string>{})) << "the word still applies: nothing matches";
    // Only a.log matches, so select all ticks it alone and the category ends mixed (-1).
    doing->searchTextDidChange(QStringLiteral("A.L"));
    ASSERT_TRUE(loaded());
    doing->rightSelectAllBtn->click();
    EXPECT_EQ(logs->childrens[0]->state, 1);
    EXPECT_EQ(logs->childrens[1]->state + logs->childrens[2]->state, 0);
    EXPECT_EQ(logs->state, -1) << "a filtered select-all leaves the category mixed";
}

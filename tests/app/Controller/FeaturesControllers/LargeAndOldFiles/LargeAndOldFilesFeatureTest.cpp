/*
 * Drives the Large & Old Files feature end to end. The fixture builds the home, doing and done
 * pages inside their tab container from the storyboard over the built bundle, with HOME, the XDG
 * paths and the app's own paths pointed into a temporary directory, and usage rows posted to a
 * loopback server. Each test either scans sparse files written under that home or hands the scan
 * service a result built with MadeResult. It then acts on the pages through their buttons and
 * handlers while pumping the Qt loop. Shared singletons (the scan result, clean entry, privilege
 * helper and clock) are set in SetUp and put back in TearDown.
 */
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "LookForTests.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoingViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoneViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesHomeViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"

#include "../../../Util/LoopbackServer.h"
#include "AppDelegate/AppDelegate.h"
#include "Data&DD/DetailInfoDD.h"
#include "Data&DD/TypeDD.h"
#include "KelvraVersion.h"
#include "ScreenGrab.h"
#include "Service/CleanService/LargeOldFilesCleanService.h"
#include "Service/ScanService/LargeOldFilesScanService.h"
#include "Service/SessionService.h"
#include "TempDir.h"
#include "Util/UIInfo.h"
#include "Util/Util.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/SearchTextField.h"
#include "View/StartButton.h"
#include "View/TypeDetailCellView.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "View/MyOutlineView.h"
#include "engine/clean/CleanService.h"
#include "engine/clean/PrivilegeHelper.h"
#include "engine/junk/LargeAndOldScanService.h"
#include "kit/AlertPresenter.h"
#include "kit/Backgrounds.h"
#include "kit/Button.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/MainQueuePump.h"
#include "kit/PopUpButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDeadlineTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace fs = std::filesystem;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformationPtr;
using Clock = std::chrono::system_clock;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
// Titles in the order of the category rows; madeResult creates its children in this order, and
// outlineRow maps a title to its row.
const char* kRows[12] = {"Archives", "Pictures", "Movies", "Music", "Other", "1 Year Ago",
                         "1 Month Ago", "1 Week Ago", "Last Week", "Huge", "Average", "Small"};
// Outline rows of the twelve categories with every group open.
const int kOutlineRow[12] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14};

// Returns -1 for a title not in kRows. Rows 0, 6 and 11 hold no category, so the twelve titles map
// to rows 1 to 5, 7 to 10 and 12 to 14.
int outlineRow(const std::string& name) {
    for (int i = 0; i < 12; ++i) {
        if (name == kRows[i]) return kOutlineRow[i];
    }
    return -1;
}

// A result made by hand: "All" with the twelve categories, each file filed by the given names.
struct MadeResult {
    CategoryInformationPtr all;
    std::map<std::string, FileInformationPtr> files;

    // Each file joins All and every child category whose title matches one of the given names, and
    // its size is added to each of them; a name that matches no child is ignored. The second
    // constructor argument is the file's position in All when it is added, and files keeps only
    // the last file made under a title.
    void add(const std::string& title, std::int64_t size, const std::vector<std::string>& categories) {
        auto made = std::make_shared<kelvra::FileInformation>(
            0, static_cast<std::int64_t>(all->childrens.size()), 0, title, "", size, kelvra::Date{},
            platform::foundation::URL::fileURL("/nowhere/" + title), "", true, false, std::any{},
            std::vector<FileInformationPtr>{}, nullptr, 1, 0, nullptr);
        all->childrens.push_back(made);
        all->size += size;
        for (const auto& name : categories) {
            for (const auto& child : *all->childrenCateogry) {
                if (child->title == name) {
                    child->childrens.push_back(made);
                    child->size += size;
                }
            }
        }
        files[title] = made;
    }
};

// A bare category of size 0 with no files, used for All and for each of the twelve children.
CategoryInformationPtr category(const std::string& title) {
    return std::make_shared<kelvra::CategoryInformation>(0, 0, title, "", 0, "", 5,
                                                         std::vector<platform::foundation::URL>{},
                                                         std::vector<FileInformationPtr>{}, nullptr, std::any{}, 0,
                                                         false);
}

// All starts at size 0 with the twelve children in kRows order, all of them empty.
MadeResult madeResult() {
    MadeResult result{category("All"), {}};
    std::vector<CategoryInformationPtr> children;
    for (const char* name : kRows) children.push_back(category(name));
    result.all->childrenCateogry = children;
    return result;
}

// Makes a file of the given size without writing any data, by truncating it to that length. Parent
// directories are created as needed, and both access and modification times are set to the given
// moment in whole seconds. A failed ASSERT returns only from this helper, so the calling test goes
// on with the file absent.
void sparse(const fs::path& path, std::int64_t size, Clock::time_point modified) {
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(modified.time_since_epoch()).count();
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Returns the size lstat reports, which for a symbolic link is the link's own size, or -1 if the
// path cannot be read.
std::int64_t lstatSize(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

// The whole feature in its container over the built bundle, with a fixture home, settings and usage
// rows to a loopback server, no privileged helper, scripted alerts and short delays.
class LargeAndOldFilesFeatureTest : public ::testing::Test {
protected:
    // Copies the bundle's Setting.plist into the temp directory with parse_link pointed at the
    // loopback server, and KELVRA_SETTINGS below names that copy, so usage rows reach server_. The
    // query tool path names a file that does not exist. The clock returns now_, so file ages are
    // measured from a fixed moment, and the privilege helper always answers with a null proxy and
    // a not-installed message.
    void SetUp() override {
        namespace pf = platform::foundation;
        pf::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        kit::Image::setSearchDirectories({QStringLiteral(KELVRA_BUNDLE_DIR "/Contents/Resources")});
        auto settings = pf::PropertyList::readFile(KELVRA_BUNDLE_DIR "/Contents/Resources/Setting.plist");
        ASSERT_TRUE(settings && settings->dictionary());
        auto dict = *settings->dictionary();
        dict["parse_link"] = pf::PropertyList(server_.base() + "/parse");
        ASSERT_TRUE(pf::PropertyList(dict).writeFile((temp_.path() / "Setting.plist").string(),
                                                     pf::PropertyList::Format::Xml));
        fs::create_directories(home());
        kit::MainQueuePump::install();
        useLook(false);
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
        AppDelegate::sessionService = std::make_shared<app::SessionService>("MACHINE-ID", "KcrEvent");
        kelvra::LargeAndOldFileService::setQueryToolPath((temp_.path() / "no-query-tool").string());
        kelvra::LargeAndOldFileService::setClockForTesting([this] { return now_; });
        kelvra::PrivilegeHelper::shard().setProxyOverride([] {
            return std::pair<kelvra::HelperProxy, std::optional<std::string>>{
                nullptr, std::optional<std::string>("The helper is not installed")};
        });
        LargeOldFilesScanService::shared().alllCategoryInformation = nullptr;

        // The container's children must be home, doing and done at indices 0, 1 and 2; the casts
        // and the ASSERT stop the setup if the storyboard gives anything else.
        registerLargeAndOldFilesStoryboard();
        container_.reset(qobject_cast<FeaturesTabViewController*>(
            kit::Builder::shared().instantiateController(QStringLiteral("Large & Old Files"))));
        ASSERT_NE(container_, nullptr);
        container_->setTransitionDuration(20);
        home_ = qobject_cast<LargeAndOldFilesHomeViewController*>(container_->childViewControllers()[0]);
        doing_ = qobject_cast<LargeAndOldFilesDoingViewController*>(container_->childViewControllers()[1]);
        done_ = qobject_cast<LargeAndOldFilesDoneViewController*>(container_->childViewControllers()[2]);
        ASSERT_TRUE(home_ && doing_ && done_);
        // Short delays so scan completion, the first category choice and the clean start all
        // happen within the pumps below.
        home_->scanDoneDelayMs = 10;
        doing_->firstCategoryDelayMs = 10;
        done_->startDelayMs = 10;
        container_->view()->resize(780, 600);
        container_->view()->show();
        pump();
    }
    // Puts back the shared services a test may have replaced. The clean entry in particular may
    // hold a lambda that captures a test's locals by reference, so it must not outlive that test.
    void TearDown() override {
        container_.reset();
        LargeOldFilesScanService::shared().setScanDelegate(nullptr);
        LargeOldFilesScanService::shared().alllCategoryInformation = nullptr;
        LargeOldFilesCleanService::shared().cleanEntry = &kelvra::CleanService::cleanLargeAndOldCategorys;
        kelvra::PrivilegeHelper::shard().resetForTesting();
        kelvra::LargeAndOldFileService::setClockForTesting(nullptr);
        AppDelegate::sessionService.reset();
        useLook(false);
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }

    fs::path home() const { return temp_.path() / "home"; }
    // Processes Qt events for at most 10 ms at a time until done is true or the deadline passes,
    // then checks done once more so that a last-moment success still counts.
    static bool pumpUntil(const std::function<bool()>& done, int milliseconds = 15000) {
        for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done()) return true;
        }
        return done();
    }
    static void pump(int milliseconds = 60) { pumpUntil([] { return false; }, milliseconds); }

    // Usage rows that reached the server, in order, as (event, eventInfo).
    std::vector<std::pair<std::string, std::string>> events() {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& request : server_.requests()) {
            const auto row = nlohmann::json::parse(request.body, nullptr, false);
            if (row.is_object() && row.contains("event") && row["event"].is_string()) {
                rows.emplace_back(row["event"].get<std::string>(), row.value("eventInfo", std::string()));
            }
        }
        return rows;
    }
    std::vector<std::string> eventNames() {
        std::vector<std::string> names;
        for (const auto& [name, info] : events()) names.push_back(name);
        return names;
    }
    // Polls the server's requests for the named event, for up to the 15 s default.
    bool waitForEvent(const std::string& name) {
        return pumpUntil([&] {
            const auto names = eventNames();
            return std::find(names.begin(), names.end(), name) != names.end();
        });
    }

    // Empty until the doing page has its detail source; otherwise the titles in the order the list
    // shows them after filtering.
    std::vector<std::string> listedTitles() {
        std::vector<std::string> titles;
        if (doing_->detailInfoDD) {
            for (const auto& file : doing_->detailInfoDD->filteredData) titles.push_back(file->title);
        }
        return titles;
    }
    // Selects the outline row of a category title and gives the list 20 ms to follow; a title not
    // in kRows passes -1.
    void choose(const std::string& row) {
        doing_->categorySelectAction(outlineRow(row));
        pump(20);
    }
    // Finds the cell by matching each outline row's record title; returns null when no row has
    // that title.
    DetailInfoCellView* fileCell(const std::string& title) {
        for (int row = 0; row < doing_->detailOutlineTable->numberOfRows(); ++row) {
            const auto record = DetailInfoDD::recordOf(doing_->detailOutlineTable->itemAtRow(row));
            if (record && record->title == title) {
                return qobject_cast<DetailInfoCellView*>(doing_->detailOutlineTable->view(0, row, true));
            }
        }
        return nullptr;
    }
    // Sets the field and then calls controlTextDidChange directly, which is where the filter
    // reacts to the new word.
    void search(const QString& word) {
        doing_->searchInput->setStringValue(word);
        doing_->controlTextDidChange(doing_->searchInput);
    }
    // Pumps 120 ms first so that layout and pending redraws settle before the view is grabbed.
    QImage grabScreen(kit::ViewController* screen, const QString& name) {
        pump(120);
        return screengrab::grab(*screen->view(), QStringLiteral("app_tests/large-old"), name);
    }

    // temp_ is declared before every member that uses its path, because members are built in
    // declaration order; being first, it is also destroyed last.
    testsupport::TempDir temp_;
    testsupport::ScopedEnv homeEnv_{"HOME", (temp_.path() / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (temp_.path() / "cache").string()};
    testsupport::ScopedEnv root_{"KELVRA_ROOT", (temp_.path() / "root").string()};
    testsupport::ScopedEnv settings_{"KELVRA_SETTINGS", (temp_.path() / "Setting.plist").string()};
    LoopbackServer server_;
    // The scripted presenter stays installed as the AlertPresenter service for as long as the
    // fixture lives.
    std::shared_ptr<kit::ScriptedAlertPresenter> alerts_ = std::make_shared<kit::ScriptedAlertPresenter>();
    kit::ScopedService<kit::AlertPresenter> installedAlerts_{alerts_};
    // Fixed when the fixture is built; sparse file ages and the scan service's clock both count
    // from it.
    Clock::time_point now_ = Clock::now();
    std::unique_ptr<FeaturesTabViewController> container_;
    LargeAndOldFilesHomeViewController* home_ = nullptr;
    LargeAndOldFilesDoingViewController* doing_ = nullptr;
    LargeAndOldFilesDoneViewController* done_ = nullptr;
};

}  // namespace

TEST_F(LargeAndOldFilesFeatureTest, ScansReviewsCleansExactlyTheTickedFilesAndReviewsWhatIsLeft) {
    // Days back from now_, the same moment the scan's clock returns.
    const auto days = [&](int n) { return now_ - std::chrono::hours(24 * n); };
    struct Fixture {
        const char* path;
        std::int64_t size;
        int age;
        std::vector<std::string> rows;  // empty: the scan must not list it
    };
    // Sizes sit on both sides of each bound: 50 MiB itself is not listed while 50 MiB + 1 is, and
    // 100 MiB - 1 counts as Small while 100 MiB counts as Average. Ages are days before now_: 400
    // and 500 go to 1 Year Ago, 40 to 1 Month Ago, 10 to 1 Week Ago and 1 to Last Week. Files in a
    // hidden directory or with a hidden name are not listed at all.
    const std::vector<Fixture> fixture{
        {"Documents/a.zip", 50 * MiB + 1, 400, {"Archives", "1 Year Ago", "Small"}},
        {"Documents/floor.zip", 50 * MiB, 400, {}},
        {"Pictures/photo.jpg", 100 * MiB, 40, {"Pictures", "1 Month Ago", "Average"}},
        {"Pictures/photo2.jpg", 70 * MiB, 1, {"Pictures", "Last Week", "Small"}},
        {"Movies/film.mp4", 500 * MiB, 10, {"Movies", "1 Week Ago", "Huge"}},
        {"Music/song.mp3", 100 * MiB - 1, 1, {"Music", "Last Week", "Small"}},
        {"Downloads/data.bin", 60 * MiB, 500, {"Other", "1 Year Ago", "Small"}},
        {".hidden/big.zip", 200 * MiB, 1, {}},
        {"Documents/.secret.mp4", 200 * MiB, 1, {}},
    };
    // Each row's expected size is the lstat sum of the files filed under it; Small, for example,
    // gets a.zip, photo2.jpg, song.mp3 and data.bin.
    std::map<std::string, std::int64_t> expectedRowSize;
    for (const auto& f : fixture) {
        sparse(home() / f.path, f.size, days(f.age));
        for (const auto& row : f.rows) expectedRowSize[row] += lstatSize(home() / f.path);
    }
    // A link to the movie must be neither listed nor counted, and it must still be there after the
    // clean.
    fs::create_symlink(home() / "Movies/film.mp4", home() / "Documents/link.mp4");

    container_->setSelectedTabViewItemIndex(0);
    const QImage homeShot = grabScreen(home_, QStringLiteral("LargeAndOldFilesHomeViewController-Light-idle"));
    EXPECT_FALSE(screengrab::isOneFlatColour(homeShot));

    // The scan ends with the container on the doing page and row 1, Archives, chosen.
    home_->scanButton->click();
    ASSERT_TRUE(pumpUntil([&] {
        return container_->selectedTabViewItemIndex() == 1 && doing_->categoryInfoDD &&
               doing_->categoryInfoDD->currentIndex == 1;
    }));
    EXPECT_FALSE(home_->isProcessing);
    const auto result = LargeOldFilesScanService::shared().alllCategoryInformation;
    ASSERT_NE(result, nullptr);
    // Kept so the ScanDone row's eventInfo can be checked at the end.
    const std::int64_t found = result->size;
    EXPECT_EQ(result->childrens.size(), 6u) << "hidden files, links and the 50 MiB file itself are skipped";

    // Every row shows its files' lstat sum; Archives is chosen and listed.
    for (const auto& group : doing_->categoryInfoDD->data) {
        for (const auto& row : group->details) {
            SCOPED_TRACE(row->name);
            EXPECT_EQ(row->size, expectedRowSize[row->name]);
        }
    }
    EXPECT_EQ(listedTitles(), std::vector<std::string>{"a.zip"});

    // A ticked picture shows ticked under its age and size rows.
    choose("Pictures");
    EXPECT_EQ(listedTitles(), (std::vector<std::string>{"photo.jpg", "photo2.jpg"})) << "largest first";
    auto* photoCell = fileCell("photo.jpg");
    ASSERT_TRUE(photoCell && photoCell->checkBtn);
    // The tick is made in the Pictures list; the loop below checks that the same file shows ticked
    // when listed under its age and size rows.
    photoCell->checkBtn->click();
    pump(20);
    for (const char* row : {"1 Month Ago", "Average"}) {
        SCOPED_TRACE(row);
        choose(row);
        auto* cell = fileCell("photo.jpg");
        ASSERT_TRUE(cell && cell->checkBtn);
        // The highlighted row (a row number kept across categories) shows the selected variant.
        EXPECT_TRUE(cell->checkBtn->image().name().startsWith(QStringLiteral("Checked")))
            << cell->checkBtn->image().name().toStdString();
    }
    // data[1] is the age group and details[1] its second row, 1 Month Ago; with its only file
    // ticked, the category state is 1.
    EXPECT_EQ(doing_->categoryInfoDD->data[1]->details[1]->categoryInfo->state.load(), 1) << "1 Month Ago";

    // Select All under a search word ticks only what is listed, then in another category.
    choose("Last Week");
    // The search matches regardless of case, so only song.mp3 is listed, and photo2.jpg, also in
    // Last Week, stays unticked.
    search(QStringLiteral("SONG"));
    EXPECT_EQ(listedTitles(), std::vector<std::string>{"song.mp3"});
    doing_->detailSelectAllButton->click();
    search(QString());
    // 1 Year Ago holds a.zip and data.bin, and this Select All ticks both.
    choose("1 Year Ago");
    doing_->detailSelectAllButton->click();
    EXPECT_EQ(doing_->detailSelectAllButton->title(), QStringLiteral("Deselect All"));
    std::map<std::string, std::int64_t> states;
    for (const auto& file : result->childrens) states[file->title] = file->state.load();
    EXPECT_EQ(states, (std::map<std::string, std::int64_t>{{"a.zip", 1}, {"data.bin", 1}, {"film.mp4", 0},
                                                           {"photo.jpg", 1}, {"photo2.jpg", 0}, {"song.mp3", 1}}));

    // One ticked file goes behind the screen's back; the clean removes the rest of the ticks.
    fs::remove(home() / "Downloads/data.bin");
    // data.bin was deleted on disk just before, so the clean removes three files and reports the
    // fourth as failed.
    doing_->cleanButton->click();
    ASSERT_TRUE(waitForEvent("LargeAndOldFile:CleanSuccess"));
    ASSERT_TRUE(pumpUntil([&] { return done_->detailView->isVisible(); }));
    // a.zip, photo.jpg and song.mp3 add up to 50 MiB + 1 + 100 MiB + 100 MiB - 1 = 250 MiB
    // exactly; data.bin is not counted.
    const std::int64_t removed = 50 * MiB + 1 + 100 * MiB + 100 * MiB - 1;
    EXPECT_EQ(LargeOldFilesCleanService::shared().cleanedFileSize, removed);
    EXPECT_EQ(done_->cleanedLabel->stringValue(),
              QString::fromStdString(Util::convertToString(removed)) + QStringLiteral(" Cleaned."));
    // Visible because one ticked file could not be removed.
    EXPECT_TRUE(done_->cautionButton->isVisible());
    for (const auto& f : fixture) {
        SCOPED_TRACE(f.path);
        const std::string path = f.path;
        // data.bin counts as gone because the test removed it itself.
        const bool gone = path == "Documents/a.zip" || path == "Pictures/photo.jpg" || path == "Music/song.mp3" ||
                          path == "Downloads/data.bin";
        EXPECT_EQ(fs::exists(fs::symlink_status(home() / f.path)), !gone);
    }
    EXPECT_TRUE(fs::is_symlink(home() / "Documents/link.mp4"));
    const QImage doneShot = grabScreen(done_, QStringLiteral("LargeAndOldFilesDoneViewController-Light-result"));
    EXPECT_FALSE(screengrab::isOneFlatColour(doneShot));
    // The finished-clean picture (a green disc with a check) stands where the animation played.
    EXPECT_TRUE(screengrab::near(screengrab::colourAtCentreOf(doneShot, *done_->view(), *done_->imageView),
                                 QColor(0x2e, 0xcc, 0x71), 8));

    done_->cautionAction(done_->cautionButton);
    ASSERT_NE(done_->cautionPopover(), nullptr);
    // The caution tip names the failed file by its full path.
    EXPECT_EQ(done_->tipsViewController()->info, QString::fromStdString((home() / "Downloads/data.bin").string()));
    done_->cautionPopover()->close();

    // Review lists only what is left.
    doing_->categoryInfoDD->currentIndex = -1;
    // currentIndex was set to -1 just before, so the wait below passes only once the page has
    // chosen row 1 again.
    done_->reviewButton->click();
    ASSERT_TRUE(pumpUntil([&] {
        return container_->selectedTabViewItemIndex() == 1 && doing_->categoryInfoDD->currentIndex == 1;
    }));
    std::vector<std::string> left;
    for (const auto& file : LargeOldFilesScanService::shared().alllCategoryInformation->childrens) {
        left.push_back(file->title);
        // Every file that is left comes back unticked.
        EXPECT_EQ(file->state.load(), 0);
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"data.bin", "film.mp4", "photo2.jpg"}))
        << "the file that could not be removed is still listed";
    EXPECT_TRUE(listedTitles().empty()) << "Archives is empty now";
    EXPECT_FALSE(doing_->detailSelectAllButton->isEnabled());

    choose("Pictures");
    const QImage light = grabScreen(doing_, QStringLiteral("LargeAndOldFilesDoingViewController-Light-review"));
    useLook(true);
    // Reset so that the wait confirms the refill after the look change chose a row anew.
    doing_->categoryInfoDD->currentIndex = -1;
    doing_->updateView();
    ASSERT_TRUE(pumpUntil([&] { return doing_->categoryInfoDD->currentIndex == 1; })) << "a refill chooses row 1";
    choose("Pictures");
    const QImage dark = grabScreen(doing_, QStringLiteral("LargeAndOldFilesDoingViewController-Dark-review"));
    EXPECT_FALSE(screengrab::isOneFlatColour(light));
    EXPECT_LT(screengrab::meanLightness(dark), screengrab::meanLightness(light));
    auto* chosen = qobject_cast<TypeDetailCellView*>(doing_->leftTableView->view(0, outlineRow("Pictures"), false));
    ASSERT_NE(chosen, nullptr);
    // A point 6 px inside the Pictures row, mapped into the doing view's coordinates so it can be
    // read from the grabbed image.
    const QPoint inside = chosen->mapTo(doing_->view(), QPoint(6, 6));
    EXPECT_TRUE(screengrab::near(dark.pixelColor(inside),
                                 UIInfo::defaults().nsColor(QStringLiteral("CategoryRowSelectedBackgroundColor")), 2))
        << dark.pixelColor(inside).name().toStdString() << " at " << inside.x() << "," << inside.y() << " expected "
        << UIInfo::defaults().nsColor(QStringLiteral("CategoryRowSelectedBackgroundColor")).name().toStdString();

    // The usage rows of the road, in order.
    const auto rows = events();
    std::vector<std::string> names = eventNames();
    EXPECT_EQ(names, (std::vector<std::string>{"LargeAndOldFiles:Start", "LargeAndOldFile:ScanDone",
                                               "LargeAndOldFile:ClickClean", "LargeAndOldFile:Clean",
                                               "LargeAndOldFile:CleanSuccess", "LargeAndOldFiles:Review"}));
    // rows and names come from the same requests, so their indices match.
    ASSERT_EQ(rows.size(), names.size());
    // ScanDone carries the total size of everything found, as a decimal string.
    EXPECT_EQ(rows[1].second, std::to_string(found));
    EXPECT_EQ(rows[3].second, R"({"cate":["Pictures","1 Month Ago","Average"]})")
        << "category states follow single ticks only, not Select All";
    // The failed path is given with the home directory replaced by ~, and its slashes escaped in
    // the JSON text.
    EXPECT_EQ(rows[4].second, R"({"errorFiles":["~\/Downloads\/data.bin"]})");
}

TEST_F(LargeAndOldFilesFeatureTest, AStoppedScanStaysHomeAndKeepsThePreviousResult) {
    // A previous result with one file, which a stopped scan must leave in place.
    auto previous = madeResult();
    previous.add("kept.zip", 10, {"Archives"});
    LargeOldFilesScanService::shared().alllCategoryInformation = previous.all;
    // A file the scan rules would list, so any new result would differ from the previous one.
    sparse(home() / "Documents/big.zip", 60 * MiB, now_);
    container_->setSelectedTabViewItemIndex(0);
    pump();
    // Started directly, then the button is clicked at once to stop the scan.
    home_->startScan(true);
    EXPECT_EQ(home_->scanButton->title(), QStringLiteral("Cancel"));
    home_->scanAction(home_->scanButton);
    // The button stays disabled until the stopped scan reports ScanDone.
    EXPECT_FALSE(home_->scanButton->isEnabled());
    ASSERT_TRUE(waitForEvent("LargeAndOldFile:ScanDone"));
    pump(80);
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 0) << "no slide after a stop";
    EXPECT_TRUE(home_->scanButton->isEnabled());
    EXPECT_EQ(home_->scanButton->title(), QStringLiteral("Scan"));
    EXPECT_FALSE(home_->processView->isVisible());
    EXPECT_EQ(LargeOldFilesScanService::shared().alllCategoryInformation, previous.all);
    EXPECT_EQ(previous.all->childrens.size(), 1u);
    const auto rows = events();
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"LargeAndOldFiles:Start", "LargeAndOldFiles:Stop",
                                                      "LargeAndOldFile:ScanDone"}));
    // ScanDone after a stop carries 0.
    EXPECT_EQ(rows.back().second, "0");
    home_->scanAction(doing_);  // not a StartButton: nothing
    pump(20);
    // Still only the three rows from before.
    EXPECT_EQ(events().size(), 3u);
}

TEST_F(LargeAndOldFilesFeatureTest, SortChoicesKeepTheOtherHalfOfTheOrder) {
    auto made = madeResult();
    // Added out of order, with sizes 30, 10 and 20 and a capital C.
    made.add("b", 30, {"Archives"});
    made.add("a", 10, {"Archives"});
    made.add("C", 20, {"Archives"});
    LargeOldFilesScanService::shared().alllCategoryInformation = made.all;
    container_->setSelectedTabViewItemIndex(1);
    doing_->reviewReload();
    ASSERT_TRUE(pumpUntil([&] { return doing_->categoryInfoDD->currentIndex == 1; }));
    // The default order is size descending.
    EXPECT_EQ(listedTitles(), (std::vector<std::string>{"b", "C", "a"}));
    struct Case {
        int tag;
        const char* sortBy;
        const char* direction;
        std::vector<std::string> order;
    };
    // Cases run in order, and each changes only one half of the order: tags 0 and 1 pick the key
    // and keep the direction, while tags 3 and 4 pick the direction and keep the key. The expected
    // name orders put C before a, so names compare by character code, capitals first.
    for (const auto& c : std::vector<Case>{{0, "Name", "Descending", {"b", "a", "C"}},
                                           {3, "Name", "Ascending", {"C", "a", "b"}},
                                           {1, "Size", "Ascending", {"a", "C", "b"}},
                                           {4, "Size", "Descending", {"b", "C", "a"}}}) {
        SCOPED_TRACE(c.tag);
        kit::PopUpButton& popup = *doing_->detailPopupButton;
        // Picked by the index of the item that carries the tag.
        popup.choose(popup.indexOfItemWithTag(c.tag));
        EXPECT_EQ(doing_->detailInfoDD->sortBy, QString::fromUtf8(c.sortBy));
        EXPECT_EQ(doing_->detailInfoDD->sortDirection, QString::fromUtf8(c.direction));
        EXPECT_EQ(listedTitles(), c.order);
        int on = 0;
        for (auto* item : popup.itemArray()) on += item->state() == kit::MenuItem::OnState ? 1 : 0;
        EXPECT_EQ(on, 2) << "one key and one direction";
    }
}

TEST_F(LargeAndOldFilesFeatureTest, CleanNeedsATickStartsOnceAndBackAndReviewWaitForItsEnd) {
    auto made = madeResult();
    made.add("one", 100, {"Archives", "Last Week", "Small"});
    made.add("two", 200, {"Archives", "Last Week", "Small"});
    LargeOldFilesScanService::shared().alllCategoryInformation = made.all;
    std::vector<std::shared_ptr<kelvra::CleanServiceProtocol>> engines;
    // The clean entry only stores its finish object, so no clean runs until the test drives that
    // object itself; TearDown puts the real entry back because this lambda refers to a local.
    LargeOldFilesCleanService::shared().cleanEntry = [&](const CategoryInformationPtr&, kelvra::CleanServiceType,
                                                         std::shared_ptr<kelvra::CleanServiceProtocol> finish) {
        engines.push_back(std::move(finish));
    };
    container_->setSelectedTabViewItemIndex(1);
    doing_->reviewReload();
    ASSERT_TRUE(pumpUntil([&] { return doing_->categoryInfoDD->currentIndex == 1; }));

    // Nothing is ticked yet, so this click must start nothing.
    doing_->cleanButton->click();
    pump(60);
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 1) << "nothing ticked: no clean";
    EXPECT_FALSE(doing_->isCleaning);
    EXPECT_TRUE(engines.empty());

    // Ticked by writing the state directly, with no redraw or roll-up.
    made.files["one"]->state = 1;
    doing_->cleanButton->click();
    // Two clicks in a row: only the first may start a clean.
    doing_->cleanButton->click();
    ASSERT_TRUE(pumpUntil([&] { return !engines.empty(); }));
    pump(60);
    EXPECT_EQ(engines.size(), 1u) << "a second click while the first is on its way starts nothing";
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 2);
    EXPECT_TRUE(done_->isCleaning());

    // Both clicks are ignored while the clean is unfinished.
    done_->backButton->click();
    done_->reviewButton->click();
    pump(80);
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 2) << "Back and Review wait for the clean";

    engines.front()->percent(0.5f);
    // Ends the clean with no failed files, which leaves the caution button hidden and the last
    // usage row's eventInfo empty.
    engines.front()->allFinish({made.all}, 100, {}, 0, "");
    ASSERT_TRUE(waitForEvent("LargeAndOldFile:CleanSuccess"));
    EXPECT_FALSE(done_->cautionButton->isVisible());
    const auto rows = events();
    EXPECT_EQ(rows.back().second, "") << "nothing failed";
    const auto names = eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string("LargeAndOldFile:Clean")), 1);
    // With the clean over, Back returns to the home page.
    done_->backButton->click();
    ASSERT_TRUE(pumpUntil([&] { return container_->selectedTabViewItemIndex() == 0; }));
}

TEST_F(LargeAndOldFilesFeatureTest, LongListsLoadAsideTheLastStaysDrawnAndOnlyTheLatestIsShown) {
    auto made = madeResult();
    made.add("a.zip", 300, {"Archives", "Last Week", "Small"});
    made.add("b.zip", 200, {"Archives", "Last Week", "Small"});
    made.add("c.zip", 100, {"Archives", "1 Year Ago", "Small"});
    made.add("p.jpg", 500, {"Pictures", "Last Week", "Huge"});
    made.add("q.jpg", 400, {"Pictures", "1 Year Ago", "Huge"});
    LargeOldFilesScanService::shared().alllCategoryInformation = made.all;
    doing_->listPreparedAsideFrom = 1;  // every list and count is prepared on the list queue
    container_->setSelectedTabViewItemIndex(1);
    // A list counts as loaded once the loader reports nothing in flight.
    const auto loaded = [&] { return pumpUntil([&] { return !doing_->listLoader.isLoading(); }); };
    const auto selectAllTitle = [&] { return doing_->detailSelectAllButton->title(); };
    doing_->reviewReload();
    ASSERT_TRUE(pumpUntil([&] { return doing_->categoryInfoDD->currentIndex == 1; }));
    ASSERT_TRUE(loaded());
    // Archives in size order: 300, 200, 100.
    EXPECT_EQ(listedTitles(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip"}));
    doing_->detailSelectAllButton->click();
    EXPECT_EQ(selectAllTitle(), QStringLiteral("Deselect All"));
    const QRect outline = doing_->detailOutlineTable->geometry();
    // Only the outline's area is compared, so changes elsewhere on the page do not matter.
    const QImage archives = grabScreen(doing_, QStringLiteral("LargeAndOldFilesDoingViewController-list-loaded")).copy(outline);

    // The next list waits on the held queue: the last one stays listed, drawn and titled.
    const auto queue = doing_->listLoader.queue();
    // Holding the list queue keeps the Pictures list from being prepared.
    queue->suspend();
    choose("Pictures");
    EXPECT_TRUE(doing_->listLoader.isLoading());
    EXPECT_EQ(listedTitles(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip"}));
    // While Pictures is loading, Select All changes nothing: p.jpg and q.jpg stay 0, and the
    // Archives files stay ticked.
    doing_->detailSelectAllButton->click();
    EXPECT_EQ(selectAllTitle(), QStringLiteral("Deselect All")) << "select all waits for the list it would tick";
    EXPECT_EQ(made.files["p.jpg"]->state.load() + made.files["q.jpg"]->state.load(), 0);
    EXPECT_EQ(made.files["c.zip"]->state.load(), 1);
    const QImage loading = grabScreen(doing_, QStringLiteral("LargeAndOldFilesDoingViewController-list-loading")).copy(outline);
    EXPECT_TRUE(loading == archives) << "the last list stays drawn while the next one loads";

    // Several requests in a row: only the latest is shown, with the title of its own ticks.
    choose("Archives");
    // Q. matches q.jpg only, regardless of case.
    search(QStringLiteral("Q."));
    choose("Pictures");
    queue->resume();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(listedTitles(), std::vector<std::string>{"q.jpg"});
    // The title follows q.jpg, which is not ticked, rather than the ticked Archives list shown
    // before.
    EXPECT_EQ(selectAllTitle(), QStringLiteral("Select All"));
    const QImage pictures = grabScreen(doing_, QStringLiteral("LargeAndOldFilesDoingViewController-list-latest")).copy(outline);
    EXPECT_FALSE(pictures == archives);
    EXPECT_FALSE(screengrab::isOneFlatColour(pictures));
    // Clearing the search loads Pictures again with both files.
    search(QString());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(listedTitles(), (std::vector<std::string>{"p.jpg", "q.jpg"}));

    // A list still loading when the outline is emptied never fills it again.
    queue->suspend();
    choose("Archives");
    // Emptied while the Archives load is still held.
    doing_->eraseTableView();
    queue->resume();
    // Waits until the held work has run on the list queue, then pumps so that any result posted
    // back would have arrived.
    queue->sync([] {});
    pump(60);
    EXPECT_TRUE(listedTitles().empty());
    EXPECT_EQ(doing_->detailOutlineTable->numberOfRows(), 0);
}

TEST_F(LargeAndOldFilesFeatureTest, TicksRedrawOnlyTheirRowAndCategoryStatesFollowAsAWalkWould) {
    auto made = madeResult();
    made.add("one", 100, {"Archives", "Last Week", "Small"});
    made.add("two", 200, {"Archives", "Last Week", "Huge"});
    made.add("three", 300, {"Pictures", "1 Year Ago", "Small"});
    LargeOldFilesScanService::shared().alllCategoryInformation = made.all;
    doing_->listPreparedAsideFrom = 1;  // the counts too are made on the list queue
    container_->setSelectedTabViewItemIndex(1);
    const auto refilled = [&] {
        return pumpUntil([&] {
            return doing_->categoryInfoDD->currentIndex == 1 && !doing_->listLoader.isLoading();
        });
    };
    doing_->reviewReload();
    ASSERT_TRUE(refilled());
    // Returns -9 for a title that is not a child, a value no state takes.
    const auto stateOf = [&](const std::string& name) {
        for (const auto& child : *made.all->childrenCateogry) {
            if (child->title == name) return child->state.load();
        }
        return std::int64_t{-9};
    };
    // What deriving each category's state from all its files gives.
    const auto expectStatesAsWalked = [&](const char* when) {
        // A file counts as ticked at 1 and unticked at 0; any other value counts as neither and
        // pushes the category to -1. A category with no files is expected at -1 as well.
        SCOPED_TRACE(when);
        for (const auto& child : *made.all->childrenCateogry) {
            std::size_t ticked = 0;
            std::size_t unticked = 0;
            for (const auto& file : child->childrens) {
                ticked += file->state.load() == 1;
                unticked += file->state.load() == 0;
            }
            const std::size_t count = child->childrens.size();
            const std::int64_t walked = count > 0 && ticked == count ? 1 : count > 0 && unticked == count ? 0 : -1;
            EXPECT_EQ(child->state.load(), walked) << child->title;
        }
    };
    expectStatesAsWalked("bound");
    EXPECT_EQ(listedTitles(), (std::vector<std::string>{"two", "one"}));

    auto* oneCell = fileCell("one");
    auto* twoCell = fileCell("two");
    ASSERT_TRUE(oneCell && twoCell && oneCell->checkBtn && twoCell->checkBtn);
    const auto boxOf = [&](DetailInfoCellView* cell) {
        return QRect(cell->checkBtn->mapTo(doing_->view(), QPoint(0, 0)), cell->checkBtn->size());
    };
    const QRect oneBox = boxOf(oneCell);
    const QRect twoBox = boxOf(twoCell);
    // Done before the first grab so that both images show one highlighted.
    doing_->detailSelectAction(made.files["one"]);  // the highlight stays where the tick puts it
    const QImage before = grabScreen(doing_, QStringLiteral("LargeAndOldFilesDoingViewController-tick-before"));
    oneCell->checkBtn->click();
    pump(20);
    EXPECT_EQ(listedTitles(), (std::vector<std::string>{"two", "one"}));
    EXPECT_EQ(fileCell("two"), twoCell) << "the row not ticked is not made again";
    EXPECT_EQ(made.files["one"]->state.load(), 1);
    // Archives has one of its two files ticked; Huge holds only two, still unticked.
    EXPECT_EQ(stateOf("Archives"), -1);
    EXPECT_EQ(stateOf("Huge"), 0);
    expectStatesAsWalked("one ticked");
    EXPECT_EQ(doing_->detailSelectAllButton->title(), QStringLiteral("Select All"));
    const QImage after = grabScreen(doing_, QStringLiteral("LargeAndOldFilesDoingViewController-tick-after"));
    // Only the ticked box differs between the two images; the box of two matches pixel for pixel.
    EXPECT_FALSE(after.copy(oneBox) == before.copy(oneBox)) << "the ticked box is drawn ticked";
    EXPECT_TRUE(after.copy(twoBox) == before.copy(twoBox));

    fileCell("two")->checkBtn->click();
    pump(20);
    EXPECT_EQ(stateOf("Archives"), 1);
    // Small holds one and three, and three is not ticked.
    EXPECT_EQ(stateOf("Small"), -1);
    expectStatesAsWalked("both ticked");
    EXPECT_EQ(doing_->detailSelectAllButton->title(), QStringLiteral("Deselect All"));

    // Select All derives no state; the next tick derives them with its ticks counted.
    choose("Pictures");
    ASSERT_TRUE(pumpUntil([&] { return !doing_->listLoader.isLoading(); }));
    // three becomes 1 while Pictures keeps 0 until a later tick derives it.
    doing_->detailSelectAllButton->click();
    EXPECT_EQ(made.files["three"]->state.load(), 1);
    EXPECT_EQ(stateOf("Pictures"), 0) << "select all leaves the states";
    choose("Archives");
    ASSERT_TRUE(pumpUntil([&] { return !doing_->listLoader.isLoading(); }));
    // one was ticked, so this click unticks it; the states it derives also bring Pictures to 1
    // from three's tick.
    fileCell("one")->checkBtn->click();
    pump(20);
    EXPECT_EQ(stateOf("Pictures"), 1);
    expectStatesAsWalked("select all, then a tick");

    // A tick while a refill's count is on its way: the count made before the tick is not taken.
    doing_->categoryInfoDD->currentIndex = -1;
    // currentIndex was reset, so refilled waits for this refill's own choice of row 1.
    doing_->reviewReload();
    doing_->listLoader.queue()->sync([] {});  // counted with the states of now
    // two goes to 0 after the count was made; the refill must not apply that earlier count, so
    // Archives ends at 0.
    fileCell("two")->checkBtn->click();
    ASSERT_TRUE(refilled());
    pump(20);
    EXPECT_EQ(made.files["two"]->state.load(), 0);
    EXPECT_EQ(stateOf("Archives"), 0);
    expectStatesAsWalked("a tick during the count");
}

/*
 * UI tests drive the privacy feature's three-page container (home, results, done) through
 * scanning, ticking, searching, cleaning and reviewing. PrivacyResultsTest reaches the three child
 * controllers by index and adds helpers that read row titles and find the check boxes of
 * categories, kinds and records. PrivacyTicksTest fills the scan driver's shared category list
 * with a scripted Chrome/Firefox tree and opens the results page without scanning. Tick changes
 * are written asynchronously, so each test waits for settled() before reading states. The
 * fixture-home tests build browser stores on disk, scan and clean them, then query the sqlite
 * files and the sent event rows.
 */
#include "Controller/FeaturesControllers/Privacy/PrivacyDoingViewController.h"
#include "LookForTests.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyDoneViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyHomeViewController.h"

#include "../../../../engine/privacy/PrivacyFixture.h"
#include "PrivacyScreenFixture.h"
#include "Service/CleanService/QVPrivacyCleanService.h"
#include "Util/LocalizationInfo.h"
#include "View/CategoryInfoCellView.h"
#include "View/DetailInfoCellView.h"
#include "kit/AlertPresenter.h"
#include "kit/Image.h"

#include <sqlite3.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformationPtr;

namespace {

// Fixture whose helpers read the results page. Every helper goes through doing(), so they only
// make sense once the container shows page 1.
class PrivacyResultsTest : public PrivacyScreenTest {
protected:
    // Child controller 0 is home, 1 is results and 2 is done; qobject_cast yields null if a child
    // at that index has another type.
    PrivacyHomeViewController* home() { return qobject_cast<PrivacyHomeViewController*>(container_->childViewControllers()[0]); }
    PrivacyDoingViewController* doing() { return qobject_cast<PrivacyDoingViewController*>(container_->childViewControllers()[1]); }
    PrivacyDoneViewController* done() { return qobject_cast<PrivacyDoneViewController*>(container_->childViewControllers()[2]); }

    // Clicks scan and waits, with 30000 passed to pumpUntil, until three things hold: the shared
    // scan service has stopped, the container shows page 1, and home is no longer processing.
    // Checking all three keeps a test from reading results while the scan is still filling them.
    bool scanToResults() {
        home()->scanButton->click();
        return pumpUntil([&] {
            return !QVPrivacyScanService::shared().isRunning() && container_->selectedTabViewItemIndex() == 1 && !home()->isProcessing;
        }, 30000);
    }
    // Tick clicks queue writes on the results controller. This waits until that queue is empty, so
    // states and button enablement are final before a test reads them.
    bool settled() {
        return pumpUntil([&] { return doing()->pendingCheckWrites() == 0; });
    }
    // Reads the left table's data source in its own order, which is the order the rows are listed.
    std::vector<std::string> leftTitles() {
        std::vector<std::string> out;
        for (const auto& row : doing()->categoryInfoDD->data) out.push_back(row->categoryInformation->title);
        return out;
    }
    // Reads filteredData rather than the full data, so the titles reflect the current search text.
    std::vector<std::string> rightTitles() {
        std::vector<std::string> out;
        for (const auto& kind : doing()->detailInfoDD->filteredData) out.push_back(kind->title);
        return out;
    }
    // Returns null when the view at the row is not a CategoryInfoCellView, so a caller that clicks
    // the result fails on a wrong row.
    CheckButton* leftBox(int row) {
        auto* cell = qobject_cast<CategoryInfoCellView*>(doing()->leftTableView->view(0, row, true));
        return cell ? cell->checkButton.data() : nullptr;
    }
    // A record's row exists only while its parent kind is expanded, so the parent is expanded
    // before rowForItem looks the node up. Kinds have no parent link in the outline and are found
    // directly.
    CheckButton* rightBox(const FileInformationPtr& node) {
        auto* outline = doing()->rightOutlineView.data();
        if (const auto parent = node->parentFileInfo.lock()) outline->expandItem(DetailInfoDD::itemOf(parent));
        const int row = outline->rowForItem(DetailInfoDD::itemOf(node));
        auto* cell = qobject_cast<DetailInfoCellView*>(outline->view(0, row, true));
        return cell ? cell->checkBtn.data() : nullptr;
    }
    // Linear search over the category's kinds; the first kind with a matching title wins, and null
    // is returned when none matches.
    FileInformationPtr kindNamed(const CategoryInformationPtr& category, const std::string& title) {
        for (const auto& kind : category->childrens) {
            if (kind->title == title) return kind;
        }
        return nullptr;
    }
    // Searches the shared scan service's models, so it sees only categories that a scan or SetUp
    // placed there.
    CategoryInformationPtr categoryNamed(const std::string& title) {
        for (const auto& model : QVPrivacyScanService::shared().categoryInformationModels) {
            if (model->categoryInformation->title == title) return model->categoryInformation;
        }
        return nullptr;
    }
    QString leftTitle() { return doing()->leftSelectAllBtn->title(); }
};

// A scripted result tree in the scan driver, shown on the results page.
class PrivacyTicksTest : public PrivacyResultsTest {
protected:
    // The shared models are cleared and refilled before reviewReload, so the results page lists
    // only the two scripted categories. Moving from page 0 to 1 by transitionView skips the real
    // scan, and the test waits for its completion callback before reloading.
    void SetUp() override {
        PrivacyResultsTest::SetUp();
        ASSERT_TRUE(showContainer());
        auto& driver = QVPrivacyScanService::shared();
        driver.categoryInformationModels.clear();
        // Last Tabs has zero records. This lets tests check that an empty kind gets no row yet is
        // still reached by its category's tick.
        chrome_ = make("Chrome", {{"Visit History", 3}, {"Cookies", 2}, {"Last Tabs", 0}});
        firefox_ = make("Firefox", {{"Visit History", 1}});
        bool shown = false;
        container_->transitionView(0, 1, [&](int) { shown = true; });
        ASSERT_TRUE(pumpUntil([&] { return shown; }));
        doing()->reviewReload();
        pump();
    }
    // Builds one category whose kinds each hold count records. Records point to their kind as
    // parent; both point back to the category. The category is appended to the shared models,
    // which fixes the listed order: Chrome, then Firefox.
    CategoryInformationPtr make(const std::string& title, const std::vector<std::pair<std::string, int>>& kinds) {
        auto category = std::make_shared<kelvra::CategoryInformation>(
            0, 0, title, "", 0, "", 0, std::vector<platform::foundation::URL>{}, std::vector<FileInformationPtr>{},
            nullptr, std::any{}, 0, false);
        // Sum of record counts over all kinds. For Chrome that is 3 + 2 + 0 = 5.
        std::int64_t records = 0;
        for (const auto& [name, count] : kinds) {
            auto kind = std::make_shared<kelvra::FileInformation>(0, 0, 0, name, "", 0, kelvra::Date{}, platform::foundation::URL(),
                                                                  "", true, false, std::any{}, std::vector<FileInformationPtr>{},
                                                                  category, 3, 0, nullptr);
            // Record titles are the kind's name plus an index, e.g. "Cookies 0" and "Cookies 1".
            for (int i = 0; i < count; ++i) {
                kind->childrens.push_back(std::make_shared<kelvra::FileInformation>(
                    0, 0, 0, name + " " + std::to_string(i), "", 0, kelvra::Date{}, kelvra::SuperScanService::defaultURL(), "",
                    true, false, std::any{}, std::vector<FileInformationPtr>{}, category, 3, 0, kind));
            }
            records += count;
            category->childrens.push_back(kind);
        }
        // The category size is its record total, not its kind count.
        category->size = records;
        QVPrivacyScanService::shared().categoryInformationModels.push_back(std::make_shared<QVCategoryModel>(category));
        return category;
    }
    CategoryInformationPtr chrome_;
    CategoryInformationPtr firefox_;
};

}  // namespace

// Walks one tick sequence and checks the resulting state of two kinds and both categories after
// each step. It also checks the left select-all title.
TEST_F(PrivacyTicksTest, TicksSpreadDownAndUpAndSetTheSelectAllTitle) {
    ASSERT_EQ(leftTitles(), (std::vector<std::string>{"Chrome", "Firefox"}));
    const auto visits = kindNamed(chrome_, "Visit History");
    const auto cookies = kindNamed(chrome_, "Cookies");
    const auto tabs = kindNamed(chrome_, "Last Tabs");
    const QString selectAll = LocalizationInfo::valueOf(QStringLiteral("Select All"));
    const QString deselectAll = LocalizationInfo::valueOf(QStringLiteral("Deselect All"));
    // Last Tabs has no records, so the right list shows only two of Chrome's three kinds.
    EXPECT_EQ(rightTitles(), (std::vector<std::string>{"Visit History", "Cookies"})) << "a kind without records is no row";

    // States as the expectations use them: 1 ticked, 0 unticked, -1 mixed. The title is the text
    // the left select-all button should show after the step.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::int64_t visitsState, cookiesState, chromeState, firefoxState;
        QString title;
    };
    const std::vector<Step> steps{
        {"one record: its kind and the category mixed", [&] { rightBox(visits->childrens[0])->click(); }, -1, 0, -1, 0, selectAll},
        {"the kind's last records: the kind ticked",
         [&] {
             // Record rows need their kind open. The wait between the two clicks is needed because
             // a second click is dropped while the first write is pending.
             doing()->rightOutlineView->expandItem(DetailInfoDD::itemOf(visits));
             rightBox(visits->childrens[1])->click();
             // The wait between the two clicks is needed because a box is disabled and drops a
             // second click while the first write is still pending.
             ASSERT_TRUE(settled());
             rightBox(visits->childrens[2])->click();
         },
         1, 0, -1, 0, selectAll},
        {"every kind with records ticked, an empty kind keeps the category mixed", [&] { rightBox(cookies)->click(); }, 1, 1, -1, 0,
         selectAll},
        {"the category box ticks everything under it", [&] { leftBox(0)->click(); }, 1, 1, 1, 0, selectAll},
        {"both categories ticked: Deselect All", [&] { leftBox(1)->click(); }, 1, 1, 1, 1, deselectAll},
        {"left select-all unticks every listed category", [&] { doing()->leftSelectAllBtn->click(); }, 0, 0, 0, 0, selectAll},
        {"and ticks them again", [&] { doing()->leftSelectAllBtn->click(); }, 1, 1, 1, 1, deselectAll},
    };
    // Steps run in order and each builds on the state left by the one before. A failed expectation
    // is tagged with the step's text through SCOPED_TRACE.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(settled());
        pump();
        EXPECT_EQ(visits->state, step.visitsState);
        EXPECT_EQ(cookies->state, step.cookiesState);
        EXPECT_EQ(chrome_->state, step.chromeState);
        EXPECT_EQ(firefox_->state, step.firefoxState);
        EXPECT_EQ(leftTitle(), step.title);
        // Cookies records are never clicked one by one, so each must always carry its kind's state
        // as it spreads down.
        for (const auto& record : cookies->childrens) EXPECT_EQ(record->state, cookies->state);
    }
    // Ticking Chrome's category also ticked Last Tabs, even though Last Tabs never had a row.
    EXPECT_EQ(tabs->state, 1) << "the category box reaches kinds without records";
}

// Right select-all only acts on the kinds that the search leaves listed. A category with a kind
// left mixed stays mixed rather than becoming 0.
TEST_F(PrivacyTicksTest, RightSelectAllUnderASearchAndTheMixedKindCase) {
    const auto visits = kindNamed(chrome_, "Visit History");
    const auto cookies = kindNamed(chrome_, "Cookies");
    doing()->searchInputTextField->setStringValue(QStringLiteral("cook"));
    // Setting the field's text does not apply the filter by itself. controlTextDidChange is called
    // so the right list is filtered again.
    doing()->controlTextDidChange();
    EXPECT_EQ(rightTitles(), std::vector<std::string>{"Cookies"});

    // On: the listed kind and its records, the category ticked although Visit History is not.
    doing()->rightSelectAll->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(cookies->state, 1);
    for (const auto& record : cookies->childrens) EXPECT_EQ(record->state, 1);
    EXPECT_EQ(visits->state, 0);
    EXPECT_EQ(chrome_->state, 1);

    // A mixed kind beside it: turning the listed kind off leaves the category mixed, not 0, so the
    // record still ticked is cleaned.
    doing()->searchInputTextField->setStringValue(QString());
    doing()->controlTextDidChange();
    doing()->rightOutlineView->expandItem(DetailInfoDD::itemOf(visits));
    // Unticks a single Visit History record, so the kind becomes mixed before the search hides it.
    rightBox(visits->childrens[0])->click();
    ASSERT_TRUE(settled());
    doing()->searchInputTextField->setStringValue(QStringLiteral("cook"));
    doing()->controlTextDidChange();
    // Only Cookies is listed again, and it is ticked, so this click turns it off.
    doing()->rightSelectAll->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(cookies->state, 0);
    EXPECT_EQ(visits->state, -1);
    EXPECT_EQ(chrome_->state, -1);

    // A search that leaves nothing hides the list and its select-all.
    doing()->searchInputTextField->setStringValue(QStringLiteral("nothing like it"));
    doing()->controlTextDidChange();
    EXPECT_FALSE(doing()->rightOutlineView->isVisible());
    EXPECT_FALSE(doing()->rightSelectAll->isEnabled());
}

// A click disables its own box, Clean and the left select-all until its write settles. A second
// click in that window is lost, so Chrome ends ticked rather than back at 0.
TEST_F(PrivacyTicksTest, QuickSecondClicksWaitForTheFirstChange) {
    CheckButton* box = leftBox(0);
    box->click();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(doing()->cleanBtn->isEnabled()) << "Clean waits for pending writes";
    EXPECT_FALSE(doing()->leftSelectAllBtn->isEnabled());
    box->click();
    ASSERT_TRUE(settled());
    pump();
    EXPECT_EQ(chrome_->state, 1) << "the second click came while the box was disabled";
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(doing()->cleanBtn->isEnabled());
}

TEST_F(PrivacyResultsTest, ScanTickCleanOnAFixtureHome) {
    // The Downloads folder is passed to both profile builders as the download location.
    fs::create_directories(home_ / "Downloads");
    const fs::path chromeStore = home_ / ".config/chromium/Default";
    const fs::path firefoxStore = home_ / ".mozilla/firefox/abcd.default-esr";
    privacytest::makeChromeProfile(chromeStore, home_ / "Downloads");
    privacytest::makeFirefoxProfile(firefoxStore, home_ / "Downloads", true);
    // Adds a bookmark so the test can check later that cleaning leaves bookmarks alone.
    privacytest::execute(firefoxStore / "places.sqlite",
                         "INSERT INTO moz_bookmarks(id,type,fk,parent,position,title) VALUES (1,1,1,0,0,'Example');");
    // The Chrome urls count is taken before the scan, so the test can later show that cleaning
    // keeps page rows.
    const std::string urlsBefore = privacytest::scalar(chromeStore / "History", "SELECT count(*) FROM urls");
    ASSERT_TRUE(showContainer());
    // Shortens the done page's start delay so the test does not wait for it.
    done()->startDelay = 1ms;
    ASSERT_TRUE(scanToResults());
    pump();

    // Most records first, each row's count the records of its kinds.
    EXPECT_EQ(leftTitles(), (std::vector<std::string>{"Chrome", "Firefox"}));
    const auto chrome = categoryNamed("Chrome");
    const auto firefox = categoryNamed("Firefox");
    ASSERT_TRUE(chrome && firefox);
    EXPECT_GE(chrome->size, firefox->size);
    const QImage results = screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"),
                                            QStringLiteral("PrivacyDoingViewController-Light-results"));
    EXPECT_FALSE(screengrab::isOneFlatColour(results));
    {
        auto* cell = qobject_cast<CategoryInfoCellView*>(doing()->leftTableView->view(0, 0, false));
        ASSERT_TRUE(cell);
        // Maps a point 3,3 inside the first row's background into container coordinates, then
        // scales it by the grab's devicePixelRatio to get a pixel. At ratio 2, a point at 10,20
        // reads the pixel at 20,40.
        const QPoint inside = cell->backgroundView->mapTo(container_->view(), QPoint(3, 3));
        const QColor chosen = results.pixelColor(inside * results.devicePixelRatio());
        // The selected row's colour must lie within 8 of the theme's selected-row colour; the
        // colour's name is printed on failure.
        EXPECT_TRUE(screengrab::near(chosen, UIInfo::defaults().nsColor(QStringLiteral("CategoryRowSelectedBackgroundColor")), 8))
            << chosen.name().toStdString();
    }

    // Search keeps the kinds by title.
    doing()->searchInputTextField->setStringValue(QStringLiteral("cook"));
    doing()->controlTextDidChange();
    EXPECT_EQ(rightTitles(), std::vector<std::string>{"Cookies"});
    screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"), QStringLiteral("PrivacyDoingViewController-Light-searched"));
    doing()->searchInputTextField->setStringValue(QString());
    doing()->controlTextDidChange();

    // Everything ticked, then Firefox's cookies and one Chrome visit unticked.
    doing()->leftSelectAllBtn->click();
    ASSERT_TRUE(settled());
    // Selecting the left row at index 1 makes the right list show Firefox's kinds, so rightBox can
    // reach Firefox Cookies.
    doing()->categorySelectAction(1);
    rightBox(kindNamed(firefox, "Cookies"))->click();
    ASSERT_TRUE(settled());
    doing()->categorySelectAction(0);
    const auto visits = kindNamed(chrome, "Visit History");
    doing()->rightOutlineView->expandItem(DetailInfoDD::itemOf(visits));
    const auto keptVisit = visits->childrens[0];
    // This record stays unticked. Review must later show it as the only Visit History record left.
    rightBox(keptVisit)->click();
    ASSERT_TRUE(settled());
    // The open kind's records stand in the rows under it, each row drawn with its record's title.
    {
        auto* outline = doing()->rightOutlineView.data();
        const int kindRow = outline->rowForItem(DetailInfoDD::itemOf(visits));
        ASSERT_GE(kindRow, 0);
        // Scrolls two rows below the kind and then back to it, so the kind and its first two
        // records are all on screen when grabbed.
        outline->scrollRowToVisible(kindRow + 2);
        outline->scrollRowToVisible(kindRow);
        const QImage open = screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"),
                                             QStringLiteral("PrivacyDoingViewController-Light-open"));
        // Checks at most two records, so a kind with fewer records still passes without reading
        // rows that do not exist.
        for (std::size_t i = 0; i < std::min<std::size_t>(2, visits->childrens.size()); ++i) {
            const int row = kindRow + 1 + static_cast<int>(i);
            EXPECT_EQ(outline->itemAtRow(row), DetailInfoDD::itemOf(visits->childrens[i]));
            EXPECT_EQ(outline->levelForRow(row), 1);
            auto* cell = qobject_cast<DetailInfoCellView*>(outline->view(0, row, false));
            ASSERT_TRUE(cell && cell->nameLabel);
            EXPECT_EQ(cell->nameLabel->stringValue(), LocalizationInfo::valueOf(QString::fromStdString(visits->childrens[i]->title)));
            const qreal scale = open.devicePixelRatio();
            const QRect label(cell->nameLabel->mapTo(container_->view(), QPoint(0, 0)), cell->nameLabel->size());
            // Converts the label's logical rectangle into image pixels. At scale 2, a label at 5,7
            // sized 40x10 becomes 10,14 sized 80x20.
            const QRect pixels(QPoint(qRound(label.x() * scale), qRound(label.y() * scale)), label.size() * scale);
            EXPECT_FALSE(screengrab::isOneFlatColour(open.copy(pixels))) << "row " << row << " draws no title";
        }
    }
    // Counts the ticked records in kinds that are not unticked. This count must match the number
    // in the done page's "Items Cleaned." line.
    std::int64_t ticked = 0;
    for (const auto& category : {chrome, firefox}) {
        for (const auto& kind : category->childrens) {
            if (kind->state == 0) continue;
            for (const auto& record : kind->childrens) ticked += record->state == 1;
        }
    }
    // With one visit kept, a count above 1 here shows that rows were actually removed.
    const std::size_t visitsBefore = std::stoul(privacytest::scalar(chromeStore / "History", "SELECT count(*) FROM visits"));

    doing()->cleanBtn->click();
    ASSERT_TRUE(pumpUntil([&] { return container_->selectedTabViewItemIndex() == 2 && done()->detailView->isVisible(); }, 30000));
    const QString expected = QString::number(ticked) + QStringLiteral(" Items Cleaned.");
    EXPECT_EQ(done()->cleanedLabel->stringValue(), expected);
    EXPECT_FALSE(done()->cautionButton->isVisible());
    // The completion picture is the one the other done screens show, drawn at its own proportions.
    const QImage shared = kit::Image::named(QStringLiteral("cleanCompleted")).pixmap(QSize(180, 180)).toImage();
    ASSERT_FALSE(shared.isNull());
    EXPECT_EQ(done()->featureImageView->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              shared.convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(done()->featureImageView->hasScaledContents());
    const QImage finished = screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"),
                                             QStringLiteral("PrivacyDoneViewController-Light-done"));
    EXPECT_FALSE(screengrab::isOneFlatColour(finished));

    // The stores: ticked rows gone, the unticked visit, bookmarks and pages kept, the files whole.
    EXPECT_EQ(privacytest::scalar(chromeStore / "History", "SELECT count(*) FROM visits"), "1");
    EXPECT_LT(1u, visitsBefore);
    EXPECT_EQ(privacytest::scalar(chromeStore / "History", "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(privacytest::scalar(firefoxStore / "cookies.sqlite", "SELECT count(*) FROM moz_cookies"), "1");
    EXPECT_EQ(privacytest::scalar(firefoxStore / "places.sqlite", "SELECT count(*) FROM moz_bookmarks"), "1");
    // Visits are deleted but the pages they point to are kept, so the urls count is unchanged.
    EXPECT_EQ(privacytest::scalar(chromeStore / "History", "SELECT count(*) FROM urls"), urlsBefore);
    EXPECT_EQ(privacytest::scalar(firefoxStore / "places.sqlite", "SELECT count(*) FROM moz_historyvisits"), "0");
    EXPECT_EQ(privacytest::scalar(firefoxStore / "places.sqlite", "PRAGMA integrity_check"), "ok");

    // Waits until the last sent event is CleanSuccess; the three events before the end are then
    // read in order.
    ASSERT_TRUE(pumpUntil([&] {
        const auto rows = events();
        return !rows.empty() && rows.back().rfind("Privacy:CleanSuccess|", 0) == 0;
    }));
    const auto sent = events();
    const std::vector<std::string> tail(sent.end() - 3, sent.end());
    EXPECT_EQ(tail[0], "Privacy:ClickClean|");
    // The clean event names the categories that had something ticked, in list order.
    EXPECT_EQ(tail[1], R"(Privacy:Clean|{"cate":["Chrome","Firefox"]})");
    EXPECT_EQ(tail[2], "Privacy:CleanSuccess|");

    // Review lists what is left, all unticked.
    done()->reviewButton->click();
    ASSERT_TRUE(pumpUntil([&] { return container_->selectedTabViewItemIndex() == 1; }));
    pump();
    EXPECT_EQ(chrome->state, 0);
    EXPECT_EQ(visits->childrens.size(), 1u);
    EXPECT_EQ(visits->childrens[0], keptVisit);
}

// Holds an exclusive lock on Chrome's History during cleaning, so its rows cannot be removed. The
// done page must then show a caution whose lines name files or rows, never store paths.
TEST_F(PrivacyResultsTest, ALockedStoreLeavesCautionsThatNameNoPage) {
    fs::create_directories(home_ / "Downloads");
    const fs::path chromeStore = home_ / ".config/chromium/Default";
    privacytest::makeChromeProfile(chromeStore, home_ / "Downloads");
    ASSERT_TRUE(showContainer());
    done()->startDelay = 1ms;
    ASSERT_TRUE(scanToResults());
    // A short busy timeout makes the locked store fail quickly. It is set back to 5000 once
    // cleaning has finished.
    kelvra::PrivacyCleanService::setBusyTimeout(50ms);
    doing()->leftSelectAllBtn->click();
    ASSERT_TRUE(settled());

    sqlite3* locker = nullptr;
    ASSERT_EQ(sqlite3_open((chromeStore / "History").c_str(), &locker), SQLITE_OK);
    // The exclusive transaction keeps the lock until the ROLLBACK that follows the done page.
    ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    doing()->cleanBtn->click();
    ASSERT_TRUE(pumpUntil([&] { return container_->selectedTabViewItemIndex() == 2 && done()->detailView->isVisible(); }, 30000));
    sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    kelvra::PrivacyCleanService::setBusyTimeout(std::chrono::milliseconds(5000));

    EXPECT_TRUE(done()->cautionButton->isVisible());
    // The caution sits right after the result line, on its height.
    const QRect line = done()->cleanedLabel->geometry();
    const QRect mark = done()->cautionButton->geometry();
    // The caution starts at or after the label's right edge.
    EXPECT_GE(mark.left(), line.right());
    // The caution's vertical centre must fall inside the label's height.
    EXPECT_TRUE(line.contains(QPoint(line.center().x(), mark.center().y())));
    const QString popover = done()->tipsViewController()->info;
    EXPECT_TRUE(popover.contains(LocalizationInfo::valueOf(QStringLiteral("Visit History")) + QStringLiteral(": ")));
    // A downloaded file by its path; a row of a store by its kind and title, never by the store's
    // path or a placeholder, which no one could remove by hand.
    const QString separator = QStringLiteral(": ") + LocalizationInfo::valueOf(QStringLiteral("delete manually")) + QStringLiteral("\n\n");
    const QString downloads = QString::fromStdString((home_ / "Downloads").string());
    for (const QString& line : popover.split(separator)) {
        SCOPED_TRACE(line.toStdString());
        // An absolute path is allowed only under Downloads. Any other entry must be a kind and
        // title rather than a path.
        EXPECT_TRUE(line.startsWith(downloads) || !line.startsWith(QLatin1Char('/')));
        EXPECT_FALSE(line.contains(QStringLiteral("/.config/chromium")));
        EXPECT_NE(line, QStringLiteral("./"));
    }
    const QImage caution = screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"),
                                            QStringLiteral("PrivacyDoneViewController-Light-caution"));
    EXPECT_FALSE(screengrab::isOneFlatColour(caution));

    ASSERT_TRUE(pumpUntil([&] {
        const auto sent = events();
        return !sent.empty() && sent.back().rfind("Privacy:CleanSuccess|", 0) == 0;
    }));
    const std::string report = events().back();
    // The success report names what failed as category and kind, but carries no home path and no
    // visited host.
    EXPECT_NE(report.find(R"("Chrome, Visit History: )"), std::string::npos) << report;
    EXPECT_EQ(report.find(home_.string()), std::string::npos);
    EXPECT_EQ(report.find("example"), std::string::npos) << "no visited host leaves the machine";
}

TEST_F(PrivacyTicksTest, BackRescanAndAnEmptyCleanAskFirstAndSendTheirRows) {
    // The scripted presenter answers each alert with the next queued value. The step titles pair
    // 1001 with Cancel and 1000 with confirm. ScopedService installs it only for this test's
    // scope.
    auto script = std::make_shared<kit::ScriptedAlertPresenter>();
    kit::ScopedService<kit::AlertPresenter> installed(script);
    done()->startDelay = 1ms;
    struct Step {
        const char* what;
        std::function<void()> act;
        int page;
        std::vector<std::string> rows;
    };
    const std::vector<Step> steps{
        {"Back answered Cancel stays and sends nothing", [&] { script->enqueue(1001); doing()->backBtn->click(); }, 1, {}},
        {"Clean with nothing ticked only records the click", [&] { doing()->cleanBtn->click(); }, 1, {"Privacy:ClickClean|"}},
        {"Back confirmed goes home", [&] { script->enqueue(1000); doing()->backBtn->click(); }, 0, {"Privacy:Interrupt|"}},
    };
    // Counts the events already seen, so each step compares only the rows it added.
    std::size_t seen = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        pump(200);
        EXPECT_EQ(container_->selectedTabViewItemIndex(), step.page);
        const auto sent = events();
        // Compares only the rows sent since the previous step against that step's expected rows.
        EXPECT_EQ(std::vector<std::string>(sent.begin() + std::ptrdiff_t(seen), sent.end()), step.rows);
        seen = sent.size();
    }
    EXPECT_FALSE(QVPrivacyScanService::shared().isRunning()) << "Back starts no scan";
    // Only the two Back clicks asked; Clean with nothing ticked showed no alert.
    EXPECT_EQ(script->shown().size(), 2u);

    // Re-Scan: back home and a new scan from there.
    bool shown = false;
    // Back left the container on home, so the results page is shown again before Re-Scan is tried.
    container_->transitionView(0, 1, [&](int) { shown = true; });
    ASSERT_TRUE(pumpUntil([&] { return shown; }));
    // Queues a confirm answer for the alert that Re-Scan shows.
    script->enqueue(1000);
    doing()->rescanBtn->click();
    ASSERT_TRUE(pumpUntil([&] {
        const auto rows = events();
        return std::find(rows.begin(), rows.end(), "Privacy:Start|") != rows.end();
    }));
    const auto rows = events();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Privacy:Rescan|"), rows.end());
}

TEST_F(PrivacyTicksTest, ResultsInTheDarkLook) {
    const QImage light = screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"),
                                          QStringLiteral("PrivacyDoingViewController-Light-ticks"));
    // Switches to the dark look. updateView then restyles the results page, and pump lets the
    // repaint happen before the grab.
    useLook(true);
    doing()->updateView();
    pump(300);
    const QImage dark = screengrab::grab(*container_->view(), QStringLiteral("app_tests/privacy"),
                                         QStringLiteral("PrivacyDoingViewController-Dark-results"));
    EXPECT_FALSE(screengrab::isOneFlatColour(dark));
    // The dark grab's mean lightness must be at least 0.2 below the light grab's.
    EXPECT_LT(screengrab::meanLightness(dark) + 0.2, screengrab::meanLightness(light));
    EXPECT_EQ(leftTitles(), (std::vector<std::string>{"Chrome", "Firefox"})) << "a restyle reloads the same rows";
}

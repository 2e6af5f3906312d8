/*
 * Tests of the uninstaller results screen over a fixed tree: an All category holding Foo, with
 * four items including a folder of two, and Bar, with one item. item and application build the
 * records and set each child's link to its parent, and SetUp hands the tree and its two models to
 * the driver, shows tab 1 and reloads the review. The tests cover the list order, how ticks roll
 * up from items through folders to the application's check image, and search filtering. They also
 * cover the sort menu's tags, select-all on either side, Clean held while tick writes are pending,
 * the alerts behind Clean, Back and Rescan, screenshots in both looks, and item lists prepared off
 * the GUI thread.
 */
#include "UninstallerScreenFixture.h"
#include "LookForTests.h"

#include "Data&DD/DetailInfoDD.h"
#include "Data&DD/UninstallerInfoDD.h"
#include "Util/UIInfo.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "View/SearchTextField.h"
#include "View/StartButton.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"

using kelvra::CategoryInformation;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformation;
using kelvra::FileInformationPtr;

namespace {

// The record's URL is /h/ plus its title; the argument third from the end is 1 for a record with
// no children and 0 otherwise, and each child's parentFileInfo is set to the new record.
FileInformationPtr item(const std::string& title, std::int64_t size,
                        std::vector<FileInformationPtr> children = {}) {
    auto file = std::make_shared<FileInformation>(
        0, 0, 0, title, "", size, kelvra::Date{}, platform::foundation::URL::fileURL("/h/" + title), "", true,
        false, std::any(), children, nullptr, children.empty() ? 1 : 0, 0, nullptr);
    for (const auto& child : children) child->parentFileInfo = file;
    return file;
}

CategoryInformationPtr application(std::int64_t finderID, const std::string& title,
                                   std::vector<FileInformationPtr> items) {
    // An application's size is the sum of its items' sizes: Foo is 10 + 20 + 30 + 5 = 65, and Bar
    // is 7.
    std::int64_t size = 0;
    for (const auto& file : items) size += file->size;
    auto app = std::make_shared<CategoryInformation>(0, finderID, title, "", size, "", 6,
                                                     std::vector<platform::foundation::URL>{}, items, nullptr,
                                                     std::any(), 0, false);
    for (const auto& file : items) file->parentCategoryInfo = app;
    return app;
}

}  // namespace

class UninstallerDoingTest : public UninstallerScreenFixture {
protected:
    void SetUp() override {
        UninstallerScreenFixture::SetUp();
        // The folder's size of 30 matches its children's 12 + 18.
        folder = item("Folder", 30, {item("inner-one", 12), item("inner-two", 18)});
        foo =
            application(0, "Foo", {item("Ärger.log", 10), item("ärger-cache", 20), folder, item("Other", 5)});
        bar = application(1, "Bar", {item("bar-data", 7)});
        // All has size 0 and no items of its own; it holds Foo and Bar only as child categories.
        auto all = std::make_shared<CategoryInformation>(
            0, 0, "All", "", 0, "", 6, std::vector<platform::foundation::URL>{},
            std::vector<FileInformationPtr>{}, nullptr, std::any(), 0, false);
        all->childrenCateogry = std::vector<CategoryInformationPtr>{foo, bar};
        driver.scanedFeatureInformation = std::make_shared<kelvra::FeatureInformation>(
            0, 0, "", "Uninstaller", "", std::vector<CategoryInformationPtr>{all}, nullptr, std::any());
        // Only Foo and Bar get category models, in that order.
        driver.categoryInformationModels = {std::make_shared<QVCategoryModel>(foo),
                                            std::make_shared<QVCategoryModel>(bar)};
        container->view()->show();
        // Tab 1 is the results screen; the Back test expects tab 0 after a confirmed back.
        container->setSelectedTabViewItemIndex(1);
        pump();
        doing->reviewReload();
        pump();
    }

    FileInformationPtr folder;
    CategoryInformationPtr foo;
    CategoryInformationPtr bar;
};

TEST_F(UninstallerDoingTest, ApplicationsListedLargestFirstNoneChosenOutlineHidden) {
    ASSERT_EQ(doing->categoryInfoDD->data.size(), 2u);
    // Foo at 65 comes before Bar at 7 under the default order, size descending.
    EXPECT_EQ(doing->categoryInfoDD->data[0]->categoryInformation, foo);
    EXPECT_EQ(doing->categoryInfoDD->currentIndex, -1);
    EXPECT_FALSE(doing->rightOutlineView->isVisible());
    EXPECT_FALSE(doing->rightSelectAll->isEnabled());
}

TEST_F(UninstallerDoingTest, TicksRollUpToTheApplication) {
    doing->categorySelectAction(rowOf(foo));
    pump();
    ASSERT_TRUE(doing->rightOutlineView->isVisible());
    const auto items = foo->childrens;  // Ärger.log, ärger-cache, Folder, Other
    struct Step {
        std::string what;
        std::function<void()> act;
        // A state of 1 means ticked, 0 unticked and -1 mixed, which is how the check image below
        // is chosen.
        std::int64_t folderState;
        std::int64_t appState;
    };
    // Ticking Ärger.log leaves Foo mixed. Ticking the folder ticks it, and ticking the last two
    // items completes Foo. Unticking one child inside the folder makes both the folder and Foo
    // mixed. The application box then ticks everything, and a second click clears it.
    const std::vector<Step> steps{
        {"one item", [&] { clickItem(items[0]); }, 0, -1},
        {"a folder ticks its children", [&] { clickItem(folder); }, 1, -1},
        {"the rest",
         [&] {
             clickItem(items[1]);
             clickItem(items[3]);
         },
         1, 1},
        {"one child inside the folder",
         [&] {
             // The folder is expanded so that its child has a row to click.
             doing->rightOutlineView->expandItem(DetailInfoDD::itemOf(folder));
             pump();
             clickItem(folder->childrens[0]);
         },
         -1, -1},
        {"the application box ticks everything", [&] { clickApplication(foo); }, 1, 1},
        {"and unticks everything", [&] { clickApplication(foo); }, 0, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(folder->state, step.folderState);
        EXPECT_EQ(foo->state, step.appState);
        auto* cell = qobject_cast<CategoryInfoCellView*>(doing->leftTableView->view(0, rowOf(foo), true));
        ASSERT_TRUE(cell);
        const QString expected = step.appState == 1   ? cell->checkButton->checkedselected
                                 : step.appState == 0 ? cell->checkButton->uncheckselected
                                                      : cell->checkButton->mixedselected;
        // The application row's check image must match the state just reached.
        EXPECT_EQ(cell->checkButton->image().name(), expected);
    }
    // Bar is never touched in any step.
    EXPECT_EQ(bar->state, 0);
}

TEST_F(UninstallerDoingTest, SearchFiltersTopRowsIgnoringCaseAcrossScripts) {
    doing->categorySelectAction(rowOf(foo));
    struct Case {
        QString keyword;
        std::size_t rows;
    };
    // ÄRGER matches Ärger.log and ärger-cache whatever their case. inner matches nothing, because
    // only top rows are searched and not the folder's children. An empty keyword brings back all
    // four rows.
    for (const auto& c : std::vector<Case>{{QStringLiteral("ÄRGER"), 2},
                                           {QStringLiteral("inner"), 0},
                                           {QStringLiteral("zzz"), 0},
                                           {QString(), 4}}) {
        SCOPED_TRACE(c.keyword.toStdString());
        doing->searchInputTextField->setStringValue(c.keyword);
        doing->controlTextDidChange();
        pump();
        EXPECT_EQ(doing->detailInfoDD->filteredData.size(), c.rows);
        // With no rows to show, the outline is hidden and its select-all and popup are disabled.
        EXPECT_EQ(doing->rightOutlineView->isVisible(), c.rows > 0);
        EXPECT_EQ(doing->rightSelectAll->isEnabled(), c.rows > 0);
        EXPECT_EQ(doing->rightPopupBtn->isEnabled(), c.rows > 0);
    }
    EXPECT_EQ(doing->categoryInfoDD->data.size(), 2u) << "the application list is never filtered";
    EXPECT_EQ(doing->searchInputTextField->focusPolicy(), Qt::ClickFocus);
}

TEST_F(UninstallerDoingTest, SortMenusTellKeysFromDirectionsByTag) {
    struct Case {
        int tag;
        QString by;
        QString direction;
    };
    auto* popup = doing->leftPopupBtn.data();
    EXPECT_EQ(doing->categoryInfoDD->sortBy, QStringLiteral("Size"));
    EXPECT_EQ(doing->categoryInfoDD->sortDirection, QStringLiteral("Descending"));
    // Tags 0 and 1 choose the key and tags 3 and 4 the direction. Choosing a key keeps the current
    // direction, so tag 0 gives Name Descending. Choosing tag 1 twice in a row changes nothing.
    for (const auto& c : std::vector<Case>{{0, "Name", "Descending"},
                                           {3, "Name", "Ascending"},
                                           {1, "Size", "Ascending"},
                                           {1, "Size", "Ascending"},
                                           {4, "Size", "Descending"}}) {
        SCOPED_TRACE(c.tag);
        popup->choose(popup->indexOfItemWithTag(c.tag));
        EXPECT_EQ(doing->categoryInfoDD->sortBy, c.by);
        EXPECT_EQ(doing->categoryInfoDD->sortDirection, c.direction);
        for (auto* entry : popup->itemArray()) {
            // Exactly two items are on, the key and the direction: Size Ascending checks tags 1
            // and 3 and no other.
            const bool on = entry->tag() == (c.by == "Name" ? 0 : 1) ||
                            entry->tag() == (c.direction == "Ascending" ? 3 : 4);
            EXPECT_EQ(entry->state() == kit::MenuItem::OnState, on) << entry->tag();
        }
    }
    // The loop ends on Size Descending, so Foo at 65 leads; ascending then puts Bar at 7 first.
    EXPECT_EQ(doing->categoryInfoDD->data[0]->categoryInformation, foo);
    popup->choose(popup->indexOfItemWithTag(3));
    EXPECT_EQ(doing->categoryInfoDD->data[0]->categoryInformation, bar) << "ascending by size";
}

TEST_F(UninstallerDoingTest, SelectAllTicksEveryApplicationThenUnticks) {
    doing->leftSelectAllBtn->click();
    // Tick writes finish later, so the test pumps until none are pending before reading any state.
    ASSERT_TRUE(pumpUntil([&] { return doing->pendingCheckWrites() == 0; }));
    EXPECT_EQ(foo->state, 1);
    EXPECT_EQ(bar->state, 1);
    // Select-all also reaches items inside folders.
    EXPECT_EQ(folder->childrens[1]->state, 1);
    doing->leftSelectAllBtn->click();
    ASSERT_TRUE(pumpUntil([&] { return doing->pendingCheckWrites() == 0; }));
    EXPECT_EQ(foo->state, 0);
    EXPECT_EQ(bar->state, 0);

    // On the right, a filtered select-all leaves the application mixed.
    doing->categorySelectAction(rowOf(foo));
    doing->searchInputTextField->setStringValue(QStringLiteral("ärger"));
    doing->controlTextDidChange();
    // With the ärger filter, the right select-all ticks only the two matching top rows; the folder
    // and Other stay unticked, which leaves Foo mixed.
    doing->rightSelectAll->click();
    ASSERT_TRUE(pumpUntil([&] { return doing->pendingCheckWrites() == 0; }));
    EXPECT_EQ(foo->childrens[0]->state, 1);
    EXPECT_EQ(foo->childrens[1]->state, 1);
    EXPECT_EQ(folder->state, 0);
    EXPECT_EQ(foo->state, -1);
}

TEST_F(UninstallerDoingTest, CleanIsHeldWhileTicksArePending) {
    doing->categorySelectAction(rowOf(foo));
    const int row = doing->rightOutlineView->rowForItem(DetailInfoDD::itemOf(foo->childrens[0]));
    auto* cell = qobject_cast<DetailInfoCellView*>(doing->rightOutlineView->view(0, row, true));
    ASSERT_TRUE(cell);
    // Clicking the first row's box starts a write; while it is pending Clean is disabled, and a
    // direct cleanAction records no event.
    cell->checkBtn->click();
    EXPECT_GT(doing->pendingCheckWrites(), 0);
    EXPECT_FALSE(doing->cleanBtn->isEnabled());
    doing->cleanAction();
    EXPECT_TRUE(events.empty()) << "a Clean while a tick is pending is not taken";
    ASSERT_TRUE(pumpUntil([&] { return doing->pendingCheckWrites() == 0; }));
    EXPECT_TRUE(doing->cleanBtn->isEnabled());
}

TEST_F(UninstallerDoingTest, CleanWithNothingTickedShowsTheNoticeAndSendsOnlyClickClean) {
    // With nothing ticked, Clean only shows the Error notice and records ClickClean, and the
    // screen stays on tab 1.
    doing->cleanAction();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown()[0].messageText, QStringLiteral("Error"));
    EXPECT_EQ(alerts->shown()[0].informativeText, QStringLiteral("No file selected"));
    EXPECT_EQ(eventNames(), std::vector<std::string>{"AppUninstaller:ClickClean"});
    EXPECT_FALSE(doing->isCleaning);
    EXPECT_EQ(container->selectedTabViewItemIndex(), 1);
}

TEST_F(UninstallerDoingTest, BackAndRescanAskFirst) {
    // Each alert is answered with the next queued button; Cancel turns both actions into no-ops
    // that record no event.
    alerts->enqueueButton(QStringLiteral("Cancel"));
    doing->backAction();
    alerts->enqueueButton(QStringLiteral("Cancel"));
    doing->rescanAction();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(container->selectedTabViewItemIndex(), 1);
    // Confirming Back returns to tab 0 and records Uninstaller:Interrupt.
    alerts->enqueueButton(QStringLiteral("Confirm"));
    doing->backAction();
    ASSERT_TRUE(pumpUntil([&] { return container->selectedTabViewItemIndex() == 0; }));
    EXPECT_EQ(eventNames(), std::vector<std::string>{"Uninstaller:Interrupt"});
    // The second alert shown, the one from Rescan, asks whether to reset the results and start
    // over.
    EXPECT_EQ(alerts->shown()[1].messageText,
              QStringLiteral("Do you want to reset current scan results and start over?"));
}

TEST_F(UninstallerDoingTest, ResultsScreenDrawsTheChosenRowInBothLooks) {
    // The array is indexed by the bool: 0 for light and 1 for dark.
    double lightness[2] = {0, 0};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "Dark" : "Light");
        useLook(dark);
        doing->updateView();
        doing->categorySelectAction(rowOf(foo));
        pump();
        const QImage image =
            screengrab::grab(*container->view(), QStringLiteral("app_tests/uninstaller"),
                             QStringLiteral("UninstallerDoingViewController-%1-results")
                                 .arg(dark ? QStringLiteral("Dark") : QStringLiteral("Light")));
        EXPECT_EQ(image.size(), QSize(800, 600));
        EXPECT_FALSE(screengrab::isOneFlatColour(image));
        lightness[dark] = screengrab::meanLightness(image);
        auto* cell = qobject_cast<CategoryInfoCellView*>(doing->leftTableView->view(0, rowOf(foo), false));
        ASSERT_TRUE(cell && cell->backgroundView);
        // The probe sits 4 pixels in from the left edge of the chosen row's background, halfway
        // down, in container coordinates.
        const QPoint probe =
            cell->backgroundView->mapTo(container->view(), QPoint(4, cell->backgroundView->height() / 2));
        EXPECT_TRUE(screengrab::near(
            image.pixelColor(probe),
            UIInfo::defaults().nsColor(QStringLiteral("CategoryRowSelectedBackgroundColor")), 3))
            << image.pixelColor(probe).name().toStdString();
    }
    // The dark screenshot is darker overall than the light one.
    EXPECT_LT(lightness[1], lightness[0]);
}

// Long item lists are prepared off the GUI thread (here every list counts as long): the outline keeps the
// last list until the new one is ready and ends with the latest choice; a right "Select All" of rows about
// to be replaced is refused; an application's tick reaches the rows drawn once its list is back.
TEST_F(UninstallerDoingTest, LongItemListsArePreparedAsideAndOnlyTheLatestIsShown) {
    // With the threshold at 1, even Bar's single item takes the off-thread path, so each choice
    // below has to wait for loaded().
    doing->listPreparedAsideFrom = 1;
    const auto listed = [&] {
        std::vector<std::string> titles;
        for (int row = 0; row < doing->rightOutlineView->numberOfRows(); ++row) {
            titles.push_back(DetailInfoDD::recordOf(doing->rightOutlineView->itemAtRow(row))->title);
        }
        return titles;
    };
    const auto loaded = [&] { return pumpUntil([&] { return !doing->isListLoading(); }); };
    // These are Foo's rows under size descending: Folder 30, ärger-cache 20, Ärger.log 10, Other
    // 5.
    const std::vector<std::string> fooRows{"Folder", "ärger-cache", "Ärger.log", "Other"};

    doing->categorySelectAction(rowOf(foo));
    EXPECT_TRUE(doing->isListLoading());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(listed(), fooRows);

    doing->categorySelectAction(rowOf(bar));
    EXPECT_EQ(listed(), fooRows) << "the last list stays until the new one is ready";
    doing->rightSelectAll->click();
    EXPECT_EQ(doing->pendingCheckWrites(), 0) << "Foo's rows are on screen but Bar is chosen: refused";
    // The search changes and Foo is chosen again before Bar's list has arrived; only Foo's
    // filtered list may be shown in the end.
    doing->searchInputTextField->setStringValue(QStringLiteral("ÄRGER"));
    doing->controlTextDidChange();
    doing->categorySelectAction(rowOf(foo));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(listed(), (std::vector<std::string>{"ärger-cache", "Ärger.log"}));
    // The refused select-all ticked nothing in Foo or in Bar.
    for (const auto& file : foo->childrens) EXPECT_EQ(file->state, 0) << file->title;
    EXPECT_EQ(bar->childrens[0]->state, 0);
    doing->searchInputTextField->setStringValue(QString());
    doing->controlTextDidChange();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(listed(), fooRows);

    // The application's box: its items tick, and the rows drawn show it once the list is back.
    const auto boxOfFirstRow = [&] {
        auto* cell = qobject_cast<DetailInfoCellView*>(doing->rightOutlineView->view(0, 0, false));
        // The result is (-1, -1) when the first row has no cell or no check button yet.
        return cell && cell->checkBtn ? cell->checkBtn->mapTo(container->view(), QPoint(0, 0)) : QPoint(-1, -1);
    };
    const QPoint box = boxOfFirstRow();
    ASSERT_NE(box, QPoint(-1, -1));
    // This grab is taken before the tick so the box's pixels can be compared afterwards.
    const QImage before = container->view()->grab().toImage();
    // Ticking Foo reloads its list, so the test waits for it; the first row then uses the checked,
    // unselected image, and its box stays in the same place.
    clickApplication(foo);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(foo->state, 1);
    EXPECT_EQ(folder->childrens[1]->state, 1);
    EXPECT_EQ(listed(), fooRows);
    auto* first = qobject_cast<DetailInfoCellView*>(doing->rightOutlineView->view(0, 0, false));
    ASSERT_TRUE(first && first->checkBtn);
    EXPECT_EQ(first->checkBtn->image().name(), first->checkBtn->checkedunselect);
    const QImage after = screengrab::grab(*container->view(), QStringLiteral("app_tests/uninstaller"),
                                          QStringLiteral("UninstallerDoingViewController-long-list-ticked"));
    ASSERT_EQ(boxOfFirstRow(), box);
    const QRect boxArea(box, first->checkBtn->size());
    EXPECT_NE(before.copy(boxArea), after.copy(boxArea)) << "the first row's box is drawn ticked";
    EXPECT_FALSE(screengrab::isOneFlatColour(after.copy(boxArea)));

    // The screen goes away while a list is being prepared: the answer is dropped, its lists let go.
    doing->categorySelectAction(rowOf(bar));
    ASSERT_TRUE(doing->isListLoading());
    const auto barItem = bar->childrens[0];
    // Destroying the container ends the screen while Bar's list is still being prepared, and doing
    // is cleared along with it.
    container.reset();
    doing = nullptr;
    // Only Bar's children and barItem should own the item now; a copy still held by the dropped
    // list would keep the count above 2.
    EXPECT_TRUE(pumpUntil([&] { return barItem.use_count() == 2; })) << "held by Bar and this test only";
}

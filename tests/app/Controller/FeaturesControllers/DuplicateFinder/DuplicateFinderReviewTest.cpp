/*
 * Tests the review screen, DuplicateFinderDoingViewController, on results built by hand with
 * MadeResult, and ends with scans of real files through all three screens. Tick changes on the
 * review are written asynchronously, so the helpers wait for pendingCheckWrites to reach zero
 * before reading record states or the count line. In the records, 1 is ticked, 0 is unticked and
 * -1 is partly ticked, as the checks on groups show. The count line always counts the whole
 * published result, not the chosen category's view. show() publishes a result to the shared scan
 * service and reloads the review, and SetUp clears that service so each test starts empty.
 */
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoingViewController.h"
#include "LookForTests.h"
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderStoryboard.h"
#include "DuplicateFinderFixture.h"

#include "../../../Service/ScanService/DuplicateTree.h"
#include "Data&DD/DuplicateCategoryInfoDD.h"
#include "Data&DD/DuplicateDetailInfoDD.h"
#include "Util/DispatchConfig.h"
#include "Util/LocalizationInfo.h"
#include "Util/Util.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "View/PaddingButton.h"
#include "View/SearchTextField.h"
#include "View/StartButton.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"
#include "kit/TextField.h"

#include <set>

namespace fs = std::filesystem;
using duplicatetree::KiB;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformationPtr;
using platform::foundation::URL;

namespace {

// A category record with only a title and size set by the caller.
CategoryInformationPtr category(const std::string& title, std::int64_t size = 0) {
    return std::make_shared<kelvra::CategoryInformation>(0, 0, title, "", size, "", 1, std::vector<URL>{},
                                                         std::vector<FileInformationPtr>{}, nullptr, std::any{}, 1,
                                                         false);
}

// An empty path gives a record whose URL is built from an empty string; group records use this.
FileInformationPtr record(const std::string& title, std::int64_t size, const std::string& path = "") {
    return std::make_shared<kelvra::FileInformation>(
        0, 0, 0, title, "", size, kelvra::Date{}, path.empty() ? URL::fileURL("", false) : URL::fileURL(path), "",
        true, false, std::any{}, std::vector<FileInformationPtr>{}, nullptr, 1, 0, nullptr);
}

// A result made by hand: "All" holding the groups, filed under the kinds named.
struct MadeResult {
    CategoryInformationPtr all = category("All");
    std::map<std::string, CategoryInformationPtr> kinds;

    MadeResult() {
        std::vector<CategoryInformationPtr> children;
        // Each of the six kinds is a child of All and points back to it, in this order. The review
        // lists empty kinds in this order too.
        for (const char* title : {"Folder", "Document", "Media", "Picture", "Other", "Archive"}) {
            kinds[title] = category(title);
            kinds[title]->parentCategory = all;
            children.push_back(kinds[title]);
        }
        all->childrenCateogry = children;
    }
    // The group's size is the sum of its copies, and that sum is added once to All and once to
    // each kind named. For example, add("pair.bin", {100, 100}, {"Document"}) gives a 200-byte
    // group, adds 200 to All and adds 200 to Document. Each copy gets its own path
    // /made/<title>/<index>.
    FileInformationPtr add(const std::string& title, std::vector<std::int64_t> sizes,
                           const std::vector<std::string>& under) {
        auto group = record(title, 0);
        group->parentCategoryInfo = all;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            auto copy = record(title, sizes[i], "/made/" + title + "/" + std::to_string(i));
            copy->parentFileInfo = group;
            group->childrens.push_back(copy);
            group->size += sizes[i];
        }
        all->childrens.push_back(group);
        all->size += group->size;
        for (const auto& kind : under) {
            kinds[kind]->childrens.push_back(group);
            kinds[kind]->size += group->size;
        }
        return group;
    }
    // The review reads both of these on reload. categoryInformationModels is derived from All by
    // publishable, not from kinds directly.
    void publish() const {
        auto& scanner = DuplicateFinderScanSerive::shared();
        scanner.scanResult = all;
        scanner.categoryInformationModels = DuplicateFinderScanSerive::publishable(all);
    }
};

// The copies' states in their order in the group.
std::vector<std::int64_t> states(const FileInformationPtr& group) {
    std::vector<std::int64_t> out;
    for (const auto& copy : group->childrens) out.push_back(copy->state.load());
    return out;
}

class DuplicateFinderReviewTest : public DuplicateFinderFixture {
protected:
    // First checks that the registered storyboard builds a container holding a review screen at
    // index 1. That container is then deleted, and a fresh review controller is given to
    // setUpFeature.
    void SetUp() override {
        registerDuplicateFinderStoryboard();
        auto* made = qobject_cast<FeaturesTabViewController*>(
            kit::Builder::shared().instantiateController(QStringLiteral("Duplicates Finder")));
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->childViewControllers().size(), 3u);
        doing_ = qobject_cast<DuplicateFinderDoingViewController*>(made->childViewControllers()[1]);
        ASSERT_NE(doing_, nullptr) << "the registered container holds the review screen at 1";
        delete made;
        doing_ = new DuplicateFinderDoingViewController();
        setUpFeature(doing_);
        DuplicateFinderScanSerive::shared().scanResult = nullptr;
        DuplicateFinderScanSerive::shared().categoryInformationModels.clear();
    }

    // Tab 1 is selected before reviewReload so that the reload happens on the shown screen. The
    // pump lets the outline draw its rows.
    void show(const MadeResult& made) {
        made.publish();
        container_->setSelectedTabViewItemIndex(1);
        doing_->reviewReload();
        pump(40);
    }
    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        for (const auto& node : doing_->categoryInfoDD->data) titles.push_back(node->categoryInformation->title);
        return titles;
    }
    std::vector<std::string> listedGroups() {
        std::vector<std::string> titles;
        for (const auto& group : doing_->detailInfoDD->filteredData) titles.push_back(group->title);
        return titles;
    }
    // rowForItem gives a negative row when the item is not in the outline, for example a copy of a
    // collapsed group, and the helper then returns nullptr.
    DetailInfoCellView* cellOf(const FileInformationPtr& item) {
        const int row = doing_->rightOutlineView->rowForItem(DetailInfoDD::itemOf(item));
        return row < 0 ? nullptr : qobject_cast<DetailInfoCellView*>(doing_->rightOutlineView->view(0, row, true));
    }
    // Waits for the tick's asynchronous write, then pumps once more so cells and the count line
    // are redrawn.
    void clickCheck(const FileInformationPtr& item) {
        auto* cell = cellOf(item);
        ASSERT_TRUE(cell && cell->checkBtn);
        cell->checkBtn->click();
        ASSERT_TRUE(pumpUntil([&] { return doing_->pendingCheckWrites() == 0; }));
        pump(20);
    }
    void waitForWrites() {
        ASSERT_TRUE(pumpUntil([&] { return doing_->pendingCheckWrites() == 0; }));
        pump(40);
    }

    DuplicateFinderDoingViewController* doing_ = nullptr;
};

}  // namespace

// Each case starts from the given copy states. For sizes {9, 4, 6}, the 4 at index 1 is kept (0)
// and the others are ticked. For {7, 3, 3}, the first of the two 3s is kept. A copy at -2 ends at
// 0, not ticked. In every case the group ends partly ticked (-1).
TEST_F(DuplicateFinderReviewTest, AutoSelectKeepsTheFirstOfTheSmallestCopies) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> sizes;
        std::vector<std::int64_t> before;
        std::vector<std::int64_t> after;
    };
    for (const auto& c : std::vector<Case>{
             {"equal copies: the first stays", {5, 5, 5}, {0, 0, 0}, {0, 1, 1}},
             {"the smallest stays", {9, 4, 6}, {1, 1, 1}, {1, 0, 1}},
             {"of two equally small, the earlier", {7, 3, 3}, {0, 0, 0}, {1, 0, 1}},
             {"a hidden copy is never ticked", {5, 5, 5}, {0, -2, 0}, {0, 0, 1}},
         }) {
        SCOPED_TRACE(c.name);
        MadeResult made;
        auto group = made.add("g", c.sizes, {});
        for (std::size_t i = 0; i < c.before.size(); ++i) group->childrens[i]->state = c.before[i];
        DuplicateFinderDoingViewController::autoSelectGroup(group);
        EXPECT_EQ(states(group), c.after);
        EXPECT_EQ(group->state.load(), -1);
    }
    // A copy at the keeper's place stays too; a group without copies is left alone.
    MadeResult made;
    auto group = made.add("g", {5, 5, 5}, {});
    // The third copy takes the keeper's URL, so it is kept like the keeper and only the middle
    // copy is ticked.
    group->childrens[2]->url = group->childrens[0]->url;
    DuplicateFinderDoingViewController::autoSelectGroup(group);
    EXPECT_EQ(states(group), (std::vector<std::int64_t>{0, 1, 0}));
    // A group without copies keeps its state 1 untouched.
    auto empty = made.add("e", {}, {});
    empty->state = 1;
    DuplicateFinderDoingViewController::autoSelectGroup(empty);
    EXPECT_EQ(empty->state.load(), 1);
}

TEST_F(DuplicateFinderReviewTest, TheCategoryListKeepsEmptyKindsLastDimmedAndUnselectable) {
    std::vector<QVCategoryModelPtr> nodes;
    for (const auto& [title, size] : std::vector<std::pair<std::string, std::int64_t>>{
             {"Five", 5}, {"ZeroA", 0}, {"Seven", 7}, {"ZeroB", 0}}) {
        auto made = category(title, size);
        made->state = 1;
        nodes.push_back(std::make_shared<QVCategoryModel>(made));
    }
    // Built on its own, outside the review, with a selection callback that does nothing.
    DuplicateCategoryInfoDD list({}, 46, [](int) {});
    list.reloadData(nodes);
    std::vector<std::string> order;
    for (const auto& node : list.data) order.push_back(node->categoryInformation->title);
    // Kinds with a size keep their given order, Five before Seven, and empty kinds follow in their
    // given order; there is no sorting by size.
    EXPECT_EQ(order, (std::vector<std::string>{"Five", "Seven", "ZeroA", "ZeroB"})) << "never sorted";
    // An empty reload leaves the previous rows in place.
    list.reloadData({});
    EXPECT_EQ(list.data.size(), 4u) << "an empty list keeps the rows";

    kit::TableView table;
    table.addTableColumn({QStringLiteral("category"), 230});
    table.resize(230, 400);
    table.setDataSource(&list);
    table.setDelegate(&list);
    table.reloadData();
    table.show();
    pump();
    // Row 1 is Seven, with a size, and row 2 is ZeroA, the first empty kind.
    auto* full = qobject_cast<CategoryInfoCellView*>(table.view(0, 1, true));
    auto* empty = qobject_cast<CategoryInfoCellView*>(table.view(0, 2, true));
    ASSERT_TRUE(full && empty);
    EXPECT_DOUBLE_EQ(full->alphaValue(), 1.0);
    EXPECT_NEAR(empty->alphaValue(), 0.4, 1e-9);
    EXPECT_FALSE(empty->isEnabled);
    EXPECT_EQ(list.data[2]->categoryInformation->state.load(), 0) << "an empty kind is unticked in the record";
    int chosen = -1;
    list.selectRowAction = [&chosen](int row) { chosen = row; };
    // Selecting the empty row must not reach selectRowAction, while the full row passes its index
    // through.
    list.shouldSelectRow(table, 2);
    EXPECT_EQ(chosen, -1);
    list.shouldSelectRow(table, 1);
    EXPECT_EQ(chosen, 1);
}

TEST_F(DuplicateFinderReviewTest, TicksFollowGroupsAndTheLineCountsTheWholeResult) {
    MadeResult made;
    auto pair = made.add("pair.bin", {100, 100}, {"Document"});
    auto triple = made.add("triple.jpg", {300, 300, 300}, {"Picture", "Other"});
    // Pair and triple together hold 5 copies, and the count line shows that total.
    show(made);
    // All comes first, then the kinds with groups in their MadeResult order, then the empty kinds
    // in theirs.
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"All", "Document", "Picture", "Other", "Folder", "Media",
                                                      "Archive"}));
    // The triple has 900 bytes and the pair 200, so the triple is listed first.
    EXPECT_EQ(listedGroups(), (std::vector<std::string>{"triple.jpg", "pair.bin"})) << "largest first";
    const auto line = [](int ticked, std::int64_t bytes) {
        return QString::number(ticked) + QStringLiteral(" / ") +
               LocalizationInfo::valueOf(QStringLiteral("### Files Selected")).replace(QStringLiteral("###"),
                                                                                     QStringLiteral("5")) +
               QLatin1Char('\n') + QString::fromStdString(Util::convertToString(bytes));
    };
    EXPECT_EQ(doing_->countLabel->stringValue(), line(0, 0));

    // Group rows have no reveal button; copy rows do.
    doing_->rightOutlineView->expandItem(DetailInfoDD::itemOf(pair), false);
    pump();
    ASSERT_NE(cellOf(pair), nullptr);
    EXPECT_FALSE(cellOf(pair)->openBtn->isVisibleTo(cellOf(pair)));
    EXPECT_TRUE(cellOf(pair->childrens[0])->openBtn->isVisibleTo(cellOf(pair->childrens[0])));
    EXPECT_EQ(cellOf(pair->childrens[0])->checkBtn->accessibleName(), QStringLiteral("pair.bin"));

    clickCheck(pair->childrens[0]);
    EXPECT_EQ(pair->state.load(), -1);
    EXPECT_EQ(made.all->state.load(), -1);
    clickCheck(pair->childrens[1]);
    // With both copies ticked the pair is fully ticked. All is still partly ticked because the
    // triple has no ticks.
    EXPECT_EQ(pair->state.load(), 1) << "the last unticked copy ticks the group";
    EXPECT_EQ(made.all->state.load(), -1) << "one group of two";
    EXPECT_EQ(doing_->countLabel->stringValue(), line(2, 200));
    // Ticking a group row ticks all of its copies.
    clickCheck(triple);
    EXPECT_EQ(states(triple), (std::vector<std::int64_t>{1, 1, 1}));
    EXPECT_EQ(made.all->state.load(), 1) << "every group ticked";
    clickCheck(pair->childrens[1]);
    // The count is now 4 copies: 100 bytes from the pair and 900 from the triple.
    EXPECT_EQ(pair->state.load(), -1) << "unticking one copy";
    EXPECT_EQ(made.all->state.load(), -1);

    // Another category shows the same records; the line does not change with the view.
    const QString before = doing_->countLabel->stringValue();
    // Picture lists only the triple, which still shows as ticked from the same records.
    doing_->categorySelectAction(2);  // Picture
    pump();
    EXPECT_EQ(listedGroups(), std::vector<std::string>{"triple.jpg"});
    ASSERT_NE(cellOf(triple), nullptr);
    EXPECT_EQ(cellOf(triple)->checkBtn->image().name().left(7), QStringLiteral("Checked"));
    EXPECT_EQ(doing_->countLabel->stringValue(), before);

    // Deselect All unticks the chosen category's groups and copies, not the category record.
    made.kinds["Picture"]->state = 1;
    doing_->deselectAction();
    waitForWrites();
    EXPECT_EQ(states(triple), (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(triple->state.load(), 0);
    EXPECT_EQ(made.kinds["Picture"]->state.load(), 1);
    EXPECT_EQ(pair->childrens[0]->state.load(), 1) << "groups elsewhere keep their ticks";
    // After Deselect All, only the pair's first copy is left ticked: 1 copy, 100 bytes.
    EXPECT_EQ(doing_->countLabel->stringValue(), line(1, 100));
}

TEST_F(DuplicateFinderReviewTest, AutoSelectHoldsCleanUntilItsWritesAreDone) {
    MadeResult made;
    std::vector<FileInformationPtr> groups;
    // Three 10-byte copies per group, so Auto Select keeps the first copy and ticks the other two.
    for (int i = 0; i < 300; ++i) groups.push_back(made.add("g" + std::to_string(i), {10, 10, 10}, {"Other"}));
    show(made);
    doing_->autoSelectAction();
    // While the 300 writes are pending, the buttons that read or change the ticks are disabled.
    EXPECT_FALSE(doing_->cleanBtn->isEnabled());
    EXPECT_FALSE(doing_->autoSelectButton->isEnabled());
    EXPECT_FALSE(doing_->deselectAllButton->isEnabled());
    // Clean is ignored until the writes are done.
    doing_->cleanAction();
    EXPECT_FALSE(doing_->isCleaning) << "no clean over half-applied ticks";
    waitForWrites();
    EXPECT_TRUE(doing_->cleanBtn->isEnabled());
    for (const auto& group : groups) ASSERT_EQ(states(group), (std::vector<std::int64_t>{0, 1, 1}));
    // 300 groups with two ticked copies each give 600.
    EXPECT_TRUE(doing_->countLabel->stringValue().startsWith(QStringLiteral("600 / ")));
    EXPECT_EQ(made.all->state.load(), 0) << "the category's own state is left";
}

TEST_F(DuplicateFinderReviewTest, TheCountLineKeepsUpWithWritesQueuedBehindEachOther) {
    MadeResult made;
    std::vector<FileInformationPtr> groups;
    for (int i = 0; i < 200; ++i) {
        // Sizes {10, 20 + i, 30} make copy 0 always the smallest, so Auto Select gives {0, 1, 1}.
        // Even indices are filed under Document and odd ones under Other.
        groups.push_back(made.add("g" + std::to_string(i), {10, 20 + i, 30}, {i % 2 == 0 ? "Document" : "Other"}));
    }
    show(made);
    // What a walk over every copy of the result shows.
    const auto walked = [&] {
        int all = 0;
        int ticked = 0;
        std::int64_t bytes = 0;
        for (const auto& group : made.all->childrens) {
            for (const auto& copy : group->childrens) {
                ++all;
                if (copy->state.load() == 1) {
                    ++ticked;
                    bytes += copy->size;
                }
            }
        }
        return QString::number(ticked) + QStringLiteral(" / ") +
               LocalizationInfo::valueOf(QStringLiteral("### Files Selected"))
                   .replace(QStringLiteral("###"), QString::number(all)) +
               QLatin1Char('\n') + QString::fromStdString(Util::convertToString(bytes));
    };
    // Auto Select queues one write per group; a group tick, a copy tick and a reload queue behind them.
    auto* first = cellOf(groups[199]);
    ASSERT_TRUE(first && first->checkBtn);
    doing_->autoSelectAction();
    doing_->detailCheckAction(first->checkBtn);
    // Ticks copy 0 of groups[5] directly through the handler, as a checkbox click would.
    doing_->detailCheckHandler(groups[5]->childrens[0], 1, nullptr);
    doing_->reviewReload();
    waitForWrites();
    EXPECT_EQ(states(groups[199]), (std::vector<std::int64_t>{1, 1, 1}));
    EXPECT_EQ(states(groups[5]), (std::vector<std::int64_t>{1, 1, 1}));
    // 200 groups with two ticked copies each, plus the last copy of groups[199] and copy 0 of
    // groups[5], give 402 of 600.
    EXPECT_TRUE(doing_->countLabel->stringValue().startsWith(QStringLiteral("402 / 600")));
    EXPECT_EQ(doing_->countLabel->stringValue(), walked());

    // Deselect All on one kind leaves the other kind's ticks counted.
    doing_->categorySelectAction(1);  // Document
    pump();
    doing_->deselectAction();
    // Unticks copy 2 of groups[1], an Other group.
    doing_->detailCheckHandler(groups[1]->childrens[2], 0, nullptr);
    waitForWrites();
    EXPECT_EQ(states(groups[0]), (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(states(groups[1]), (std::vector<std::int64_t>{0, 1, 0}));
    // Deselecting Document removes its 100 groups' 200 ticks, and groups[1] loses one more: 402 -
    // 200 - 1 = 201.
    EXPECT_TRUE(doing_->countLabel->stringValue().startsWith(QStringLiteral("201 / 600")));
    EXPECT_EQ(doing_->countLabel->stringValue(), walked());

    // Other work on the shared group holds Auto Select's last step back until after the reload has
    // counted again: its change is in that count already and is not added twice.
    auto shared = DispatchConfig::shared().dataHandlerGroup;
    shared.enter();
    doing_->autoSelectAction();
    doing_->reviewReload();
    waitForWrites();
    shared.leave();
    pump(40);
    // Document is still chosen, so Auto Select ticks its 100 groups' two larger copies. That adds
    // 200 to Other's 201, for 401.
    EXPECT_TRUE(doing_->countLabel->stringValue().startsWith(QStringLiteral("401 / 600")));
    EXPECT_EQ(doing_->countLabel->stringValue(), walked());
}

TEST_F(DuplicateFinderReviewTest, ALongListIsPreparedAsideAndTheLatestRequestIsShown) {
    MadeResult made;
    made.add("beta", {30, 30}, {"Document"});
    made.add("Alpha", {10, 10}, {"Document"});
    made.add("gamma", {20, 20}, {"Other"});
    // With this threshold, even three groups are prepared asynchronously, so the test waits for
    // the rows to appear.
    doing_->listPreparedAsideFrom = 2;
    show(made);
    ASSERT_TRUE(pumpUntil([&] { return listedGroups().size() == 3; }));
    // The groups are listed largest first: beta 60, gamma 40, Alpha 20.
    EXPECT_EQ(listedGroups(), (std::vector<std::string>{"beta", "gamma", "Alpha"}));

    // Until the new list is ready the outline keeps the last one.
    doing_->categorySelectAction(1);  // Document
    EXPECT_EQ(listedGroups(), (std::vector<std::string>{"beta", "gamma", "Alpha"}));
    // A sort asked meanwhile applies to the list being prepared, not to the one still shown.
    kit::PopUpButton& popup = *doing_->rightPopupBtn;
    // Tag 0 and then tag 3 are chosen while Document's list is still being prepared. Only the last
    // choice, tag 3, decides its order: Alpha before beta.
    popup.choose(popup.indexOfItemWithTag(0));
    popup.choose(popup.indexOfItemWithTag(3));
    ASSERT_TRUE(pumpUntil([&] { return listedGroups().size() == 2; }));
    pump(40);
    EXPECT_EQ(listedGroups(), (std::vector<std::string>{"Alpha", "beta"}));

    // Two searches in a row: the second one's rows are what stays.
    doing_->searchInputTextField->setStringValue(QStringLiteral("a"));
    doing_->controlTextDidChange(doing_->searchInputTextField);
    doing_->searchInputTextField->setStringValue(QStringLiteral("BET"));
    doing_->controlTextDidChange(doing_->searchInputTextField);
    ASSERT_TRUE(pumpUntil([&] { return listedGroups().size() == 1; }));
    pump(40);
    EXPECT_EQ(listedGroups(), std::vector<std::string>{"beta"});
    EXPECT_TRUE(doing_->isOutlineShown());
    ASSERT_NE(cellOf(made.all->childrens[0]), nullptr) << "the outline lists the prepared rows";
}

TEST_F(DuplicateFinderReviewTest, NothingTickedSearchAndSort) {
    MadeResult made;
    made.add("beta", {30, 30}, {"Document"});
    made.add("Alpha", {10, 10}, {"Document"});
    made.add("gamma", {20, 20}, {"Document"});
    show(made);

    // Nothing is ticked, so Clean shows one "No file selected" alert and the screen stays at tab
    // 1.
    doing_->cleanAction();
    ASSERT_EQ(alerts_->shown().size(), 1u);
    EXPECT_EQ(alerts_->shown().front().informativeText, LocalizationInfo::valueOf(QStringLiteral("No file selected")));
    EXPECT_FALSE(doing_->isCleaning);
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 1);

    kit::PopUpButton& popup = *doing_->rightPopupBtn;
    // Tag 0 orders the groups gamma, beta, Alpha; tag 3 orders them Alpha, beta, gamma; tag 1
    // orders them by size from small to large (20, 40, 60).
    popup.choose(popup.indexOfItemWithTag(0));
    EXPECT_EQ(listedGroups(), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    popup.choose(popup.indexOfItemWithTag(3));
    EXPECT_EQ(listedGroups(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    popup.choose(popup.indexOfItemWithTag(1));
    EXPECT_EQ(listedGroups(), (std::vector<std::string>{"Alpha", "gamma", "beta"})) << "Ascending stays";

    // A search with no match hides the outline and disables the sort menu until a later search
    // matches again.
    doing_->searchInputTextField->setStringValue(QStringLiteral("nothing like it"));
    doing_->controlTextDidChange(doing_->searchInputTextField);
    EXPECT_FALSE(doing_->isOutlineShown());
    EXPECT_FALSE(doing_->rightPopupBtn->isEnabled());
    doing_->searchInputTextField->setStringValue(QStringLiteral("ALP"));
    doing_->controlTextDidChange(doing_->searchInputTextField);
    EXPECT_TRUE(doing_->isOutlineShown());
    EXPECT_EQ(listedGroups(), std::vector<std::string>{"Alpha"});
}

TEST_F(DuplicateFinderReviewTest, ReviewLooksInBothThemes) {
    MadeResult made;
    made.add("song.mp3", {300, 300}, {"Media"});
    made.add("notes.txt", {100, 100, 100}, {"Document"});
    show(made);
    const QImage light = grabScreen(doing_, QStringLiteral("DuplicateFinderDoingViewController-Light"));
    EXPECT_FALSE(screengrab::isOneFlatColour(light));
    useLook(true);
    doing_->updateView();
    const QImage dark = grabScreen(doing_, QStringLiteral("DuplicateFinderDoingViewController-Dark"));
    EXPECT_LT(screengrab::meanLightness(dark), screengrab::meanLightness(light));

    // A dimmed (empty) row's title is drawn nearer the background than a full row's.
    const QColor background = UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor"));
    // Returns the largest lightness difference from the window background over the title's pixels.
    // Points are scaled by the grab's device pixel ratio.
    const auto titleContrast = [&](int row) {
        auto* cell = qobject_cast<CategoryInfoCellView*>(doing_->leftTableView->view(0, row, false));
        EXPECT_NE(cell, nullptr);
        if (!cell || !cell->categoryTitle) return 0.0;
        const QRect area(cell->categoryTitle->mapTo(doing_->view(), QPoint(0, 0)), cell->categoryTitle->size());
        double most = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = dark.pixelColor(x * dark.devicePixelRatio(), y * dark.devicePixelRatio());
                most = std::max(most, double(std::abs(c.lightness() - background.lightness())));
            }
        }
        return most;
    };
    const double fullRow = titleContrast(1);  // Document
    // The last row is an empty kind because empty kinds are listed last.
    const double dimmedRow = titleContrast(int(doing_->categoryInfoDD->data.size()) - 1);  // an empty kind
    // The margin of 20 lightness steps is the test's own threshold.
    EXPECT_GT(fullRow, dimmedRow + 20);
}

TEST_F(DuplicateFinderReviewTest, TheCountLineDrawsItsTwoLines) {
    MadeResult made;
    auto pair = made.add("pair.bin", {100, 100}, {"Document"});
    show(made);
    clickCheck(pair);
    ASSERT_TRUE(doing_->countLabel->stringValue().contains(QLatin1Char('\n')));
    const QImage image = grabScreen(doing_, QStringLiteral("DuplicateFinderDoingViewController-CountLine"));
    const QRect label(doing_->countLabel->mapTo(doing_->view(), QPoint(0, 0)), doing_->countLabel->size());
    // The background is sampled at the label's top-left pixel.
    const QColor background = image.pixelColor(label.topLeft() * image.devicePixelRatio());
    // The counts on one line, the bytes on the next: two separate rows of text, not one run together.
    EXPECT_EQ(screengrab::inkBands(image, label, background), 2);
    // The label must also be at least two font lines tall.
    EXPECT_GE(label.height(), 2 * doing_->countLabel->fontMetrics().height());
}

namespace {

int existing(const std::vector<fs::path>& paths) {
    int count = 0;
    // symlink_status counts a link itself even if its target is gone.
    for (const auto& path : paths) count += fs::exists(fs::symlink_status(path)) ? 1 : 0;
    return count;
}

class DuplicateFinderEndToEndTest : public DuplicateFinderReviewTest {
protected:
    // The folder chosen for the end-to-end scans, under the temporary home.
    fs::path pick() const { return home() / "Pick"; }
    // Scans the chosen folder from Home and waits for the review.
    void scanFromHome() {
        container_->setSelectedTabViewItemIndex(0);
        home_->viewWillAppear();
        pump();
        home_->scanButton->click();
        // Waits for both the slide to the review and a non-empty group list.
        ASSERT_TRUE(pumpUntil([&] {
            return container_->selectedTabViewItemIndex() == 1 && doing_->detailInfoDD &&
                   !doing_->detailInfoDD->filteredData.empty();
        }));
    }
    // Waits for more than one new usage row (Clean and CleanSuccess) and for the done screen to
    // leave cleaning.
    void cleanAndWait() {
        const auto rows = events().size();
        doing_->cleanBtn->click();
        ASSERT_TRUE(pumpUntil([&] { return events().size() > rows + 1 && !done_->isCleaning(); }));
        pump(60);
    }
};

}  // namespace

TEST_F(DuplicateFinderEndToEndTest, ScanAutoSelectCleanAndReviewWhatIsLeft) {
    using duplicatetree::write;
    const std::vector<fs::path> reports{pick() / "docs/report.pdf", pick() / "backup/report.pdf"};
    const std::vector<fs::path> songs{pick() / "a.mp3", pick() / "b/a.mp3", pick() / "c/a copy.mp3"};
    // Each album folder gets the same two files, so the two folders form a folder group of 600 KiB
    // each.
    const std::vector<fs::path> albums{pick() / "album1", pick() / "album2"};
    for (const auto& path : reports) write(path, 600 * KiB, 11);
    for (const auto& path : songs) write(path, 700 * KiB, 12);
    // Folders holding one copy each get a file of their own, so they are no folder group.
    write(pick() / "docs/readme.txt", 1 * KiB, 31);
    write(pick() / "b/notes.txt", 2 * KiB, 32);
    write(pick() / "c/other.txt", 3 * KiB, 33);
    for (const auto& album : albums) {
        write(album / "x.jpg", 300 * KiB, 15);
        write(album / "y.jpg", 300 * KiB, 16);
    }
    // Same content except for the last byte, so these two files are not duplicates.
    std::string nearly = duplicatetree::content(800 * KiB, 13);
    write(pick() / "nearly/one.bin", nearly);
    nearly.back() = static_cast<char>(nearly.back() ^ 1);
    write(pick() / "nearly/two.bin", nearly);
    write(pick() / "small/s1", 100 * KiB, 14);
    write(pick() / "small/s2", 100 * KiB, 14);
    // The small pair, the hidden file and the link are absent from the result, as the expected
    // total and group count show.
    write(pick() / ".hidden.pdf", 600 * KiB, 11);
    fs::create_symlink(reports[0], pick() / "link.pdf");

    chooser_->enqueue({QString::fromStdString(pick().string())});
    home_->changePathAction(home_->changePathButton);
    scanFromHome();
    const auto result = DuplicateFinderScanSerive::shared().scanResult;
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->childrens.size(), 3u) << "the pair, the three songs and the two albums";
    // One pair of reports, three songs and two albums: (1200 + 2100 + 1200) KiB.
    const std::int64_t found = (2 * 600 + 3 * 700 + 2 * 600) * KiB;
    EXPECT_EQ(result->size, found);
    const auto titles = rowTitles();
    ASSERT_EQ(titles.size(), 7u);
    EXPECT_EQ(titles.front(), result->title);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "File"), 0);
    // Empty kinds must follow every kind that has a size, and only their cells are drawn faded
    // below half alpha.
    for (std::size_t row = 0; row < titles.size(); ++row) {
        const bool empty = doing_->categoryInfoDD->data[row]->categoryInformation->size == 0;
        if (row > 0 && !empty) {
            EXPECT_GT(doing_->categoryInfoDD->data[row - 1]->categoryInformation->size, 0) << "empty kinds go last";
        }
        if (auto* cell = qobject_cast<CategoryInfoCellView*>(doing_->leftTableView->view(0, int(row), true))) {
            EXPECT_EQ(cell->alphaValue() < 0.5, empty) << titles[row];
        }
    }

    doing_->autoSelectButton->click();
    waitForWrites();
    // Auto Select keeps one copy of each group. It ticks one report, two songs and one album: 4 of
    // the 7 copies and folders.
    const std::int64_t ticked = (600 + 2 * 700 + 600) * KiB;
    EXPECT_EQ(doing_->countLabel->stringValue(),
              QStringLiteral("4 / ") +
                  LocalizationInfo::valueOf(QStringLiteral("### Files Selected")).replace(QStringLiteral("###"),
                                                                                        QStringLiteral("7")) +
                  QLatin1Char('\n') + QString::fromStdString(Util::convertToString(ticked)));

    cleanAndWait();
    EXPECT_EQ(container_->selectedTabViewItemIndex(), 2);
    EXPECT_EQ(DuplicateFinderCleanService::shared().cleanedFileSize, ticked);
    EXPECT_EQ(done_->cleanedLabel->stringValue(), QString::fromStdString(Util::convertToString(ticked)) +
                                                      LocalizationInfo::valueOf(QStringLiteral("Cleaned.")));
    // One copy of each group survives on disk, and the files outside any group are untouched.
    EXPECT_EQ(existing(reports), 1);
    EXPECT_EQ(existing(songs), 1);
    EXPECT_EQ(existing(albums), 1);
    for (const char* kept : {"nearly/one.bin", "nearly/two.bin", "small/s1", "small/s2", ".hidden.pdf"}) {
        EXPECT_TRUE(fs::exists(pick() / kept)) << kept;
    }
    EXPECT_TRUE(fs::is_symlink(pick() / "link.pdf"));

    done_->reviewButton->click();
    ASSERT_TRUE(pumpUntil([&] { return container_->selectedTabViewItemIndex() == 1; }));
    pump(60);
    const auto left = rowTitles();
    EXPECT_EQ(std::count(left.begin(), left.end(), "File"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "Archive"), 1);
    // After the clean no group has two copies left, so the result holds no groups.
    EXPECT_TRUE(DuplicateFinderScanSerive::shared().scanResult->childrens.empty()) << "no group has two copies left";

    const auto rows = events();
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row["event"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"DuplicateFinder:SetScanPath", "DuplicateFinder:Start",
                                               "DuplicateFinder:ScanDone", "DuplicateFinder:AutoSelect",
                                               "DuplicateFinder:Clean", "DuplicateFinder:CleanSuccess",
                                               "DuplicateFinder:Review"}));
    ASSERT_EQ(rows.size(), names.size());
    // The Start row reads the folder back from the stored URL, so the path ends with a slash.
    EXPECT_EQ(rows[1]["eventInfo"], "~/Pick/") << "read back from the defaults as a folder URL";
    EXPECT_EQ(rows[2]["eventInfo"], std::to_string(found));
    const auto cate = nlohmann::json::parse(rows[4]["eventInfo"].get<std::string>(), nullptr, false);
    ASSERT_TRUE(cate.is_object() && cate["cate"].is_array()) << rows[4]["eventInfo"];
    // The Clean row lists the ticked categories, including Folder for the album group, then the
    // total found and the total ticked.
    EXPECT_NE(std::find(cate["cate"].begin(), cate["cate"].end(), "Folder"), cate["cate"].end());
    EXPECT_EQ(rows[4]["eventInfo1"], std::to_string(found));
    EXPECT_EQ(rows[4]["eventInfo2"], std::to_string(ticked));
    EXPECT_EQ(rows[5]["eventInfo"], "") << "nothing failed";
}

TEST_F(DuplicateFinderEndToEndTest, AWholeGroupTickedAsksBeforeLeavingNoCopy) {
    chooser_->enqueue({QString::fromStdString(pick().string())});
    home_->changePathAction(home_->changePathButton);
    const std::vector<fs::path> copies{pick() / "one.bin", pick() / "sub/two.bin", pick() / "three.bin"};
    struct Case {
        const char* button;
        int left;
        bool cleaned;
    };
    // The cases run in order on one folder. The copies are written again at the start of each
    // case, so each case starts from three copies.
    for (const auto& c : std::vector<Case>{{"Cancel", 3, false}, {"Delete All Copies", 0, true},
                                           {"Keep One Copy", 1, true}}) {
        SCOPED_TRACE(c.button);
        for (const auto& path : copies) duplicatetree::write(path, 600 * KiB, 21);
        scanFromHome();
        const auto result = DuplicateFinderScanSerive::shared().scanResult;
        ASSERT_EQ(result->childrens.size(), 1u);
        const auto group = result->childrens.front();
        // Ticking the group row ticks all three copies, which makes the clean ask before deleting
        // every copy.
        clickCheck(group);
        ASSERT_EQ(group->state.load(), 1);
        const std::size_t shown = alerts_->shown().size();
        // The answer is queued before the click, so the alert is answered as soon as it is shown.
        alerts_->enqueueButton(LocalizationInfo::valueOf(QString::fromUtf8(c.button)));
        if (c.cleaned) {
            cleanAndWait();
        } else {
            doing_->cleanBtn->click();
            pump(120);
        }
        ASSERT_EQ(alerts_->shown().size(), shown + 1);
        EXPECT_EQ(alerts_->shown().back().messageText,
                  LocalizationInfo::valueOf(QStringLiteral("Every copy of ### duplicate groups is ticked"))
                      .replace(QStringLiteral("###"), QStringLiteral("1")));
        EXPECT_EQ(alerts_->shown().back().buttons.size(), 3);
        EXPECT_FALSE(doing_->isCleaning);
        // Cancel leaves all three copies and stays on the review. Delete All Copies leaves none.
        // Keep One Copy leaves one, and both of these move to the done screen.
        EXPECT_EQ(existing(copies), c.left);
        EXPECT_EQ(container_->selectedTabViewItemIndex(), c.cleaned ? 2 : 1);
    }
}

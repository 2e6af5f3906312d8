/*
 * The duplicate finder's results screen, the middle page (index 1) of its tab container, between
 * the home page (0) and the done page (2). It builds its widgets in code, lists the categories of
 * DuplicateFinderScanSerive's result on the left and the duplicate groups of the chosen category
 * on the right, and counts ticked copies and bytes for the label under the list. Ticks are written
 * in order on the check queue through submitCheckWrite(). The running count `tally_` is only
 * adjusted by before/after differences of the groups that change. Each such difference carries a
 * number taken from the shared `counts_`, so a full recount made later makes the older differences
 * void. Cleaning hands the result to DuplicateFinderCleanService and moves to the done page, which
 * starts the clean.
 */
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoingViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoneViewController.h"
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderHomeViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Data&DD/DuplicateCategoryInfoDD.h"
#include "Data&DD/DuplicateDetailInfoDD.h"
#include "Service/CleanService/DuplicateFinderCleanService.h"
#include "Service/ScanService/DuplicateFinderScanSerive.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/DispatchConfig.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "View/PaddingButton.h"
#include "View/QVScrollerView.h"
#include "View/SearchTextField.h"
#include "View/StartButton.h"
#include "kit/Backgrounds.h"
#include "kit/Button.h"
#include "kit/PopUpButton.h"
#include "kit/Popover.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "platform/dispatch/Dispatch.h"

#include <QGraphicsOpacityEffect>

#include <nlohmann/json.hpp>

namespace {

// The dialog answers compared in backAction, rescanAction and cleanAction: kConfirm is the first
// button's answer and kSecondButton the second's; any other answer counts as a cancel.
constexpr int kConfirm = 1000;
constexpr int kSecondButton = 1001;

// Lets the window background show through a list. The custom scroll bar is installed only when the
// list does not have one yet, so the repeated setView() calls keep the bar already there.
void clearBackground(QAbstractScrollArea* area) {
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setFrameShape(QFrame::NoFrame);
    if (!qobject_cast<QVScrollerView*>(area->verticalScrollBar())) area->setVerticalScrollBar(new QVScrollerView());
}

QString text(const char* key) {
    return LocalizationInfo::valueOf(QString::fromUtf8(key));
}

// A rounded button filled with the hover colour, with its localized title centred in white.
void styleFilledButton(PaddingButton* button, const char* title) {
    if (auto layer = kit::ensureLayer(button)) {
        layer->setCornerRadius(4);
        layer->setBackgroundColor(UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor")));
    }
    button->setAttributedTitle(UIUtil::instance().getAttributedString(text(title), QStringLiteral("Font#12"),
                                                                      QStringLiteral("WhiteColor"),
                                                                      kit::TextAlignment::Center));
}

}  // namespace

// The list loader is named after this screen; it filters and sorts long detail lists off the GUI
// thread (see reloadDetailData).
DuplicateFinderDoingViewController::DuplicateFinderDoingViewController(QObject* parent)
    : FeatureDoingViewController(parent), listLoader_("DuplicateFinderDoing.list") {}

DuplicateFinderDoingViewController::~DuplicateFinderDoingViewController() {
    // The lists may outlive their sources while the view is torn down.
    if (leftTableView) {
        leftTableView->setDataSource(nullptr);
        leftTableView->setDelegate(nullptr);
    }
    if (rightOutlineView) {
        rightOutlineView->setDataSource(nullptr);
        rightOutlineView->setDelegate(nullptr);
    }
}

void DuplicateFinderDoingViewController::loadView() {
    auto* root = new QWidget();
    root->resize(780, 600);
    // Fixed geometry inside a 780×600 root; the widgets are stored into the controller's outlets
    // only after all of them exist.
    auto* back = largeold::makeBackButton(root, backBtnView);
    auto* left = new kit::TableView(root);
    left->setGeometry(20, 60, 230, 470);
    left->addTableColumn({QStringLiteral("category"), 230});
    auto* searchFrame = new QWidget(root);
    searchFrame->setGeometry(270, 16, 180, 28);
    auto* search = new SearchTextField(searchFrame);
    search->setGeometry(8, 4, 164, 20);
    auto* popup = new kit::PopUpButton(root);
    popup->setGeometry(458, 16, 100, 28);
    // Tag 2 is a disabled item with no title that divides the sort keys (Name, Size) from the
    // directions (Ascending, Descending).
    for (const auto& [title, tag] : std::vector<std::pair<QString, int>>{
             {QStringLiteral("Name"), 0}, {QStringLiteral("Size"), 1}, {QString(), 2},
             {QStringLiteral("Ascending"), 3}, {QStringLiteral("Descending"), 4}}) {
        kit::MenuItem* item = popup->addItem(title, tag);
        if (tag == 2) item->setEnabled(false);
    }
    // Size is chosen until setSort() applies the stored choice.
    popup->selectItemWithTag(1);
    auto* autoSelect = new PaddingButton(root);
    autoSelect->setGeometry(566, 16, 94, 28);
    auto* deselect = new PaddingButton(root);
    deselect->setGeometry(666, 16, 94, 28);
    auto* outline = new MyOutlineView(root);
    outline->setGeometry(270, 60, 490, 470);
    outline->addTableColumn({QStringLiteral("detail"), 490});
    auto* info = new QWidget(root);
    info->setGeometry(270, 538, 300, 48);
    auto* count = new kit::TextField(info);
    count->setGeometry(0, 4, 300, 40);
    // Two lines: the counts, then the bytes.
    count->setUsesSingleLineMode(false);
    count->setLineBreakMode(kit::LineBreakMode::WordWrapping);
    auto* rescan = new kit::Button(root);
    rescan->setGeometry(20, 548, 100, 28);
    auto* clean = new StartButton(root);
    clean->setGeometry(610, 542, 150, 44);
    auto* tips = new kit::Button(root);
    tips->setGeometry(580, 552, 20, 20);
    backBtn = back;
    searchView = searchFrame;
    searchInputTextField = search;
    // The table and the outline are their own scroll areas, so each serves as both the scroll-view
    // outlet and the list outlet.
    leftScrollView = left;
    leftTableView = left;
    rightPopupBtn = popup;
    autoSelectButton = autoSelect;
    deselectAllButton = deselect;
    rightScrollView = outline;
    rightOutlineView = outline;
    selectedInfoView = info;
    countLabel = count;
    rescanBtn = rescan;
    cleanBtn = clean;
    tipsBtn = tips;
    QObject::connect(back, &QAbstractButton::clicked, this, [this] { backAction(); });
    QObject::connect(rescan, &QAbstractButton::clicked, this, [this] { rescanAction(); });
    QObject::connect(clean, &QAbstractButton::clicked, this, [this] { cleanAction(); });
    QObject::connect(autoSelect, &QAbstractButton::clicked, this, [this] { autoSelectAction(); });
    QObject::connect(deselect, &QAbstractButton::clicked, this, [this] { deselectAction(); });
    QObject::connect(tips, &QAbstractButton::clicked, this, [this, tips] { tipsAction(tips); });
    popup->setAction([this](kit::PopUpButton* sender) { rightSortAction(sender); });
    setView(root);
    clean->awakeFromNib();
}

void DuplicateFinderDoingViewController::viewDidLoad() {
    // initData() needs the outlets that loadView() filled, and the search field is hooked up only
    // after that, so setting up the lists never triggers a reload for a keyword.
    FeatureDoingViewController::viewDidLoad();
    initData();
    QObject::connect(searchInputTextField, &kit::TextField::textDidChange, this,
                     [this] { controlTextDidChange(searchInputTextField); });
}

void DuplicateFinderDoingViewController::viewWillAppear() {
    FeatureDoingViewController::viewWillAppear();
    // Re-reads colours, fonts and localized texts every time the screen is shown.
    setView();
}

std::int64_t DuplicateFinderDoingViewController::totalSize() const {
    return DuplicateFinderScanSerive::shared().scanedTotalAmount;
}

// Worked out on first use and kept in `tabViewController_`; later calls return the kept pointer.
FeaturesTabViewController* DuplicateFinderDoingViewController::tabViewController() {
    return largeold::resolveOnce(tabViewController_,
                                 [this] { return qobject_cast<FeaturesTabViewController*>(parentViewController()); });
}

// The home page is the container's first child and the done page its third (below); this screen is
// the second.
DuplicateFinderHomeViewController* DuplicateFinderDoingViewController::homeViewController() {
    return largeold::resolveOnce(homeViewController_, [this] {
        return largeold::childAt<DuplicateFinderHomeViewController>(tabViewController(), 0);
    });
}

DuplicateFinderDoneViewController* DuplicateFinderDoingViewController::doneViewController() {
    return largeold::resolveOnce(doneViewController_, [this] {
        return largeold::childAt<DuplicateFinderDoneViewController>(tabViewController(), 2);
    });
}

// The detail outline starts out see-through and the label empty until reviewReload() fills them
// after a scan.
void DuplicateFinderDoingViewController::initData() {
    initLeftTableView();
    setSort(true);
    countLabel->setStringValue(QString());
    filterDataHandler(false);
}

void DuplicateFinderDoingViewController::setView() {
    // Touches the outlets, so it does nothing before the view exists (viewWillAppear of a page
    // never loaded).
    if (!isViewLoaded()) return;
    UIUtil& util = UIUtil::instance();
    UIInfo& ui = UIInfo::defaults();
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    searchInputTextField->setPlaceholderString(text("Search"));
    cleanBtn->setTitle(text("Clean"));
    largeold::styleBackButton(backBtnView, backBtn);
    clearBackground(leftTableView);
    clearBackground(rightOutlineView);
    styleFilledButton(autoSelectButton, "Auto Select");
    styleFilledButton(deselectAllButton, "Deselect All");
    util.setTextFieldAttribute(countLabel, QStringLiteral("Font#12"), QStringLiteral("MainTextColor"),
                               kit::TextAlignment::Center);
    rescanBtn->setAttributedTitle(util.getAttributedString(text("Re-Scan"), QStringLiteral("Font#14"),
                                                           QStringLiteral("MainTextColor"), kit::TextAlignment::Center));
    cleanBtn->awakeFromNib();
    largeold::frameView(searchView);
    searchInputTextField->setBordered(false);
    searchInputTextField->setTextColor(ui.nsColor(QStringLiteral("MainTextColor")));
    searchInputTextField->setTextFont(ui.nsFont(QStringLiteral("Font#12")));
    searchInputTextField->setAlignment(kit::TextAlignment::Left);
    util.setTextPlaceholderAttribute(searchInputTextField,
                                     ui.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")),
                                     kit::TextAlignment::Left);
    // The tips button is hidden whenever the screen is styled.
    tipsBtn->hide();
}

void DuplicateFinderDoingViewController::updateView() {
    // Sorting is set up again, the screen restyled, and the lists refilled from the scan service's
    // current result.
    setSort(false);
    setView();
    reviewReload();
}

void DuplicateFinderDoingViewController::setSort(bool flag) {
    SuperViewController::setSort(rightPopupBtn, rightSortDict, flag);
}

// False makes the detail outline invisible and inert and disables the sort popup; true shows both
// again.
void DuplicateFinderDoingViewController::filterDataHandler(bool state) {
    outlineShown_ = state;
    if (rightOutlineView) {
        // See-through rather than hidden, as an alpha of 0; no effect at all while shown, so a long
        // list is not drawn through an off-screen buffer.
        if (state) {
            // setGraphicsEffect() deletes any effect installed before, so repeated hiding does not
            // pile up effects.
            rightOutlineView->setGraphicsEffect(nullptr);
        } else {
            auto* effect = new QGraphicsOpacityEffect(rightOutlineView);
            effect->setOpacity(0.0);
            rightOutlineView->setGraphicsEffect(effect);
        }
        // While invisible, the outline must not take clicks meant for nothing on screen.
        rightOutlineView->setAttribute(Qt::WA_TransparentForMouseEvents, !state);
    }
    if (rightPopupBtn) rightPopupBtn->setEnabled(state);
}

void DuplicateFinderDoingViewController::initLeftTableView() {
    // Only the first call builds the category source; later calls keep the existing one and its
    // selection.
    if (categoryInfoDD) return;
    categoryInfoDD = std::make_unique<DuplicateCategoryInfoDD>(categoryModels, 46,
                                                               [this](int row) { categorySelectAction(row); });
    // Forces the view to load so `leftTableView` exists before it is configured.
    view();
    leftTableView->setRowHeight(46);
    leftTableView->setDataSource(categoryInfoDD.get());
    leftTableView->setDelegate(categoryInfoDD.get());
}

void DuplicateFinderDoingViewController::reviewReload() {
    // Loads the view first so the outlets exist even when this runs before the screen was ever
    // shown.
    view();
    if (!categoryInfoDD) return;
    // The first row is chosen before the cells are made, so no earlier choice is drawn highlighted.
    categoryInfoDD->currentIndex = 0;
    // Recounted before the categories are reloaded, so updateSelectedInfo() inside
    // reloadCategoryData shows the fresh numbers when no check write is pending.
    recountSelection();
    reloadCategoryData(DuplicateFinderScanSerive::shared().categoryInformationModels);
    if (categoryInfoDD->data.empty()) {
        LOG_ERROR_AT("reviewReload()", "Index is out of range!");
        return;
    }
    // Selecting the first category fills the right outline with its groups.
    categorySelectAction(0);
}

void DuplicateFinderDoingViewController::reloadCategoryData(std::vector<QVCategoryModelPtr> data) {
    if (categoryInfoDD) categoryInfoDD->reloadData(std::move(data), true);
    safeReloadCategoryTable();
    updateSelectedInfo();
}

// The list is reloaded while hidden, scrolled to its end, then shown and put back at its top, so
// it always ends at its first row whatever the previous position.
void DuplicateFinderDoingViewController::safeReloadCategoryTable() {
    leftTableView->setVisible(false);
    leftTableView->reloadData();
    leftTableView->verticalScrollBar()->setValue(leftTableView->verticalScrollBar()->maximum());
    leftTableView->setVisible(true);
    leftTableView->verticalScrollBar()->setValue(0);
}

void DuplicateFinderDoingViewController::reloadDetailData(std::vector<kelvra::FileInformationPtr> data, bool flag) {
    // The detail source is made on the first reload only, with an empty list that the loader
    // fills; the callbacks reach this controller through the source.
    if (!detailInfoDD) {
        detailInfoDD =
            std::make_unique<DuplicateDetailInfoDD>(std::vector<kelvra::FileInformationPtr>{}, 46, this, nullptr);
        detailInfoDD->selectAction = [this](const kelvra::FileInformationPtr& info) { detailSelectAction(info); };
        detailInfoDD->detailCheckAction = [this](CheckButton* sender) { detailCheckAction(sender); };
        rightOutlineView->setDelegate(detailInfoDD.get());
        rightOutlineView->setDataSource(detailInfoDD.get());
    }
    // A long list is filtered and sorted off the GUI thread; the outline reloads once it is in.
    QPointer<DuplicateFinderDoingViewController> self(this);
    // `self` guards the completion, which can arrive after this screen was destroyed.
    listLoader_.reload(*detailInfoDD, std::move(data), flag, listPreparedAsideFrom, [self] {
        if (self) self->rightOutlineView->reloadData();
    });
}

// Adds the three counters and leaves `count`, the change's number, untouched; -= below does the
// same.
DuplicateFinderDoingViewController::SelectionTally& DuplicateFinderDoingViewController::SelectionTally::operator+=(
    const SelectionTally& other) {
    copies += other.copies;
    ticked += other.ticked;
    bytes += other.bytes;
    return *this;
}

DuplicateFinderDoingViewController::SelectionTally& DuplicateFinderDoingViewController::SelectionTally::operator-=(
    const SelectionTally& other) {
    copies -= other.copies;
    ticked -= other.ticked;
    bytes -= other.bytes;
    return *this;
}

// Counts the group's copies, the ticked ones (state 1) and the bytes of those. Example: copies of
// 10, 20 and 30 bytes with states 1, 0, 1 give copies 3, ticked 2, bytes 40.
DuplicateFinderDoingViewController::SelectionTally DuplicateFinderDoingViewController::tallyOf(
    const kelvra::FileInformationPtr& group) {
    SelectionTally tally;
    for (const auto& copy : group->childrens) {
        ++tally.copies;
        if (copy->state.load() == 1) {
            ++tally.ticked;
            tally.bytes += copy->size;
        }
    }
    return tally;
}

// Counts over a snapshot of the scan result: groups added to or removed from the service's result
// later are not seen by a queued count.
void DuplicateFinderDoingViewController::recountSelection() {
    const auto result = DuplicateFinderScanSerive::shared().scanResult;
    const auto count = [result] {
        SelectionTally tally;
        if (result) {
            for (const auto& group : result->childrens) tally += tallyOf(group);
        }
        return tally;
    };
    // Nothing queued: the count is made here on the GUI thread and gets a new number, which voids
    // every change numbered before it (see addChange).
    if (pendingCheckWrites() == 0) {
        tally_ = count();
        tally_.count = ++*counts_;
        return;
    }
    // Writes still queued would be counted twice (here and by their own change): count after them.
    auto counted = std::make_shared<SelectionTally>();
    QPointer<DuplicateFinderDoingViewController> self(this);
    // Queued behind the pending writes, so it sees their results; the number is taken there too,
    // after those writes took theirs.
    submitCheckWrite([counted, count, counts = counts_] {
                         *counted = count();
                         counted->count = ++*counts;
                     },
                     [self, counted] {
                         if (!self) return;
                         self->tally_ = *counted;
                         self->updateSelectedInfo();
                     });
}

// Nothing to show before a scan result exists. Example: 5 copies listed and 2 ticked give "2 / "
// followed by the localized text with ### replaced by 5, then the bytes of the ticked copies on
// the second line.
void DuplicateFinderDoingViewController::updateSelectedInfo() {
    if (!DuplicateFinderScanSerive::shared().scanResult || !countLabel) return;
    QString selected = text("### Files Selected");
    selected.replace(QStringLiteral("###"), QString::number(tally_.copies));
    countLabel->setStringValue(QString::number(tally_.ticked) + QStringLiteral(" / ") + selected + QLatin1Char('\n') +
                               QString::fromStdString(Util::convertToString(tally_.bytes)));
    UIUtil::instance().setTextFieldAttribute(countLabel, QStringLiteral("Font#12"), QStringLiteral("MainTextColor"),
                                             kit::TextAlignment::Center);
}

// Null when there is no category source or its current index is outside its rows, for instance
// before any result arrived.
QVCategoryModelPtr DuplicateFinderDoingViewController::chosenCategory() const {
    if (!categoryInfoDD) return nullptr;
    const int index = categoryInfoDD->currentIndex;
    if (index < 0 || index >= int(categoryInfoDD->data.size())) return nullptr;
    return categoryInfoDD->data[size_t(index)];
}

// The old row's cell loses its highlight first. A row outside the list leaves the current index as
// it was; only a row inside the list becomes current and shows its groups.
void DuplicateFinderDoingViewController::categorySelectAction(int row) {
    if (!categoryInfoDD) return;
    const int count = int(categoryInfoDD->data.size());
    const int current = categoryInfoDD->currentIndex;
    if (current >= 0 && current < count) {
        // Only a cell the table already holds is restyled; a row without a cell is drawn with the
        // current index when it is made.
        if (auto* old = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, current, false))) {
            old->changeStatus(false);
        }
    }
    if (row < 0 || row >= count) return;
    if (auto* chosen = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, row, false))) {
        chosen->changeStatus(true);
    }
    categoryInfoDD->currentIndex = row;
    reloadDetailData(categoryInfoDD->data[size_t(row)]->categoryInformation->childrens, true);
}

void DuplicateFinderDoingViewController::detailSelectAction(const kelvra::FileInformationPtr& info) {
    if (!detailInfoDD) return;
    const int count = rightOutlineView->numberOfRows();
    const int current = detailInfoDD->currentIndex;
    if (current >= 0 && current < count) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(rightOutlineView->view(0, current, false))) {
            cell->changeStatus(false);
        }
    }
    // The row comes from the record's outline item, so a record that is not listed gives a
    // negative row and changes nothing further.
    const int row = rightOutlineView->rowForItem(DetailInfoDD::itemOf(info));
    if (row < 0 || row >= count) return;
    if (auto* cell = qobject_cast<DetailInfoCellView*>(rightOutlineView->view(0, row, false))) cell->changeStatus(true);
    detailInfoDD->currentIndex = row;
}

void DuplicateFinderDoingViewController::detailCheckAction(QObject* sender) {
    auto* button = qobject_cast<CheckButton*>(sender);
    if (!button) return;
    // The row of the clicked box names the record; a box that is not in the outline does nothing.
    const int row = rightOutlineView->rowForView(button);
    const auto item = row >= 0 ? DetailInfoDD::recordOf(rightOutlineView->itemAtRow(row)) : nullptr;
    if (!item) return;
    QPointer<CheckButton> guarded(button);
    // The box stays disabled until the write is applied, so a second click cannot queue a toggle
    // based on the old state.
    guarded->setEnabled(false);
    // Only a ticked record is unticked; every other state (0, -1, -2) becomes ticked.
    const std::int64_t newState = item->state.load() == 1 ? 0 : 1;
    QPointer<DuplicateFinderDoingViewController> self(this);
    detailCheckHandler(item, newState,
                       [self, guarded](const kelvra::FileInformationPtr&, const kelvra::FileInformationPtr& top) {
                           if (!self) return;
                           self->checkApplied(top);
                           if (guarded) guarded->setEnabled(true);
                       });
}

void DuplicateFinderDoingViewController::detailCheckHandler(
    const kelvra::FileInformationPtr& detailInfo, std::int64_t newState,
    std::function<void(const kelvra::FileInformationPtr&, const kelvra::FileInformationPtr&)> doneHandler) {
    // The change is counted for the whole group: the walk climbs parent links to the topmost
    // record.
    kelvra::FileInformationPtr group = detailInfo;
    while (auto parent = group->parentFileInfo.lock()) group = std::move(parent);
    // The group's totals just before and just after the write, taken in order on the check queue.
    auto change = std::make_shared<SelectionTally>();
    // Three submissions keep one order on the check queue: the group's totals before, the base
    // handler's write, the totals after. Example: a group of 3 copies with one ticked of 10 bytes,
    // ticking a copy of 20 bytes, gives before {3, 1, 10}, after {3, 2, 30}, change {0, 1, 20}.
    submitCheckWrite(
        [group, change, counts = counts_] {
            // Numbered when the write starts; a recount queued after this and finished before the
            // change arrives voids it, since that recount already saw the write.
            change->count = counts->load();
            *change -= tallyOf(group);
        },
        nullptr);
    FeatureDoingViewController::detailCheckHandler(detailInfo, newState, std::move(doneHandler));
    QPointer<DuplicateFinderDoingViewController> self(this);
    submitCheckWrite([group, change] { *change += tallyOf(group); },
                     [self, change] {
                         if (!self) return;
                         self->addChange(*change);
                         self->updateSelectedInfo();
                     });
}

// Category state: 0 when every group is 0, 1 when every group is 1, otherwise -1. Example: states
// 1, 1, 0, 1 give on 3, off 1, so -1; an empty category is -1 too.
void DuplicateFinderDoingViewController::checkApplied(const kelvra::FileInformationPtr& top) {
    // A tick changes states, never which rows are listed: the live rows of the group are redrawn
    // rather than the whole outline reloaded.
    refreshRow(top);
    recursiveChildren(top->childrens, [this](const kelvra::FileInformationPtr& record) { refreshRow(record); });
    const auto category = top->parentCategoryInfo.lock();
    if (!category) return;
    std::size_t on = 0;
    std::size_t off = 0;
    for (const auto& entry : category->childrens) {
        const auto state = entry->state.load();
        on += state == 1 ? 1 : 0;
        off += state == 0 ? 1 : 0;
    }
    const std::size_t total = category->childrens.size();
    category->state = total != 0 && off == total ? 0 : total != 0 && on == total ? 1 : -1;
}

void DuplicateFinderDoingViewController::refreshRow(const kelvra::FileInformationPtr& record) {
    const int row = rightOutlineView->rowForItem(DetailInfoDD::itemOf(record));
    if (row < 0) return;
    if (auto* cell = qobject_cast<DetailInfoCellView*>(rightOutlineView->view(0, row, false))) {
        cell->info = record;
        cell->changeCheckState();
    }
}

void DuplicateFinderDoingViewController::addChange(const SelectionTally& change) {
    // A change numbered below the current tally's number is older than the last full count, which
    // already includes it. Example: with tally_.count 3, a change numbered 2 is dropped and one
    // numbered 3 is added.
    if (change.count >= tally_.count) tally_ += change;
}

// After bulk writes every cell the detail source holds is updated, instead of looking up each
// changed record's row.
void DuplicateFinderDoingViewController::refreshLiveRows() {
    if (!detailInfoDD) return;
    for (const auto& cell : detailInfoDD->cells) {
        if (cell && cell->info) cell->changeCheckState();
    }
}

void DuplicateFinderDoingViewController::startOver() {
    auto* container = tabViewController();
    if (!container) return;
    QPointer<DuplicateFinderDoingViewController> self(this);
    // After the move back to the home page, a new scan starts and the outline is hidden until its
    // result is in; `self` guards against the screen being gone by then.
    container->transitionView(1, 0, [self](int) {
        if (!self) return;
        if (auto* home = self->homeViewController()) home->startScan(true);
        self->filterDataHandler(false);
    });
}

void DuplicateFinderDoingViewController::backAction() {
    // Only the first answer resets. Unlike rescanAction, this returns to the home page without
    // starting a new scan.
    if (UIUtil::instance().confirmAndExitDialog(text("Do you want to reset current scan results ?"), QString(),
                                                kit::AlertStyle::Warning) != kConfirm) {
        return;
    }
    largeold::sendEvent("DuplicateFinder:Interrupt");
    if (auto* container = tabViewController()) container->transitionView(1, 0, [](int) {});
}

void DuplicateFinderDoingViewController::controlTextDidChange(QObject* sender) {
    auto* field = qobject_cast<SearchTextField*>(sender);
    if (!field) return;
    // The keyword is kept on the detail source, so later reloads (for example after a sort change)
    // keep filtering by it.
    if (detailInfoDD) detailInfoDD->keyword = field->stringValue();
    reloadDetailData();
}

// The smallest copy; on equal sizes the first of them wins, because only a strictly smaller size
// replaces it. Example: sizes 30, 10, 10 give the second copy. Null for a group with no copies.
kelvra::FileInformationPtr DuplicateFinderDoingViewController::keeperOf(const kelvra::FileInformationPtr& group) {
    kelvra::FileInformationPtr keeper;
    for (const auto& copy : group->childrens) {
        if (!keeper || copy->size < keeper->size) keeper = copy;
    }
    return keeper;
}

void DuplicateFinderDoingViewController::autoSelectGroup(const kelvra::FileInformationPtr& group) {
    const auto keeper = keeperOf(group);
    if (!keeper) return;
    for (const auto& copy : group->childrens) {
        // Every copy whose url differs from the keeper's and whose state is not -2 is ticked. The
        // keeper, any copy sharing its url and any copy in state -2 get 0. The group itself
        // becomes -1 (mixed).
        copy->state = copy->url != keeper->url && copy->state.load() != -2 ? 1 : 0;
    }
    group->state = -1;
}

void DuplicateFinderDoingViewController::writeGroups(std::vector<kelvra::FileInformationPtr> groups,
                                                     std::function<void(const kelvra::FileInformationPtr&)> write,
                                                     std::function<void()> last) {
    // The notify below waits until the shared data group is empty, that is for this write and for
    // any other work entered into that group.
    auto dataGroup = DispatchConfig::shared().dataHandlerGroup;
    QPointer<DuplicateFinderDoingViewController> self(this);
    auto change = std::make_shared<SelectionTally>();
    // One write for all the groups, in order: handing the queue one write per group cost the GUI
    // thread a fifth of a second for a large result.
    dataGroup.enter();
    submitCheckWrite(
        [groups = std::move(groups), write = std::move(write), dataGroup, change, counts = counts_]() mutable {
            // One number for the whole batch; each group adds its own before/after difference, as
            // in detailCheckHandler.
            change->count = counts->load();
            for (const auto& duplicates : groups) {
                *change -= tallyOf(duplicates);
                write(duplicates);
                *change += tallyOf(duplicates);
            }
            dataGroup.leave();
        },
        nullptr);
    // Back on the main queue: the count is adjusted, the visible cells redrawn, then `last` runs.
    dataGroup.notify(platform::dispatch::mainQueue(), [self, change, last = std::move(last)] {
        if (!self) return;
        self->addChange(*change);
        self->refreshLiveRows();
        last();
    });
}

void DuplicateFinderDoingViewController::autoSelectAction() {
    const auto model = chosenCategory();
    if (!model) return;
    largeold::sendEvent("DuplicateFinder:AutoSelect");
    // All groups of the chosen category, not only the visible or filtered ones; the label is
    // refreshed once the batch is applied.
    writeGroups(model->categoryInformation->childrens, &DuplicateFinderDoingViewController::autoSelectGroup,
                [this] { updateSelectedInfo(); });
}

void DuplicateFinderDoingViewController::deselectAction() {
    const auto model = chosenCategory();
    if (!model) return;
    // Unticks every group and copy of the chosen category, then reloads the category list so its
    // states and the label follow.
    writeGroups(
        model->categoryInformation->childrens,
        [](const kelvra::FileInformationPtr& duplicates) {
            duplicates->state = 0;
            for (const auto& copy : duplicates->childrens) copy->state = 0;
        },
        [this] { reloadCategoryData(); });
}

void DuplicateFinderDoingViewController::rightSortAction(QObject* sender) {
    auto* popup = qobject_cast<kit::PopUpButton*>(sender);
    if (!popup) return;
    if (detailInfoDD) {
        // Without a detail source the choice is still read from the popup but goes nowhere; the
        // reload then builds the source.
        largeold::applySortChoice(*popup, rightSortDict, detailInfoDD->sortBy, detailInfoDD->sortDirection);
    } else {
        QString sortBy;
        QString sortDirection;
        largeold::applySortChoice(*popup, rightSortDict, sortBy, sortDirection);
    }
    reloadDetailData();
}

void DuplicateFinderDoingViewController::rescanAction() {
    if (UIUtil::instance().confirmAndExitDialog(
            text("Do you want to reset current scan results and start over?"),
            text("Current scan results won't be saved and you will need to run a new scan to locate the items."),
            kit::AlertStyle::Warning) != kConfirm) {
        return;
    }
    largeold::sendEvent("DuplicateFinder:Rescan");
    startOver();
}

void DuplicateFinderDoingViewController::checkWritesPendingChanged(bool pending) {
    // A clean in between would hand the driver half-applied ticks.
    for (QWidget* control : {static_cast<QWidget*>(cleanBtn.data()), static_cast<QWidget*>(autoSelectButton.data()),
                             static_cast<QWidget*>(deselectAllButton.data())}) {
        // Runs with true while check writes are queued and false once they are done, so the three
        // controls come back after the queue drains.
        if (control) control->setEnabled(!pending);
    }
}

void DuplicateFinderDoingViewController::cleanAction() {
    auto* done = doneViewController();
    const auto result = DuplicateFinderScanSerive::shared().scanResult;
    // A clean proceeds only with the done page and a scan result present, no clean already under
    // way, and no tick still queued.
    if (!done || !result || isCleaning || pendingCheckWrites() > 0) return;
    // Set before any dialog, so another click while a dialog or the keep-one-copy writes are under
    // way returns at once. Every path that stops before the page change clears it.
    isCleaning = true;
    LOG_INFO("CleanStart: Duplicate Finder");
    auto& cleaner = DuplicateFinderCleanService::shared();
    // Fills the service's clean size, categories and `fullGroups` from the current ticks; the
    // checks below read them.
    cleaner.setCleanData(result);
    if (cleaner.cleaningFileSize < 1) {
        UIUtil::instance().normalDialog(text("Error"), text("No file selected"), kit::AlertStyle::Informational);
        isCleaning = false;
        return;
    }
    if (!cleaner.fullGroups.empty()) {
        QString title = text("Every copy of ### duplicate groups is ticked");
        title.replace(QStringLiteral("###"), QString::number(cleaner.fullGroups.size()));
        const int answer = UIUtil::instance().customDialog(title, text("Deleting them leaves no copy of these files."),
                                                           text("Keep One Copy"), text("Delete All Copies"),
                                                           text("Cancel"), kit::AlertStyle::Warning);
        // First button: one copy of each listed group is unticked first. Second: the clean goes
        // ahead as ticked. Anything else cancels.
        if (answer == kConfirm) {
            keepOneCopyOfFullGroups();
            return;
        }
        if (answer != kSecondButton) {
            isCleaning = false;
            return;
        }
    }
    continueClean();
}

void DuplicateFinderDoingViewController::keepOneCopyOfFullGroups() {
    auto& cleaner = DuplicateFinderCleanService::shared();
    std::vector<kelvra::FileInformationPtr> keepers;
    for (const auto& group : cleaner.fullGroups) {
        if (auto keeper = keeperOf(group)) keepers.push_back(std::move(keeper));
    }
    // No listed group has a copy, so there is nothing to untick and the clean goes ahead as is.
    if (keepers.empty()) {
        continueClean();
        return;
    }
    // Shared by all completions; the last one to arrive recomputes the clean data from the new
    // ticks and continues.
    auto remaining = std::make_shared<std::size_t>(keepers.size());
    QPointer<DuplicateFinderDoingViewController> self(this);
    // Through the check handler, so each group and the category follow as for a click.
    for (const auto& keeper : keepers) {
        detailCheckHandler(keeper, 0,
                           [self, remaining](const kelvra::FileInformationPtr&, const kelvra::FileInformationPtr& top) {
                               if (!self) return;
                               self->checkApplied(top);
                               // Every completion updates its group's rows and category, but only
                               // the one that brings the count to zero moves on.
                               if (--*remaining != 0) return;
                               const auto result = DuplicateFinderScanSerive::shared().scanResult;
                               if (!result) {
                                   self->isCleaning = false;
                                   return;
                               }
                               DuplicateFinderCleanService::shared().setCleanData(result);
                               self->continueClean();
                           });
    }
}

void DuplicateFinderDoingViewController::continueClean() {
    auto& cleaner = DuplicateFinderCleanService::shared();
    const auto result = DuplicateFinderScanSerive::shared().scanResult;
    nlohmann::json titles = nlohmann::json::array();
    for (const auto& category : cleaner.cleaningCategory) titles.push_back(category->title);
    std::string event;
    try {
        // nlohmann's dump() throws on a title that is not valid UTF-8; the event then carries
        // "Unknown" instead of ending the clean.
        event = largeold::compactJson(nlohmann::json{{"cate", titles}}.dump());
    } catch (const nlohmann::json::exception& error) {
        LOG_ERROR("The clean event's categories cannot be written: {}", error.what());
        event = "Unknown";
    }
    if (const auto service = AppDelegate::sessionService) {
        // The event carries the categories, the result's size and the bytes to clean; without a
        // session service nothing is recorded.
        service->addEvent(app::SessionEvent("DuplicateFinder:Clean", event, std::to_string(result ? result->size : 0),
                                            std::to_string(cleaner.cleaningFileSize)));
    }
    auto* container = tabViewController();
    if (!container) {
        isCleaning = false;
        return;
    }
    QPointer<DuplicateFinderDoingViewController> self(this);
    QPointer<DuplicateFinderDoneViewController> doneScreen(doneViewController());
    // The done page starts the clean once shown; `isCleaning` is cleared only then, so no second
    // clean starts during the move.
    container->transitionView(1, 2, [self, doneScreen](int) {
        if (doneScreen) doneScreen->startClean();
        if (self) self->isCleaning = false;
    });
}

void DuplicateFinderDoingViewController::tipsAction(QWidget* sender) {
    if (!sender) return;
    // Both the popover and its content belong to this controller and are deleted later once the
    // popover closes.
    auto* tips = new TipsViewController(this);
    auto* popover = new kit::Popover(this);
    popover->setContentViewController(tips);
    QObject::connect(popover, &kit::Popover::didClose, popover, [popover, tips] {
        popover->deleteLater();
        tips->deleteLater();
    });
    popover->show(sender->rect(), sender, kit::RectEdge::MinY);
    popover->setBehavior(kit::PopoverBehavior::Transient);
}

/*
 * Runs the review screen of the large and old files scan. reviewReload() reads the scan service's
 * alllCategoryInformation, binds its categories to the rows of the left outline's TypeDD and
 * starts a tally of the ticked files. After firstCategoryDelayMs it selects row 1, whose category
 * fills the right outline through listLoader and DetailInfoDD. Ticks, Select All, sorting and
 * search change the listed files' states or the list, while listedTicked_ and selectAllTitled_
 * keep the Select All title in step without a recount. Back and Re-Scan slide to Home; Clean
 * finishes any pending tally and slides to Done, which starts the clean.
 */
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoingViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoneViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesHomeViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Data&DD/DetailInfoDD.h"
#include "Data&DD/TypeDD.h"
#include "Service/CleanService/LargeOldFilesCleanService.h"
#include "Service/ScanService/LargeOldFilesScanService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "View/QVScrollerView.h"
#include "View/SearchTextField.h"
#include "View/StartButton.h"
#include "View/TypeDetailCellView.h"
#include "kit/Backgrounds.h"
#include "kit/Button.h"
#include "kit/PopUpButton.h"
#include "kit/Popover.h"
#include "platform/dispatch/Dispatch.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Makes the scroll area transparent and frameless. The custom vertical scroll bar is installed
// only when the current one is not already a QVScrollerView, so repeated setView() calls keep the
// first one.
void clearBackground(QAbstractScrollArea* area) {
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setFrameShape(QFrame::NoFrame);
    if (!qobject_cast<QVScrollerView*>(area->verticalScrollBar())) area->setVerticalScrollBar(new QVScrollerView());
}

}  // namespace

LargeAndOldFilesDoingViewController::LargeAndOldFilesDoingViewController(QObject* parent)
    : FeatureDoingViewController(parent) {}

LargeAndOldFilesDoingViewController::~LargeAndOldFilesDoingViewController() {
    // The outlines may outlive their sources while the view is torn down.
    if (leftTableView) {
        leftTableView->setDataSource(nullptr);
        leftTableView->setDelegate(nullptr);
    }
    if (detailOutlineTable) {
        detailOutlineTable->setDataSource(nullptr);
        detailOutlineTable->setDelegate(nullptr);
    }
}

void LargeAndOldFilesDoingViewController::loadView() {
    auto* root = new QWidget();
    root->resize(780, 600);
    auto* back = largeold::makeBackButton(root, backButtonOutView);
    auto* left = new kit::OutlineView(root);
    left->setGeometry(20, 60, 230, 470);
    left->setIndentationPerLevel(0);
    left->addTableColumn({QStringLiteral("type"), 230});
    auto* searchFrame = new QWidget(root);
    searchFrame->setGeometry(270, 16, 230, 28);
    auto* search = new SearchTextField(searchFrame);
    search->setGeometry(8, 4, 214, 20);
    auto* popup = new kit::PopUpButton(root);
    popup->setGeometry(512, 16, 120, 28);
    // Tags 0 and 1 pick the sort key, and tags 3 and 4 pick the direction; tag 2 is an untitled,
    // disabled item between the two groups.
    for (const auto& [title, tag] : std::vector<std::pair<QString, int>>{
             {QStringLiteral("Name"), 0}, {QStringLiteral("Size"), 1}, {QString(), 2},
             {QStringLiteral("Ascending"), 3}, {QStringLiteral("Descending"), 4}}) {
        kit::MenuItem* item = popup->addItem(title, tag);
        if (tag == 2) item->setEnabled(false);
    }
    // Size is the key selected when the screen is built.
    popup->selectItemWithTag(1);
    auto* selectAll = new CheckButton(root);
    selectAll->setGeometry(644, 16, 116, 28);
    auto* detail = new MyOutlineView(root);
    detail->setGeometry(270, 60, 490, 470);
    detail->addTableColumn({QStringLiteral("detail"), 490});
    auto* rescan = new kit::Button(root);
    rescan->setGeometry(20, 548, 100, 28);
    auto* clean = new StartButton(root);
    clean->setGeometry(610, 542, 150, 44);
    auto* tips = new kit::Button(root);
    tips->setGeometry(580, 552, 20, 20);
    backButton = back;
    searchOutView = searchFrame;
    searchInput = search;
    // On each side, one outline serves as both the table outlet and the scroll view outlet.
    leftTableView = left;
    leftScrollView = left;
    detailSelectAllButton = selectAll;
    detailPopupButton = popup;
    detailScrollTable = detail;
    detailOutlineTable = detail;
    rescanButton = rescan;
    cleanButton = clean;
    tipsButton = tips;
    QObject::connect(back, &QAbstractButton::clicked, this, [this] { backAction(); });
    QObject::connect(rescan, &QAbstractButton::clicked, this, [this] { rescanAction(); });
    QObject::connect(clean, &QAbstractButton::clicked, this, [this] { cleanAction(); });
    QObject::connect(tips, &QAbstractButton::clicked, this, [this, tips] { tipsAction(tips); });
    QObject::connect(selectAll, &QAbstractButton::clicked, this, [this, selectAll] { detailSelectAllAction(selectAll); });
    // The popup's action receives the popup itself, which detailPopupAction() requires as sender.
    popup->setAction([this](kit::PopUpButton* sender) { detailPopupAction(sender); });
    setView(root);
    clean->awakeFromNib();
}

// The left outline and the sort settings are ready once the view has loaded, before any result
// arrives. Each edit of the search field reloads the detail list.
void LargeAndOldFilesDoingViewController::viewDidLoad() {
    FeatureDoingViewController::viewDidLoad();
    initData();
    setSort(true);
    QObject::connect(searchInput, &kit::TextField::textDidChange, this,
                     [this] { controlTextDidChange(searchInput); });
}

void LargeAndOldFilesDoingViewController::viewWillAppear() {
    FeatureDoingViewController::viewWillAppear();
    setView();
}

FeaturesTabViewController* LargeAndOldFilesDoingViewController::tabViewController() {
    return largeold::resolveOnce(tabViewController_,
                                 [this] { return qobject_cast<FeaturesTabViewController*>(parentViewController()); });
}

// Home is fetched as child 0 of the container, and Done as child 2.
LargeAndOldFilesHomeViewController* LargeAndOldFilesDoingViewController::homeViewController() {
    return largeold::resolveOnce(homeViewController_, [this] {
        return largeold::childAt<LargeAndOldFilesHomeViewController>(tabViewController(), 0);
    });
}

LargeAndOldFilesDoneViewController* LargeAndOldFilesDoingViewController::doneViewController() {
    return largeold::resolveOnce(doneViewController_, [this] {
        return largeold::childAt<LargeAndOldFilesDoneViewController>(tabViewController(), 2);
    });
}

// Select All and the sort popup start disabled.
void LargeAndOldFilesDoingViewController::initData() {
    initLeftTable();
    filterDataHandler(false);
}

// A control that is not loaded yet is skipped.
void LargeAndOldFilesDoingViewController::filterDataHandler(bool state) {
    if (detailSelectAllButton) detailSelectAllButton->setEnabled(state);
    if (detailPopupButton) detailPopupButton->setEnabled(state);
}

void LargeAndOldFilesDoingViewController::setView() {
    if (!isViewLoaded()) return;
    UIUtil& util = UIUtil::instance();
    const auto text = [](const char* key) { return LocalizationInfo::valueOf(QString::fromUtf8(key)); };
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    largeold::styleBackButton(backButtonOutView, backButton);
    detailSelectAllButton->setAttributedTitle(util.getAttributedString(
        text("Select All"), QStringLiteral("Font#12"), QStringLiteral("MainTextColor"), kit::TextAlignment::Right));
    // Forgetting the written title makes the next titleSelectAll() write it again, over the title
    // just restyled here.
    selectAllTitled_.reset();
    clearBackground(leftTableView);
    clearBackground(detailOutlineTable);
    rescanButton->setAttributedTitle(util.getAttributedString(text("Re-Scan"), QStringLiteral("Font#14"),
                                                              QStringLiteral("MainTextColor"), kit::TextAlignment::Left));
    cleanButton->setTitle(text("Clean"));
    cleanButton->awakeFromNib();
    largeold::frameView(searchOutView);
    searchInput->setBordered(false);
    searchInput->setTextColor(UIInfo::defaults().nsColor(QStringLiteral("MainTextColor")));
    searchInput->setTextFont(UIInfo::defaults().nsFont(QStringLiteral("Font#12")));
    searchInput->setAlignment(kit::TextAlignment::Left);
    util.setTextPlaceholderAttribute(
        searchInput, UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")),
        kit::TextAlignment::Left);
    searchInput->setPlaceholderString(text("Search"));
    util.setTextPlaceholderAttribute(
        searchInput, UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")),
        kit::TextAlignment::Left);
    // The tips button is hidden each time the screen is styled.
    tipsButton->hide();
}

// Refreshes in three steps: the sort popup is set up, the screen is restyled, and the lists are
// read again from the scan service.
void LargeAndOldFilesDoingViewController::updateView() {
    setSort(false);
    setView();
    reviewReload();
}

void LargeAndOldFilesDoingViewController::setSort(bool flag) {
    SuperViewController::setSort(detailPopupButton, rightSortDict, flag);
}

// Builds the category source once; later calls return at once. view() makes sure the left outline
// exists before it gets categoryInfoDD as its source and delegate.
void LargeAndOldFilesDoingViewController::initLeftTable() {
    if (categoryInfoDD) return;
    categoryInfoDD = std::make_unique<TypeDD>(30);
    categoryInfoDD->rowSelectAction = [this](int row) { categorySelectAction(row); };
    view();
    leftTableView->setDataSource(categoryInfoDD.get());
    leftTableView->setDelegate(categoryInfoDD.get());
}

// The left outline only redraws its rows. The detail list loses its files, and listedTicked_ is
// zeroed to match.
void LargeAndOldFilesDoingViewController::eraseTableView() {
    leftTableView->reloadData();
    listLoader.cancel();  // a list still being prepared would fill the outline again
    listedTicked_ = 0;
    if (detailInfoDD) detailInfoDD->eraseData();
    detailOutlineTable->reloadData();
}

// Binds each category row to the result's child category with the same title and copies that
// category's size. The first title match wins, and rows with no match keep what they had. Nothing
// happens without a source, a result or child categories.
void LargeAndOldFilesDoingViewController::initTypeData(const kelvra::CategoryInformationPtr& data) {
    if (!categoryInfoDD || !data || !data->childrenCateogry) return;
    for (const auto& group : categoryInfoDD->data) {
        for (const auto& row : group->details) {
            for (const auto& category : *data->childrenCateogry) {
                if (category->title != row->name) continue;
                row->categoryInfo = category;
                row->size = category->size;
                break;
            }
        }
    }
    tallyCategories();
}

// Counts the ticked files through TypeDD::tally(). Results with fewer files in all than
// listPreparedAsideFrom are counted on the main thread. Larger ones are counted on the list
// loader's queue, with tallyPending_ set until the result is taken. Example: bound categories of
// 4, 0 and 9 files give 13 files, which is compared with listPreparedAsideFrom. Each call raises
// tallyGeneration_, so a count begun by an earlier call is thrown away when it returns.
void LargeAndOldFilesDoingViewController::tallyCategories() {
    const auto categories = categoryInfoDD->boundCategories();
    std::size_t files = 0;
    for (const auto& category : categories) files += category ? category->childrens.size() : 0;
    const std::uint64_t generation = ++tallyGeneration_;
    tallyPending_ = files >= listPreparedAsideFrom;
    if (!tallyPending_) {
        auto replaced = std::make_shared<TypeDD::Tally>(categoryInfoDD->takeTally(TypeDD::tally(categories)));
        listLoader.queue()->async([replaced = std::move(replaced)] {});  // an earlier result's may be long
        return;
    }
    // The number of state changes is noted so that a tick made during the count can be detected.
    const std::uint64_t changes = categoryInfoDD->stateChanges();
    QPointer<LargeAndOldFilesDoingViewController> self(this);
    platform::dispatch::QueuePtr queue = listLoader.queue();
    queue->async([self, queue, generation, changes, categories] {
        auto made = std::make_shared<TypeDD::Tally>(TypeDD::tally(categories));
        platform::dispatch::mainQueue()->async([self, queue, generation, changes, made = std::move(made)]() mutable {
            // A stale count, or one whose screen is gone, is only released, and that release is
            // sent to the queue thread rather than done here.
            if (!self || generation != self->tallyGeneration_) {
                queue->async([made = std::move(made)] {});
                return;
            }
            if (self->categoryInfoDD->stateChanges() != changes) {
                // A tick came while the files were being counted: they are counted again.
                queue->async([made = std::move(made)] {});
                self->tallyCategories();
                return;
            }
            // The fresh count replaces the source's tally. Both the moved-from result and the
            // replaced tally are released on the queue.
            self->tallyPending_ = false;
            auto replaced = std::make_shared<TypeDD::Tally>(self->categoryInfoDD->takeTally(std::move(*made)));
            queue->async([made = std::move(made), replaced = std::move(replaced)] {});
        });
    });
}

void LargeAndOldFilesDoingViewController::reloadCategoryData() {
    leftTableView->reloadData();
}

// attach sets up detailInfoDD on the detail outline with the row-select and check callbacks. The
// completion passed to listLoader reloads the outline, recounts listedTicked_ over the filtered
// files and retitles Select All.
void LargeAndOldFilesDoingViewController::reloadDetailData(std::vector<kelvra::FileInformationPtr> data, bool flag) {
    auto& list = DetailInfoDD::attach(
        detailInfoDD, detailOutlineTable, 46, this,
        [this](const kelvra::FileInformationPtr& info) { detailSelectAction(info); },
        [this](CheckButton* sender) { detailCheckAction(sender); });
    listLoader.reload(list, std::move(data), flag, listPreparedAsideFrom, [this] {
        detailOutlineTable->reloadData();
        listedTicked_ = static_cast<std::size_t>(
            std::count_if(detailInfoDD->filteredData.begin(), detailInfoDD->filteredData.end(),
                          [](const auto& file) { return file->state.load() == 1; }));
        titleSelectAll();
    });
}

// Redraws check boxes without reloading the outline: every visible row when no files are given,
// otherwise only the rows of the given files.
void LargeAndOldFilesDoingViewController::reloadDetailStates(const std::vector<kelvra::FileInformationPtr>& files) {
    if (!detailInfoDD) return;
    // Rows off screen get their cells made with the current states when they scroll in.
    const auto redraw = [this](int row) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(detailOutlineTable->view(0, row, false))) {
            cell->changeCheckState();
        }
    };
    if (files.empty()) {
        const auto [first, count] = detailOutlineTable->visibleRows();
        for (int row = first; row < first + count; ++row) redraw(row);
    } else {
        for (const auto& file : files) redraw(detailOutlineTable->rowForItem(DetailInfoDD::itemOf(file)));
    }
    titleSelectAll();
}

// Example: three listed files with three ticked give false, the Deselect All state; no listed
// files, or two of three ticked, give true.
void LargeAndOldFilesDoingViewController::titleSelectAll() {
    // "Deselect All" only when every listed file is ticked.
    const std::size_t listed = detailInfoDD ? detailInfoDD->filteredData.size() : 0;
    const bool selectAll = !(listedTicked_ > 0 && listedTicked_ == listed);
    // Styling the title again costs a tick more than the tick itself: it is written when it changes.
    if (selectAllTitled_ == selectAll) return;
    detailSelectAllButton->setSelectAllButtonState(selectAll);
    selectAllTitled_ = selectAll;
}

// view() loads the view so both outlines exist.
void LargeAndOldFilesDoingViewController::reviewReload() {
    view();
    const auto result = LargeOldFilesScanService::shared().alllCategoryInformation;
    if (result) {
        initTypeData(result);
    } else if (categoryInfoDD) {
        // Nothing to show: no row keeps a category of an earlier result.
        for (const auto& group : categoryInfoDD->data) {
            for (const auto& row : group->details) {
                row->categoryInfo = nullptr;
                row->size = 0;
            }
        }
        // Raising the generation discards any count still on the queue, and any list still being
        // prepared is cancelled.
        ++tallyGeneration_;
        tallyPending_ = false;
        listLoader.cancel();
        if (detailInfoDD) detailInfoDD->eraseData();
        detailOutlineTable->reloadData();
        filterDataHandler(false);
    }
    // The reload and the expansion of every group are made in one batch of updates.
    leftTableView->beginUpdates();
    leftTableView->reloadData();
    if (categoryInfoDD) {
        for (const auto& group : categoryInfoDD->data) leftTableView->expandItem(group, true);
    }
    leftTableView->endUpdates();
    QPointer<LargeAndOldFilesDoingViewController> self(this);
    // Row 1 is selected only after firstCategoryDelayMs, and only if the screen still exists.
    platform::dispatch::after(std::chrono::milliseconds(firstCategoryDelayMs), platform::dispatch::mainQueue(),
                              [self] {
                                  if (self) self->categorySelectAction(1);
                              });
}

// The previously current category cell is styled off and the chosen one on; the casts skip cells
// that are not made yet.
void LargeAndOldFilesDoingViewController::categorySelectAction(int row) {
    if (categoryInfoDD) {
        if (auto* old = qobject_cast<TypeDetailCellView*>(leftTableView->view(0, categoryInfoDD->currentIndex, false))) {
            old->changeStatus(false);
        }
    }
    if (auto* chosen = qobject_cast<TypeDetailCellView*>(leftTableView->view(0, row, false))) chosen->changeStatus(true);
    if (!categoryInfoDD) return;
    categoryInfoDD->currentIndex = row;
    // A row that rowOf maps to no model leaves the detail list as it was; a category row with no
    // bound category lists no files.
    if (const auto model = categoryInfoDD->rowOf(leftTableView->itemAtRow(row))) {
        reloadDetailData(model->categoryInfo ? model->categoryInfo->childrens : std::vector<kelvra::FileInformationPtr>{},
                         true);
    }
}

void LargeAndOldFilesDoingViewController::detailSelectAction(const kelvra::FileInformationPtr& info) {
    if (!detailInfoDD) return;
    const int count = detailOutlineTable->numberOfRows();
    const int current = detailInfoDD->currentIndex;
    const int row = detailOutlineTable->rowForItem(DetailInfoDD::itemOf(info));
    // The chosen row chosen again keeps its look: restyling it twice would lay its texts out anew.
    if (current >= 0 && current < count && current != row) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(detailOutlineTable->view(0, current, false))) {
            cell->changeStatus(false);
        }
    }
    // An invalid row still turns off the old cell, but currentIndex keeps its old value.
    if (row < 0 || row >= count) return;
    if (auto* cell = qobject_cast<DetailInfoCellView*>(detailOutlineTable->view(0, row, false))) cell->changeStatus(true);
    detailInfoDD->currentIndex = row;
}

// Toggles the file of the clicked box's row: a state of 1 becomes 0, and any other state,
// including the mixed -1, becomes 1.
void LargeAndOldFilesDoingViewController::detailCheckAction(QObject* sender) {
    auto* button = qobject_cast<CheckButton*>(sender);
    if (!categoryInfoDD || !button) return;
    const int row = detailOutlineTable->rowForView(button);
    const auto file = row >= 0 ? DetailInfoDD::recordOf(detailOutlineTable->itemAtRow(row)) : nullptr;
    if (!file) return;
    QPointer<CheckButton> guarded(button);
    const std::int64_t before = file->state.load();
    file->state.store(before == 1 ? 0 : 1);
    // The source learns of the change along with the state it replaced.
    categoryInfoDD->fileStateChanged(*file, before);
    // Only level-0 rows change listedTicked_, and the count is kept from going below zero.
    if (detailOutlineTable->levelForRow(row) == 0) {
        if (before != 1) {
            ++listedTicked_;
        } else if (listedTicked_ > 0) {
            --listedTicked_;
        }
    }
    // The box is disabled while its tick is being applied. The update ends before it returns, as it
    // does here, leaves no moment a click could come in, and disabling and enabling the box then would
    // only cost a tick two rounds of state changes.
    const auto applied = std::make_shared<bool>(false);
    categoryInfoDD->updateData([this, file, guarded, applied](std::int64_t) {
        *applied = true;
        detailOutlineTable->beginUpdates();
        detailSelectAction(file);
        detailOutlineTable->endUpdates();
        // A tick changes neither a file's size nor its title: the list and its order stay as they are.
        reloadDetailStates({file});
        if (guarded) guarded->setEnabled(true);
    });
    // applied shows whether the callback already ran inside updateData(). If it did not, the box
    // is disabled until the callback enables it, provided the box still exists.
    if (!*applied && guarded) guarded->setEnabled(false);
}

// Slides back to Home and starts a new scan there once the slide has run; without a container,
// nothing happens.
void LargeAndOldFilesDoingViewController::startOver() {
    auto* container = tabViewController();
    if (!container) return;
    QPointer<LargeAndOldFilesDoingViewController> self(this);
    container->transitionView(1, 0, [self](int) {
        if (!self) return;
        if (auto* home = self->homeViewController()) home->startScan(true);
        self->filterDataHandler(false);
    });
}

// After a confirmed Back, the lists are erased only once the slide to Home has completed.
void LargeAndOldFilesDoingViewController::backAction() {
    if (!confirmLeavingResults()) {
        return;
    }
    largeold::sendEvent("LargeAndOldFiles:Interrupt");
    auto* container = tabViewController();
    if (!container) return;
    QPointer<LargeAndOldFilesDoingViewController> self(this);
    container->transitionView(1, 0, [self](int) {
        if (self) self->eraseTableView();
    });
}

// The keyword is stored on the detail source before the list is rebuilt with the reload defaults.
void LargeAndOldFilesDoingViewController::controlTextDidChange(QObject* sender) {
    auto* field = qobject_cast<SearchTextField*>(sender);
    if (!field) return;
    if (detailInfoDD) detailInfoDD->keyword = field->stringValue();
    reloadDetailData();
}

void LargeAndOldFilesDoingViewController::detailSelectAllAction(CheckButton* /*sender*/) {
    if (!detailInfoDD) return;
    if (listLoader.isLoading()) {
        // The rows listed now are about to be replaced: ticking them could tick another category's.
        LOG_INFO("Select all ignored while the list loads");
        titleSelectAll();
        return;
    }
    // Only files of non-zero size are ticked or unticked. Example: sizes 10, 0 and 5 with states
    // 1, 0 and 0 mean not every counted file is ticked. Both counted files go to 1, and
    // listedTicked_ ends at 2 of 3, which leaves the title at Select All.
    const auto& listed = detailInfoDD->filteredData;
    const auto counted = [](const auto& file) { return file->size != 0; };
    const bool anyCounted = std::any_of(listed.begin(), listed.end(), counted);
    // everyTicked needs at least one counted file.
    const bool everyTicked = anyCounted && std::all_of(listed.begin(), listed.end(), [&](const auto& file) {
        return !counted(file) || file->state.load() == 1;
    });
    const std::int64_t state = everyTicked ? 0 : 1;
    listedTicked_ = 0;
    for (const auto& file : listed) {
        if (counted(file)) {
            const std::int64_t before = file->state.exchange(state);
            // The source hears only of files whose state actually changed.
            if (before != state && categoryInfoDD) categoryInfoDD->fileStateChanged(*file, before);
        }
        if (file->state.load() == 1) ++listedTicked_;
    }
    // Neither the list nor its order can change: the shown check boxes are drawn again.
    reloadDetailStates();
}

// Without a detail source, the popup's selected item is only shown as on again. Otherwise the
// choice is written into the source's sort key and direction, and the list is rebuilt.
void LargeAndOldFilesDoingViewController::detailPopupAction(QObject* sender) {
    auto* popup = qobject_cast<kit::PopUpButton*>(sender);
    if (!popup || !detailInfoDD) {
        if (popup && popup->selectedItem()) popup->selectedItem()->setState(kit::MenuItem::OnState);
        return;
    }
    largeold::applySortChoice(*popup, rightSortDict, detailInfoDD->sortBy, detailInfoDD->sortDirection);
    reloadDetailData();
}

// eraseTableView() runs at once, while the scan that startOver() starts waits for the slide to
// complete.
void LargeAndOldFilesDoingViewController::rescanAction() {
    if (!confirmStartingOver()) {
        return;
    }
    largeold::sendEvent("LargeAndOldFiles:Rescan");
    startOver();
    eraseTableView();
}

// isCleaning blocks a second clean until the slide to Done completes; it is cleared at once when
// there is nothing to clean.
void LargeAndOldFilesDoingViewController::cleanAction() {
    auto* done = doneViewController();
    const auto result = LargeOldFilesScanService::shared().alllCategoryInformation;
    if (!done || !result || isCleaning) return;
    isCleaning = true;
    // Raising tallyGeneration_ discards the count still on the queue; the tally is then made here,
    // on the main thread.
    if (tallyPending_) {
        // The clean reads the category states: the count still being made is made here.
        ++tallyGeneration_;
        tallyPending_ = false;
        auto replaced =
            std::make_shared<TypeDD::Tally>(categoryInfoDD->takeTally(TypeDD::tally(categoryInfoDD->boundCategories())));
        listLoader.queue()->async([replaced = std::move(replaced)] {});
    }
    largeold::sendEvent("LargeAndOldFile:ClickClean");
    LOG_INFO("Clean Start: Large And Old File");
    auto& cleaner = LargeOldFilesCleanService::shared();
    cleaner.setCleanData(result);
    // When no size is selected for cleaning, the clean ends here without an event or a slide.
    if (cleaner.cleaningFileSize < 1) {
        isCleaning = false;
        return;
    }
    nlohmann::json titles = nlohmann::json::array();
    for (const auto& category : cleaner.cleaningCategory) titles.push_back(category->title);
    std::string text;
    // dump() throws on text that is not valid UTF-8, so the event falls back to "Unknown".
    try {
        text = largeold::compactJson(nlohmann::json{{"cate", titles}}.dump());
    } catch (const nlohmann::json::exception& error) {
        LOG_ERROR("The clean event's categories cannot be written: {}", error.what());
        text = "Unknown";
    }
    largeold::sendEvent("LargeAndOldFile:Clean", text, Util::convertToString(cleaner.cleaningFileSize));
    auto* container = tabViewController();
    if (!container) return;
    QPointer<LargeAndOldFilesDoingViewController> self(this);
    QPointer<LargeAndOldFilesDoneViewController> doneScreen(done);
    // Done's startClean() and the reset of isCleaning wait for the slide; each is skipped if its
    // screen is gone.
    container->transitionView(1, 2, [self, doneScreen](int) {
        if (doneScreen) doneScreen->startClean();
        if (self) self->isCleaning = false;
    });
}

// The popover and the tips controller are parented to this screen, and both are scheduled for
// deletion when the popover closes.
void LargeAndOldFilesDoingViewController::tipsAction(QWidget* sender) {
    if (!sender) return;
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

/*
 * Drives the uninstaller's review screen. A left table lists the scanned applications from the
 * shared scan service, and a right outline lists the files of the selected application, filtered
 * by a search field and sorted by a Name/Size popup on each side. Ticking a box writes the new
 * state through the inherited check handlers. When the writes finish, the right rows are refreshed
 * and each application's state is rolled up from its files. While writes are pending, Clean and
 * both Select All boxes are disabled. Back returns to tab 0, Re-Scan goes to tab 0 and starts a
 * new scan, and Clean hands the ticked records to the clean service before sliding to the Done
 * tab.
 */
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoingViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoneViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerHomeViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerSupport.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Data&DD/DetailInfoDD.h"
#include "Data&DD/UninstallerInfoDD.h"
#include "Service/CleanService/UninstallerCleanService.h"
#include "Service/ScanService/UninstallerScanService.h"
#include "Util/FileIcon.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/CheckButton.h"
#include "View/MyOutlineView.h"
#include "View/QVScrollerView.h"
#include "View/SearchTextField.h"
#include "View/StartButton.h"
#include "engine/uninstall/AppMetadata.h"
#include "kit/Button.h"
#include "kit/Layer.h"
#include "kit/PopUpButton.h"
#include "kit/Popover.h"
#include "kit/TableView.h"
#include "kit/View.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/RunningApplications.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace {

// The application list; its rows' check boxes go to the screen.
class ApplicationListDD : public UninstallerInfoDD {
public:
    // Starts with no rows. The row height and the row-select callback go to the base data source.
    ApplicationListDD(int rowHeight, std::function<void(int)> select, std::function<void(CheckButton*)> check)
        : UninstallerInfoDD({}, rowHeight, std::move(select)), check_(std::move(check)) {}

    void setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) override {
        UninstallerInfoDD::setCellView(cell, info, row);
        // Cells can be filled again on every reload. The property marks a box that is already
        // connected, so a single click never calls `check` more than once.
        if (cell->checkButton && !cell->checkButton->property("uninstallerCheck").toBool()) {
            cell->checkButton->setProperty("uninstallerCheck", true);
            QPointer<CheckButton> box = cell->checkButton;
            // The box is the connection's context, so the connection ends when the box is
            // destroyed. The QPointer guards against a box deleted before the call.
            QObject::connect(box, &QAbstractButton::clicked, box, [check = check_, box] {
                if (box && check) check(box);
            });
        }
    }

private:
    std::function<void(CheckButton*)> check_;
};

// Tags 0 and 1 are sort keys, tag 2 is a disabled blank entry, and tags 3 and 4 are directions.
// sortAction depends on that split. The popup starts on Size.
void fillSortMenu(kit::PopUpButton* popup) {
    popup->addItem(QStringLiteral("Name"), 0);
    popup->addItem(QStringLiteral("Size"), 1);
    popup->addItem(QString(), 2);  // the separator's place: a tag of its own, never a key or a direction
    popup->itemWithTag(2)->setEnabled(false);
    popup->addItem(QStringLiteral("Ascending"), 3);
    popup->addItem(QStringLiteral("Descending"), 4);
    popup->selectItemWithTag(1);
}

// Makes a plain kit view. Its border is applied later by frame, in setView, so it follows theme
// changes.
kit::View* framedBox(QWidget* parent) {
    auto* box = kit::View::make(parent);
    return box;
}

void frame(kit::View* box) {
    auto layer = box->layer();
    layer->setBorderWidth(1);
    layer->setBorderColor(UIInfo::defaults().nsColor(QStringLiteral("LineViewColor")));
    layer->setCornerRadius(6);
    box->update();
}

// Record states are 0, 1 and -1; a box shows exactly those, selected when its row is the chosen one.
std::int64_t flipped(std::int64_t state) {
    // Maps 1 to 0 and both 0 and -1 to 1. A partly ticked application (-1) therefore becomes fully
    // ticked on a click.
    return state == 1 ? 0 : 1;
}

}  // namespace

// Both services are process-wide singletons. The screen reads the scan results and writes clean
// data through them.
UninstallerDoingViewController::UninstallerDoingViewController(QObject* parent)
    : FeatureDoingViewController(parent),
      driver(&UninstallerScanService::shared()),
      cleaner(&UninstallerCleanService::shared()) {}

UninstallerDoingViewController::~UninstallerDoingViewController() = default;

// Lays out the back and search bar, then the two lists with their Select All boxes and sort
// popups, then the Re-Scan, Tips and Clean row. setView applies colours and text afterwards.
void UninstallerDoingViewController::loadView() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("UninstallerDoing"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout();
    backBtnView = framedBox(root);
    backBtnView->setFixedSize(72, 28);
    auto* backLayout = new QHBoxLayout(backBtnView);
    backLayout->setContentsMargins(6, 2, 6, 2);
    backBtn = new kit::Button(backBtnView);
    backLayout->addWidget(backBtn);
    connect(backBtn, &QAbstractButton::clicked, this, [this] { backAction(); });
    top->addWidget(backBtnView);
    top->addStretch(1);
    searchView = framedBox(root);
    searchView->setFixedSize(220, 28);
    auto* searchLayout = new QHBoxLayout(searchView);
    searchLayout->setContentsMargins(8, 2, 8, 2);
    searchInputTextField = new SearchTextField(searchView);
    searchInputTextField->setEditable(true);
    searchLayout->addWidget(searchInputTextField);
    top->addWidget(searchView);
    layout->addLayout(top);

    auto* lists = new QHBoxLayout();
    lists->setSpacing(16);
    auto* left = new QVBoxLayout();
    auto* leftBar = new QHBoxLayout();
    leftSelectAllBtn = new CheckButton(root);
    connect(leftSelectAllBtn, &QAbstractButton::clicked, this, [this] { leftSelectAllAction(); });
    leftPopupBtn = new kit::PopUpButton(root);
    fillSortMenu(leftPopupBtn);
    leftPopupBtn->setAction([this](kit::PopUpButton*) { leftSortAction(); });
    leftBar->addWidget(leftSelectAllBtn);
    leftBar->addStretch(1);
    leftBar->addWidget(leftPopupBtn);
    left->addLayout(leftBar);
    leftTableView = new kit::TableView(root);
    // The left list has one 280-point column in a table fixed at 290 points. The right outline
    // takes the remaining width.
    leftTableView->addTableColumn({QStringLiteral("application"), 280});
    leftTableView->setFixedWidth(290);
    left->addWidget(leftTableView, 1);
    lists->addLayout(left);

    auto* right = new QVBoxLayout();
    auto* rightBar = new QHBoxLayout();
    rightSelectAll = new CheckButton(root);
    connect(rightSelectAll, &QAbstractButton::clicked, this, [this] { rightSelectAllAction(); });
    rightPopupBtn = new kit::PopUpButton(root);
    fillSortMenu(rightPopupBtn);
    rightPopupBtn->setAction([this](kit::PopUpButton*) { rightSortAction(); });
    rightBar->addWidget(rightSelectAll);
    rightBar->addStretch(1);
    rightBar->addWidget(rightPopupBtn);
    right->addLayout(rightBar);
    rightOutlineView = new MyOutlineView(root);
    rightOutlineView->addTableColumn({QStringLiteral("detail"), 420});
    right->addWidget(rightOutlineView, 1);
    lists->addLayout(right, 1);
    layout->addLayout(lists, 1);

    auto* bottom = new QHBoxLayout();
    rescanBtn = new kit::Button(root);
    connect(rescanBtn, &QAbstractButton::clicked, this, [this] { rescanAction(); });
    tipsBtn = new kit::Button(root);
    connect(tipsBtn, &QAbstractButton::clicked, this, [this] { tipsAction(); });
    cleanBtn = new StartButton(root);
    cleanBtn->setFixedSize(160, 44);
    // Called after the fixed size is set, so the button's set-up runs with its final geometry.
    cleanBtn->awakeFromNib();
    connect(cleanBtn, &QAbstractButton::clicked, this, [this] { cleanAction(); });
    // As on the other results screens: Re-Scan at the left, Clean in the middle of the window.
    rescanBtn->setFixedSize(110, 32);
    bottom->addWidget(rescanBtn);
    bottom->addStretch(1);
    bottom->addWidget(tipsBtn);
    bottom->addWidget(cleanBtn);
    bottom->addStretch(1);
    // These 110 points mirror Re-Scan's fixed width, so the two stretches centre the Tips and
    // Clean group in the row.
    bottom->addSpacing(110);
    layout->addLayout(bottom);
    setView(root);
}

// Null when the screen is not a direct child of a FeaturesTabViewController.
FeaturesTabViewController* UninstallerDoingViewController::tabViewController() {
    return dynamic_cast<FeaturesTabViewController*>(parentViewController());
}

// Home is the tab container's child 0. The result is null if that child is missing or of another
// type.
UninstallerHomeViewController* UninstallerDoingViewController::homeViewController() {
    auto* tab = tabViewController();
    return tab && !tab->childViewControllers().empty()
               ? dynamic_cast<UninstallerHomeViewController*>(tab->childViewControllers()[0])
               : nullptr;
}

// Done is child 2, so at least three children are needed.
UninstallerDoneViewController* UninstallerDoingViewController::doneViewController() {
    auto* tab = tabViewController();
    return tab && tab->childViewControllers().size() > 2
               ? dynamic_cast<UninstallerDoneViewController*>(tab->childViewControllers()[2])
               : nullptr;
}

// Runs in the order data sources, then sort menus, then the search hook.
void UninstallerDoingViewController::viewDidLoad() {
    FeatureDoingViewController::viewDidLoad();
    initData();
    setSort(true);
    connect(searchInputTextField, &kit::TextField::textDidChange, this, [this] { controlTextDidChange(); });
}

void UninstallerDoingViewController::initData() {
    initLeftTableView();
    // The first state hides the right outline and disables its Select All and sort popup.
    filterDataHandler(false);
    setSortAndSelectAll(true);
}

// Runs only once. Later calls keep the existing data source so the selection and sort survive.
void UninstallerDoingViewController::initLeftTableView() {
    if (categoryInfoDD) {
        return;
    }
    // Rows are 46 points high. A row click selects the application, and a box click toggles it.
    categoryInfoDD = std::make_unique<ApplicationListDD>(
        46, [this](int row) { categorySelectAction(row); },
        [this](CheckButton* box) { categoryCheckAction(box); });
    leftTableView->setDataSource(categoryInfoDD.get());
    leftTableView->setDelegate(categoryInfoDD.get());
}

// The sort popup follows `state`. Select All also needs no check write to be pending.
void UninstallerDoingViewController::setSortAndSelectAll(bool state) {
    leftPopupBtn->setEnabled(state);
    leftSelectAllBtn->setEnabled(state && pendingCheckWrites() == 0);
}

// Colours and icons are refreshed on every showing. A reload that updateView put off during a
// clean runs here.
void UninstallerDoingViewController::viewWillAppear() {
    FeatureDoingViewController::viewWillAppear();
    setView();
    warmIcons();
    if (reloadOnAppear_) {
        reloadOnAppear_ = false;
        reviewReload();
    }
}

void UninstallerDoingViewController::warmIcons() {
    // The first picture of an icon is decoded from the theme's largest file, tens of milliseconds each;
    // the rows of the next reload would pay for all of them in one stretch. Decoded here, one a turn of
    // the main queue while the screen comes in, the rows then find them in the icon cache.
    std::map<std::string, std::string> icons;  // icon name, and a path the rows resolve it with
    // Collects each distinct icon name once. An application's own icon is resolved with no path,
    // and an item's icon with its file path. When a name repeats, the first path seen is kept.
    for (const auto& node : driver->categoryInformationModels) {
        const auto& app = node->categoryInformation;
        if (!icons.contains(app->icon)) icons.emplace(app->icon, std::string());
        for (const auto& item : app->childrens) {
            if (!icons.contains(item->icon)) icons.emplace(item->icon, item->url.path());
        }
    }
    for (auto& [icon, path] : icons) {
        // One task per icon, so each decode takes its own turn of the main queue and input can be
        // handled in between.
        platform::dispatch::mainQueue()->async([icon, path] { FileIcon::resolve(icon, path); });
    }
}

// Reapplies colours, fonts and translated titles, and is rerun on theme or language changes. The
// Tips button stays hidden.
void UninstallerDoingViewController::setView() {
    auto& ui = UIUtil::instance();
    auto& info = UIInfo::defaults();
    const auto text = [](const char* key) { return LocalizationInfo::valueOf(QString::fromUtf8(key)); };
    ui.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    frame(backBtnView);
    ui.setBackButton(backBtn);
    leftSelectAllBtn->setAttributedTitle(ui.getAttributedString(text("Select All"), QStringLiteral("Font#12"),
                                                                QStringLiteral("MainTextColor"),
                                                                kit::TextAlignment::Right));
    rightSelectAll->setAttributedTitle(ui.getAttributedString(text("Select All"), QStringLiteral("Font#12"),
                                                              QStringLiteral("MainTextColor"),
                                                              kit::TextAlignment::Right));
    QVScrollerView::styleList(leftTableView);
    QVScrollerView::styleList(rightOutlineView);
    rescanBtn->setAttributedTitle(ui.getAttributedString(text("Re-Scan"), QStringLiteral("Font#14"),
                                                         QStringLiteral("MainTextColor"),
                                                         kit::TextAlignment::Left));
    cleanBtn->setTitle(text("Clean"));
    cleanBtn->awakeFromNib();
    frame(searchView);
    searchInputTextField->setBordered(false);
    // Typing needs a click into the field first; it never takes the focus on its own.
    searchInputTextField->setFocusPolicy(Qt::ClickFocus);
    searchInputTextField->setTextColor(info.nsColor(QStringLiteral("MainTextColor")));
    searchInputTextField->setTextFont(info.nsFont(QStringLiteral("Font#12")));
    searchInputTextField->setAlignment(kit::TextAlignment::Left);
    searchInputTextField->setPlaceholderString(text("Search"));
    ui.setTextPlaceholderAttribute(searchInputTextField,
                                   info.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")),
                                   kit::TextAlignment::Left);
    tipsBtn->hide();
}

// Sets up both sort popups through the base class, each with its own tag-to-text dictionary.
void UninstallerDoingViewController::setSort(bool flag) {
    SuperViewController::setSort(leftPopupBtn, leftSortDict, flag);
    SuperViewController::setSort(rightPopupBtn, rightSortDict, flag);
}

// Menus and styling are refreshed at once. The lists wait while the clean service is cleaning.
void UninstallerDoingViewController::updateView() {
    setSort(false);
    setView();
    if (cleaner->isCleaning()) {
        // The engine rewrites the records until the clean is reported; the lists wait for the next showing.
        reloadOnAppear_ = true;
        return;
    }
    reviewReload();
}

// Does nothing before initLeftTableView has run.
void UninstallerDoingViewController::reviewReload() {
    if (categoryInfoDD) {
        reloadCategoryData(driver->categoryInformationModels);
    }
}

void UninstallerDoingViewController::reloadCategoryData(std::vector<QVCategoryModelPtr> data) {
    if (!categoryInfoDD) {
        return;
    }
    // The selection is cleared because the new rows may be ordered differently from the old ones.
    categoryInfoDD->currentIndex = -1;
    categoryInfoDD->reloadData(std::move(data), true);
    leftTableView->reloadData();
}

// First clears the look of the previously selected row, then selects `row` and loads its files on
// the right. Each affected box is reset to its record's state, with the selected look only on the
// new row.
void UninstallerDoingViewController::categorySelectAction(int row) {
    if (!categoryInfoDD) {
        return;
    }
    auto& dd = *categoryInfoDD;
    const int previous = dd.currentIndex;
    if (const auto node = Util::getValue(dd.data, previous)) {
        // Only a cell the table already holds is restyled. A row out of view gets its look when it
        // is next filled.
        if (auto* cell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, previous, false))) {
            cell->changeStatus(false);
            cell->checkButton->setState(static_cast<int>((*node)->categoryInformation->state.load()), false);
        }
    }
    // An out-of-range row leaves the old row deselected and keeps currentIndex as it was.
    const auto node = Util::getValue(dd.data, row);
    if (!node) {
        return;
    }
    if (auto* cell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, row, false))) {
        cell->changeStatus(true);
        cell->checkButton->setState(static_cast<int>((*node)->categoryInformation->state.load()), true);
    }
    dd.currentIndex = row;
    const auto& items = (*node)->categoryInformation->childrens;
    // The shortcut applies only when the right list is settled and still holds exactly this
    // application's file vector.
    if (row == previous && detailInfoDD && !isListLoading() && detailInfoDD->data == items) {
        // The same application again (its box was ticked): the same rows in the same order, only their
        // ticks changed; the rows made are filled again, the others are filled when they are shown.
        refillShownItems();
        return;
    }
    reloadDetailData(items, true);
}

// Refills only the cells that exist now, each from the record it already shows.
void UninstallerDoingViewController::refillShownItems() {
    for (const auto& cell : detailInfoDD->cells) {
        if (cell && cell->info) {
            detailInfoDD->updateCellView(cell, cell->info, *rightOutlineView, DetailInfoDD::itemOf(cell->info));
        }
    }
}

// Attaches the right outline's data source with 46-point rows and hooks for selecting and ticking
// rows. The loader then prepares the rows and reloads the outline when they are ready.
void UninstallerDoingViewController::reloadDetailData(std::vector<kelvra::FileInformationPtr> data,
                                                      bool flag) {
    auto& list = DetailInfoDD::attach(
        detailInfoDD, rightOutlineView, 46, this,
        [this](const kelvra::FileInformationPtr& item) { detailSelectAction(item); },
        [this](CheckButton* box) { detailCheckAction(box); });
    // A long list is prepared off the GUI thread; the outline shows the last one until it is ready.
    listLoader_.reload(list, std::move(data), flag, listPreparedAsideFrom, [this] {
        // The outline may be gone by the time the prepared list arrives.
        if (rightOutlineView) rightOutlineView->reloadData();
    });
}

void UninstallerDoingViewController::filterDataHandler(bool state) {
    if (auto* effect = rightOutlineView.data()) {
        effect->setVisible(state);
    }
    rightSelectAll->setEnabled(state && pendingCheckWrites() == 0);
    rightPopupBtn->setEnabled(state);
}

// Does nothing until a right list exists. Otherwise it stores the new keyword and rebuilds the
// filtered rows.
void UninstallerDoingViewController::controlTextDidChange() {
    if (!searchInputTextField) {
        return;
    }
    if (detailInfoDD) {
        detailInfoDD->keyword = searchInputTextField->stringValue();
        reloadDetailData();
    }
}

void UninstallerDoingViewController::categoryCheckAction(CheckButton* sender) {
    if (!categoryInfoDD) {
        LOG_ERROR("DD is Nil");
        return;
    }
    // The row is found from the box's position in the table. A stale box yields an index that
    // fails the range check below.
    const int row = leftTableView->rowForView(sender);
    const auto node = Util::getValue(categoryInfoDD->data, row);
    if (!node) {
        LOG_ERROR("{} is out of range", row);
        return;
    }
    const auto model = *node;
    // An application with nothing to remove has size 0 and cannot be ticked.
    if (model->categoryInformation->size < 1) {
        return;
    }
    // The box stays disabled until the write completes, so fast clicks cannot queue conflicting
    // states.
    sender->setEnabled(false);
    // For example, a partly ticked application (-1) becomes 1, and every file under it is ticked.
    const std::int64_t state = flipped(model->categoryInformation->state);
    QPointer<CheckButton> box(sender);
    // After the write, selecting the row again reloads the right list with the new ticks, and the
    // box shows the new state.
    categoryCheckHandler(model, state, [this, row, state, box] {
        categorySelectAction(row);
        if (box) {
            box->setState(static_cast<int>(state), row == categoryInfoDD->currentIndex);
            box->setEnabled(true);
        }
    });
}

// Moves the selected look from the previous row to the item's row. Both indexes are checked
// against the current row count because the outline may have been reloaded since.
void UninstallerDoingViewController::detailSelectAction(const kelvra::FileInformationPtr& item) {
    if (!detailInfoDD) {
        return;
    }
    const int rows = rightOutlineView->numberOfRows();
    const int previous = detailInfoDD->currentIndex;
    if (previous >= 0 && previous < rows) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(rightOutlineView->view(0, previous, false))) {
            cell->changeStatus(false);
        }
    }
    // Maps the file record to its outline item. A record not in the outline leaves currentIndex
    // unchanged.
    const int row = rightOutlineView->rowForItem(DetailInfoDD::itemOf(item));
    if (row >= 0 && row < rows) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(rightOutlineView->view(0, row, false))) {
            cell->changeStatus(true);
        }
        detailInfoDD->currentIndex = row;
    }
}

void UninstallerDoingViewController::detailCheckAction(CheckButton* sender) {
    if (!sender) {
        return;
    }
    const int row = rightOutlineView->rowForView(sender);
    // A box whose row no longer maps to a record is ignored.
    const auto item = DetailInfoDD::recordOf(rightOutlineView->itemAtRow(row));
    if (!item) {
        return;
    }
    sender->setEnabled(false);
    QPointer<CheckButton> box(sender);
    detailCheckHandler(
        item, flipped(item->state),
        [this, box](const kelvra::FileInformationPtr& file, const kelvra::FileInformationPtr& top) {
            // The ticked row and its children are redrawn with the new state.
            rightOutlineView->reloadItem(DetailInfoDD::itemOf(file), true);
            // The handler also returns the file's top-level record. That record replaces the entry
            // with the same hash in the application's children, so the roll-up reads the updated
            // states.
            if (const auto app = top->parentCategoryInfo.lock()) {
                for (auto& entry : app->childrens) {
                    if (entry->hashValueString() == top->hashValueString()) {
                        entry = top;
                        break;
                    }
                }
                rollUpApplication(app);
                showApplicationState(app);
            }
            if (box) box->setEnabled(true);
        });
}

// For example, children with states {1, 0} give -1. All 1 gives 1. All 0, or no children at all,
// gives 0, because allOff is tested first.
void UninstallerDoingViewController::rollUpApplication(const kelvra::CategoryInformationPtr& app) {
    bool allOn = true;
    bool allOff = true;
    for (const auto& entry : app->childrens) {
        allOn = allOn && entry->state == 1;
        allOff = allOff && entry->state == 0;
    }
    app->state = allOff ? 0 : allOn ? 1 : -1;
}

// Finds the application's row by hash and updates only that box, with the selected look when it is
// the current row.
void UninstallerDoingViewController::showApplicationState(const kelvra::CategoryInformationPtr& app) {
    if (!categoryInfoDD) {
        return;
    }
    const auto& rows = categoryInfoDD->data;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        if (rows[static_cast<std::size_t>(row)]->categoryInformation->hashValueString !=
            app->hashValueString) {
            continue;
        }
        if (auto* cell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, row, true))) {
            cell->checkButton->setState(static_cast<int>(app->state.load()),
                                        row == categoryInfoDD->currentIndex);
        }
        return;
    }
}

// If every application is ticked, all are unticked. Otherwise all are ticked, including partly
// ticked ones. It does nothing while earlier writes are pending.
void UninstallerDoingViewController::leftSelectAllAction() {
    if (!categoryInfoDD || categoryInfoDD->data.empty() || pendingCheckWrites() > 0) {
        return;
    }
    // Copied, so the loop works on a fixed list while the handlers run.
    const auto rows = categoryInfoDD->data;
    bool allOn = true;
    for (const auto& node : rows) {
        allOn = allOn && node->categoryInformation->state == 1;
    }
    const std::int64_t state = allOn ? 0 : 1;
    // A counter shared by every callback. Only the last write to finish reloads the table and the
    // right list, once.
    const auto remaining = std::make_shared<std::size_t>(rows.size());
    for (const auto& node : rows) {
        categoryCheckHandler(node, state, [this, remaining] {
            if (--*remaining == 0) {
                leftTableView->reloadData();
                if (categoryInfoDD && categoryInfoDD->currentIndex >= 0) {
                    // Selecting the current application again refreshes the right list to its new
                    // ticks.
                    categorySelectAction(categoryInfoDD->currentIndex);
                }
            }
        });
    }
}

// Toggles only the files currently shown, that is, those passing the search keyword. If all shown
// files are ticked, they are unticked; otherwise they are all ticked.
void UninstallerDoingViewController::rightSelectAllAction() {
    if (!detailInfoDD || !categoryInfoDD || pendingCheckWrites() > 0) {
        return;
    }
    if (isListLoading()) {
        // The rows listed now are about to be replaced: they may be another application's.
        LOG_INFO("Select all ignored while the list loads");
        return;
    }
    const auto node = Util::getValue(categoryInfoDD->data, categoryInfoDD->currentIndex);
    // For example, when a search shows 3 of 10 files, only those 3 are written. The roll-up can
    // then make the application -1.
    const auto shown = detailInfoDD->filteredData;
    if (!node || shown.empty()) {
        return;
    }
    bool allOn = true;
    for (const auto& item : shown) {
        allOn = allOn && item->state == 1;
    }
    const std::int64_t state = allOn ? 0 : 1;
    const auto app = (*node)->categoryInformation;
    // Counts down over the shown files. After the last write, the application's box is rolled up
    // and shown, and the right list is rebuilt.
    const auto remaining = std::make_shared<std::size_t>(shown.size());
    for (const auto& item : shown) {
        detailCheckHandler(item, state, [this, app, remaining](const auto&, const auto&) {
            if (--*remaining == 0) {
                rollUpApplication(app);
                showApplicationState(app);
                reloadDetailData();
            }
        });
    }
}

// Clean waits for every write. Each Select All box comes back only when its side's sort popup is
// enabled, which marks its list as usable.
void UninstallerDoingViewController::checkWritesPendingChanged(bool pending) {
    cleanBtn->setEnabled(!pending);
    leftSelectAllBtn->setEnabled(!pending && leftPopupBtn->isEnabled());
    rightSelectAll->setEnabled(!pending && rightPopupBtn->isEnabled());
}

// If the chosen item is a key (tag below 3), the key items are cleared and the current direction
// is kept. If it is a direction, the current key is kept and the direction items are cleared.
// Example: with Size on, picking Descending (4) applies dict[1] with dict[4], then ticks
// Descending.
void UninstallerDoingViewController::sortAction(kit::PopUpButton* popup, std::map<int, QString>& dict,
                                                bool left) {
    if (!popup || !popup->selectedItem()) {
        return;
    }
    const int tag = popup->selectedTag();
    // Writes to the list on the chosen side, and only if that side's data source exists.
    const auto apply = [&](const QString& by, const QString& direction) {
        if (left && categoryInfoDD) {
            categoryInfoDD->sortBy = by;
            categoryInfoDD->sortDirection = direction;
        } else if (!left && detailInfoDD) {
            detailInfoDD->sortBy = by;
            detailInfoDD->sortDirection = direction;
        }
    };
    for (auto* item : popup->itemArray()) {
        if (tag < 3) {
            if (item->tag() < 3) {
                item->setState(kit::MenuItem::OffState);
            } else if (item->state() == kit::MenuItem::OnState) {
                apply(dict[tag], dict[item->tag()]);
            }
        } else {
            if (item->tag() < 2 && item->state() == kit::MenuItem::OnState) {
                apply(dict[item->tag()], dict[tag]);
            } else if (item->tag() >= 2) {
                item->setState(kit::MenuItem::OffState);
            }
        }
    }
    // The chosen item is ticked after the loop, because the loop may have cleared it.
    popup->selectedItem()->setState(kit::MenuItem::OnState);
    if (left) {
        reloadCategoryData();
    } else {
        reloadDetailData();
    }
}

void UninstallerDoingViewController::leftSortAction() {
    sortAction(leftPopupBtn, leftSortDict, true);
}

void UninstallerDoingViewController::rightSortAction() {
    sortAction(rightPopupBtn, rightSortDict, false);
}

// Asks first. On confirmation it records the interruption and slides from the review tab back to
// Home.
void UninstallerDoingViewController::backAction() {
    if (!confirmLeavingResults()) {
        return;
    }
    uninstaller::sendEvent(app::SessionEvent("Uninstaller:Interrupt"));
    if (auto* tab = tabViewController()) {
        tab->transitionView(1, 0, [](int) {});
    }
}

// Asks first. On confirmation it records the rescan and starts over.
void UninstallerDoingViewController::rescanAction() {
    if (!confirmStartingOver()) {
        return;
    }
    uninstaller::sendEvent(app::SessionEvent("Uninstaller:Rescan"));
    startOver();
}

void UninstallerDoingViewController::startOver() {
    auto* tab = tabViewController();
    if (!tab) {
        return;
    }
    // The slide finishes later, so the completion checks that the screen still exists.
    QPointer<UninstallerDoingViewController> self(this);
    tab->transitionView(1, 0, [self](int) {
        if (!self) return;
        if (auto* home = self->homeViewController()) {
            // After the slide, Home starts a new scan and the right list is hidden again.
            home->startScan(true);
        }
        self->filterDataHandler(false);
    });
}

// Guards against a missing Done screen, no scan result, a clean already starting, or ticks still
// being written.
void UninstallerDoingViewController::cleanAction() {
    auto* done = doneViewController();
    if (!done || !driver->scanedFeatureInformation || isCleaning || pendingCheckWrites() > 0) {
        return;
    }
    // Set at once to block a second click. It is cleared on every early return below and again
    // when the slide ends.
    isCleaning = true;
    LOG_INFO("CleanStart: Uninstaller");
    uninstaller::sendEvent(app::SessionEvent("AppUninstaller:ClickClean"));
    cleaner->setCleanData(driver->categoryInformationModels, driver->scanedFeatureInformation);
    // If no ticked file has a size, an error dialog is shown and the screen stays put.
    if (cleaner->cleaningFileSize < 1) {
        UIUtil::instance().normalDialog(LocalizationInfo::valueOf(QStringLiteral("Error")),
                                        LocalizationInfo::valueOf(QStringLiteral("No file selected")));
        isCleaning = false;
        return;
    }
    std::string eventText = "Unknown";
    // The event text is {"cate": [application titles]}. It falls back to "Unknown" when the JSON
    // library throws, for example on a title that is not valid UTF-8.
    try {
        nlohmann::json titles = nlohmann::json::array();
        for (const auto& app : cleaner->cleaningCategory) {
            titles.push_back(app->title);
        }
        eventText = nlohmann::json{{"cate", titles}}.dump();
    } catch (const nlohmann::json::exception&) {
        eventText = "Unknown";
    }
    uninstaller::sendEvent(app::SessionEvent("AppUninstaller:Clean", eventText));
    auto* tab = tabViewController();
    if (!tab) {
        isCleaning = false;
        return;
    }
    QPointer<UninstallerDoingViewController> self(this);
    QPointer<UninstallerDoneViewController> target(done);
    // The clean starts on the Done screen once the slide to tab 2 has ended.
    tab->transitionView(1, 2, [self, target](int) {
        if (target) target->startClean();
        if (self) self->isCleaning = false;
    });
}

void UninstallerDoingViewController::tipsAction() {
    auto* popover = new kit::Popover(this);
    // The popover deletes itself when closed, so each click makes a fresh one.
    connect(popover, &kit::Popover::didClose, popover, &QObject::deleteLater);
    popover->setContentViewController(new TipsViewController(popover));
    popover->setBehavior(kit::PopoverBehavior::Transient);
    popover->show(tipsBtn->rect(), tipsBtn, kit::RectEdge::MinY);
}

// Compares `bundleIdentifier` with the identifier read from each running application's bundle
// metadata. Bundles with no metadata or no identifier are skipped.
bool UninstallerDoingViewController::isAppRunning(const QString& bundleIdentifier) {
    const std::string wanted = bundleIdentifier.toStdString();
    for (const auto& running : platform::foundation::RunningApplications::list()) {
        const auto info = kelvra::AppMetadata::shared()->info(running.bundlePath);
        if (info && info->identifier && *info->identifier == wanted) {
            return true;
        }
    }
    return false;
}

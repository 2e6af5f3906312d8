/*
 * Runs the privacy review screen, child 1 of its container. The screen has a code-built layout
 * registered with the builder as a nib: categories in a table on the left, the selected category's
 * kinds in an outline on the right, plus search, sort popups, two select-alls, Re-Scan and Clean.
 * The scan driver's categoryInformationModels feed categoryInfoDD, and the selected category's
 * childrens feed detailInfoDD. Ticks go through categoryCheckHandler and detailCheckHandler, whose
 * completions redraw and recompute the category and select-all states. While
 * checkWritesPendingChanged reports pending writes, both select-alls and Clean are disabled. Clean
 * hands the scan tree to the clean service, slides to child 2 and starts the Done screen's clean.
 */
#include "Controller/FeaturesControllers/Privacy/PrivacyDoingViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyDoneViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyHomeViewController.h"
#include "Service/CleanService/QVPrivacyCleanService.h"
#include "Service/ScanService/QVPrivacyScanService.h"
#include "Service/UsageEvent.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/CategoryInfoCellView.h"
#include "View/DetailInfoCellView.h"
#include "View/QVScrollerView.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The name of the registered view factory, which is also the root widget's objectName.
const QString kNib = QStringLiteral("PrivacyDoing");

// Keys use tags 0 and 1 and directions use tags 3 and 4. Tag 2 is left free, so a "< 3" test
// separates keys from directions in sortAction.
kit::PopUpButton* makeSortMenu(QWidget* parent, const QString& name) {
    auto* menu = new kit::PopUpButton(true, parent);
    menu->setObjectName(name);
    menu->addItem(QStringLiteral("Name"), 0);
    menu->addItem(QStringLiteral("Size"), 1);
    menu->addItem(QStringLiteral("Ascending"), 3);
    menu->addItem(QStringLiteral("Descending"), 4);
    menu->setFixedSize(90, 24);
    return menu;
}

// A rounded frame around the Back button or the search field, as on the other results screens.
QWidget* framed(QWidget* parent, const char* name, QWidget* content, int width) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFixedSize(width, 28);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 2, 8, 2);
    content->setParent(frame);
    row->addWidget(content);
    return frame;
}

// loadView finds each widget by its objectName here. A renamed widget leaves its outlet null and
// its action unconnected.
QWidget* makeDoingView() {
    auto* view = new QWidget();
    view->setObjectName(kNib);
    view->resize(780, 600);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    auto* top = new QHBoxLayout();
    auto* back = new kit::Button();
    back->setObjectName(QStringLiteral("backBtn"));
    top->addWidget(framed(view, "backBtnView", back, 90));
    top->addStretch(1);
    auto* search = new SearchTextField();
    search->setObjectName(QStringLiteral("searchInputTextField"));
    search->setEditable(true);
    top->addWidget(framed(view, "searchView", search, 220));
    column->addLayout(top);

    auto* lists = new QHBoxLayout();
    lists->setSpacing(16);
    auto* left = new QVBoxLayout();
    auto* leftBar = new QHBoxLayout();
    auto* leftAll = new CheckButton(view);
    leftAll->setObjectName(QStringLiteral("leftSelectAllBtn"));
    leftAll->setFixedHeight(24);
    leftBar->addWidget(leftAll);
    leftBar->addStretch(1);
    leftBar->addWidget(makeSortMenu(view, QStringLiteral("leftPopupBtn")));
    left->addLayout(leftBar);
    auto* table = new kit::TableView(view);
    table->setObjectName(QStringLiteral("leftTableView"));
    table->setFrameShape(QFrame::NoFrame);
    table->addTableColumn({QStringLiteral("category"), 240});
    table->setFixedWidth(240);
    left->addWidget(table, 1);
    lists->addLayout(left);

    auto* right = new QVBoxLayout();
    auto* rightBar = new QHBoxLayout();
    auto* rightAll = new CheckButton(view);
    rightAll->setObjectName(QStringLiteral("rightSelectAll"));
    rightAll->setFixedHeight(24);
    rightBar->addWidget(rightAll);
    rightBar->addStretch(1);
    rightBar->addWidget(makeSortMenu(view, QStringLiteral("rightPopupBtn")));
    right->addLayout(rightBar);
    auto* outline = new MyOutlineView(view);
    outline->setObjectName(QStringLiteral("rightOutlineView"));
    outline->setFrameShape(QFrame::NoFrame);
    outline->addTableColumn({QStringLiteral("detail"), 480});
    right->addWidget(outline, 1);
    lists->addLayout(right, 1);
    column->addLayout(lists, 1);

    auto* bottom = new QHBoxLayout();
    auto* rescan = new kit::Button(view);
    rescan->setObjectName(QStringLiteral("rescanBtn"));
    rescan->setFixedSize(100, 30);
    bottom->addWidget(rescan);
    bottom->addStretch(1);
    auto* clean = new StartButton(view);
    clean->setObjectName(QStringLiteral("cleanBtn"));
    clean->setFixedSize(160, 44);
    bottom->addWidget(clean);
    bottom->addStretch(1);
    // The 100 spacing matches the Re-Scan button's width, so Clean sits at the row's centre.
    bottom->addSpacing(100);
    column->addLayout(bottom);
    return view;
}

// Rule C: the category from all its kinds.
std::int64_t categoryStateFromKinds(const kelvra::CategoryInformationPtr& category) {
    const auto n = category->childrens.size();
    std::size_t zeros = 0;
    std::size_t ones = 0;
    for (const auto& kind : category->childrens) {
        zeros += kind->state == 0;
        ones += kind->state == 1;
    }
    if (zeros == n) return 0;
    if (ones == n) return 1;
    return -1;
}

// After the right select-all: ticked when a kind is ticked; mixed when none is but one is mixed (at 0
// the clean would pass over the records still ticked there); else unticked.
std::int64_t categoryStateAfterSelectAll(const kelvra::CategoryInformationPtr& category) {
    bool mixed = false;
    for (const auto& kind : category->childrens) {
        if (kind->state == 1) return 1;
        mixed = mixed || kind->state != 0;
    }
    return mixed ? -1 : 0;
}

}  // namespace

void PrivacyDoingViewController::registerNib() {
    // Registers once per builder, so every instance shares one factory.
    if (!kit::Builder::shared().hasView(kNib)) {
        kit::Builder::shared().registerView(kNib, makeDoingView);
    }
}

PrivacyDoingViewController::PrivacyDoingViewController(QObject* parent) : FeatureDoingViewController(parent) {
    // The nib is registered before the name is set, so the base loadView can build the view from
    // it.
    registerNib();
    setNibName(kNib);
}

void PrivacyDoingViewController::loadView() {
    // The base builds the view from the nib first, and only then can the outlets be found. A
    // missing outlet only skips its connection.
    FeatureDoingViewController::loadView();
    QWidget* root = view();
    backBtnView = kit::findOutlet<QWidget>(root, QStringLiteral("backBtnView"));
    backBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("backBtn"));
    searchView = kit::findOutlet<QWidget>(root, QStringLiteral("searchView"));
    searchInputTextField = kit::findOutlet<SearchTextField>(root, QStringLiteral("searchInputTextField"));
    leftSelectAllBtn = kit::findOutlet<CheckButton>(root, QStringLiteral("leftSelectAllBtn"));
    leftPopupBtn = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("leftPopupBtn"));
    leftTableView = kit::findOutlet<kit::TableView>(root, QStringLiteral("leftTableView"));
    rightSelectAll = kit::findOutlet<CheckButton>(root, QStringLiteral("rightSelectAll"));
    rightPopupBtn = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("rightPopupBtn"));
    rightOutlineView = kit::findOutlet<MyOutlineView>(root, QStringLiteral("rightOutlineView"));
    rescanBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("rescanBtn"));
    cleanBtn = kit::findOutlet<StartButton>(root, QStringLiteral("cleanBtn"));
    if (backBtn) connect(backBtn, &QAbstractButton::clicked, this, [this] { backAction(); });
    if (leftSelectAllBtn) connect(leftSelectAllBtn, &QAbstractButton::clicked, this, [this] { leftSelectAllAction(); });
    if (rightSelectAll) connect(rightSelectAll, &QAbstractButton::clicked, this, [this] { rightSelectAllAction(); });
    if (rescanBtn) connect(rescanBtn, &QAbstractButton::clicked, this, [this] { rescanAction(); });
    if (cleanBtn) connect(cleanBtn, &QAbstractButton::clicked, this, [this] { cleanAction(); });
    if (leftPopupBtn) leftPopupBtn->setAction([this](kit::PopUpButton* sender) { leftSortAction(sender); });
    if (rightPopupBtn) rightPopupBtn->setAction([this](kit::PopUpButton* sender) { rightSortAction(sender); });
}

void PrivacyDoingViewController::viewDidLoad() {
    FeatureDoingViewController::viewDidLoad();
    // initData builds the left list and hides the right one until a category with kinds is
    // selected.
    initData();
    setSort(true);
    if (searchInputTextField) {
        connect(searchInputTextField, &kit::TextField::textDidChange, this, [this](const QString&) { controlTextDidChange(); });
    }
}

void PrivacyDoingViewController::viewWillAppear() {
    FeatureDoingViewController::viewWillAppear();
    setView();
}

FeaturesTabViewController* PrivacyDoingViewController::tabViewController() {
    // looked_ keeps the first answer, null included. Home and Done are taken from children 0 and 2
    // at the same time, so the first call must come after this controller is in its container.
    if (!looked_) {
        looked_ = true;
        tab_ = qobject_cast<FeaturesTabViewController*>(parentViewController());
        if (tab_) {
            const auto& children = tab_->childViewControllers();
            home_ = children.size() > 0 ? qobject_cast<PrivacyHomeViewController*>(children[0]) : nullptr;
            done_ = children.size() > 2 ? qobject_cast<PrivacyDoneViewController*>(children[2]) : nullptr;
        }
    }
    return tab_;
}

PrivacyHomeViewController* PrivacyDoingViewController::homeViewController() {
    tabViewController();
    return home_;
}

PrivacyDoneViewController* PrivacyDoingViewController::doneViewController() {
    tabViewController();
    return done_;
}

// Counts only the category rows that have at least one kind.
int PrivacyDoingViewController::categoryInfoTotalCount() const {
    if (!categoryInfoDD) return 0;
    return static_cast<int>(std::count_if(categoryInfoDD->data.begin(), categoryInfoDD->data.end(), [](const auto& row) {
        return !row->categoryInformation->childrens.empty();
    }));
}

// Maps each state to the number of rows in that state, skipping rows without kinds. Example:
// states 1, 1, -1 give {-1: 1, 1: 2}.
std::map<std::int64_t, int> PrivacyDoingViewController::categoryInfoDict() const {
    std::map<std::int64_t, int> counts;
    if (!categoryInfoDD) return counts;
    for (const auto& row : categoryInfoDD->data) {
        if (!row->categoryInformation->childrens.empty()) {
            ++counts[row->categoryInformation->state.load()];
        }
    }
    return counts;
}

void PrivacyDoingViewController::initData() {
    initLeftTableView();
    filterDataHandler(false);
}

void PrivacyDoingViewController::initLeftTableView() {
    // Built once and kept for the controller's life. The table only receives raw pointers to it.
    if (categoryInfoDD) return;
    categoryInfoDD = std::make_unique<PrivacyCategoryInfoDD>(categoryModels, 46, [this](int row) { categorySelectAction(row); });
    categoryInfoDD->checkAction = [this](CheckButton* sender) { categoryCheckAction(sender); };
    if (leftTableView) {
        leftTableView->setDataSource(categoryInfoDD.get());
        leftTableView->setDelegate(categoryInfoDD.get());
    }
}

void PrivacyDoingViewController::filterDataHandler(bool state) {
    // rightListShown_ records whether a category with kinds is being shown on the right.
    rightListShown_ = state;
    if (rightOutlineView) rightOutlineView->setVisible(state);
    updateControlsEnabled();
}

void PrivacyDoingViewController::updateControlsEnabled() {
    // Right select-all needs a shown list and no pending writes. The right popup only needs a
    // shown list. Left select-all and Clean only need no pending writes.
    if (rightSelectAll) rightSelectAll->setEnabled(rightListShown_ && !pendingWrites_);
    if (rightPopupBtn) rightPopupBtn->setEnabled(rightListShown_);
    if (leftSelectAllBtn) leftSelectAllBtn->setEnabled(!pendingWrites_);
    if (cleanBtn) cleanBtn->setEnabled(!pendingWrites_);
}

// The pending flag is applied through updateControlsEnabled, so the same enabling rules hold here
// as after a list change.
void PrivacyDoingViewController::checkWritesPendingChanged(bool pending) {
    pendingWrites_ = pending;
    updateControlsEnabled();
}

void PrivacyDoingViewController::setSort(bool flag) {
    SuperViewController::setSort(leftPopupBtn, leftSortDict, flag);
    SuperViewController::setSort(rightPopupBtn, rightSortDict, flag);
}

// Restyles everything from the current look and language. It runs on each appearance and from
// updateView, so each step must give the same result when repeated.
void PrivacyDoingViewController::setView() {
    auto& util = UIUtil::instance();
    auto& ui = UIInfo::defaults();
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    for (QWidget* frame : {backBtnView.data(), searchView.data()}) {
        if (!frame) continue;
        auto layer = kit::ensureLayer(frame);
        layer->setCornerRadius(6);
        layer->setBorderWidth(1);
        layer->setBorderColor(ui.nsColor(QStringLiteral("LineViewColor")));
    }
    const MyUI small = ui.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor"));
    if (backBtn) {
        backBtn->setAttributedTitle(
            util.getAttributedString(LocalizationInfo::valueOf(QStringLiteral("Back")), small, kit::TextAlignment::Center));
    }
    for (CheckButton* all : {leftSelectAllBtn.data(), rightSelectAll.data()}) {
        if (all) {
            all->setAttributedTitle(util.getAttributedString(LocalizationInfo::valueOf(QStringLiteral("Select All")), small,
                                                             kit::TextAlignment::Left));
        }
    }
    if (rightSelectAll) rightSelectAll->changeImage(false, rightSelectAllOn);
    // Clear list backgrounds: the screen's colour shows through.
    for (QAbstractScrollArea* list : {static_cast<QAbstractScrollArea*>(leftTableView.data()),
                                      static_cast<QAbstractScrollArea*>(rightOutlineView.data())}) {
        if (!list) continue;
        // The scroll bar is replaced only when it is not already a QVScrollerView, so repeated
        // calls do not keep creating new ones.
        if (!qobject_cast<QVScrollerView*>(list->verticalScrollBar())) {
            list->setVerticalScrollBar(new QVScrollerView());
        }
        list->setAutoFillBackground(false);
        list->viewport()->setAutoFillBackground(false);
    }
    if (rescanBtn) {
        rescanBtn->setAttributedTitle(util.getAttributedString(
            LocalizationInfo::valueOf(QStringLiteral("Re-Scan")), ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
            kit::TextAlignment::Center));
    }
    if (cleanBtn) {
        cleanBtn->setTitle(LocalizationInfo::valueOf(QStringLiteral("Clean")));
        cleanBtn->setAccessibleName(cleanBtn->title());
        cleanBtn->awakeFromNib();
    }
    if (searchInputTextField) {
        searchInputTextField->setPlaceholderString(LocalizationInfo::valueOf(QStringLiteral("Search")));
        util.setTextPlaceholderAttribute(searchInputTextField, small, kit::TextAlignment::Left);
        searchInputTextField->setTextColor(ui.nsColor(QStringLiteral("MainTextColor")));
        searchInputTextField->setTextFont(ui.nsFont(QStringLiteral("Font#12")));
        searchInputTextField->setAlignment(kit::TextAlignment::Left);
        searchInputTextField->setFocusPolicy(Qt::ClickFocus);
        // The editor lies on the rounded frame: no box of its own, in either look.
        if (auto* editor = searchInputTextField->findChild<QLineEdit*>()) {
            editor->setFrame(false);
            QPalette palette = editor->palette();
            palette.setColor(QPalette::Base, Qt::transparent);
            palette.setColor(QPalette::PlaceholderText, ui.nsColor(QStringLiteral("MainTextColor")));
            editor->setPalette(palette);
        }
    }
}

void PrivacyDoingViewController::updateView() {
    // Sort menus are reset first, then restyled, then the data is reloaded under the current sort.
    setSort(false);
    setView();
    reviewReload();
}

void PrivacyDoingViewController::reviewReload() {
    // During a clean the tree is the clean's.
    if (!categoryInfoDD || QVPrivacyCleanService::shared().isCleaning()) return;
    reloadCategoryData(QVPrivacyScanService::shared().categoryInformationModels);
    // Selection always restarts at row 0. An empty list only logs, and the right list keeps its
    // earlier state.
    categoryInfoDD->currentIndex = 0;
    if (!categoryInfoDD->data.empty()) {
        categorySelectAction(0);
    } else {
        LOG_ERROR("Index is out of range!");
    }
}

void PrivacyDoingViewController::reloadCategoryData(std::vector<QVCategoryModelPtr> data) {
    if (!categoryInfoDD) return;
    categoryInfoDD->reloadData(std::move(data), true);
    if (leftTableView) leftTableView->reloadData();
    // Refreshes the left select-all from the reloaded rows.
    applyLeftTitleByRows();
}

void PrivacyDoingViewController::applyLeftTitleByRows() {
    if (!leftSelectAllBtn || !categoryInfoDD) return;
    const auto& rows = categoryInfoDD->data;
    const auto n = rows.size();
    std::size_t zeros = 0;
    std::size_t ones = 0;
    for (const auto& row : rows) {
        zeros += row->categoryInformation->state == 0;
        ones += row->categoryInformation->state == 1;
    }
    // All rows at 0 give 0, all rows at 1 give 1, and a mix or no rows gives -1. The button gets
    // true for any result other than 0.
    const int overall = n == 0 ? -1 : zeros == n ? 0 : ones == n ? 1 : -1;
    leftSelectAllBtn->changeState(overall != 0);
}

void PrivacyDoingViewController::applyLeftTitleByTicks() {
    if (!leftSelectAllBtn) return;
    const int m = categoryInfoTotalCount();
    const auto dict = categoryInfoDict();
    const auto ticked = dict.find(1);
    const int k = ticked == dict.end() ? 0 : ticked->second;
    // k is the number of ticked rows among the m rows that have kinds. The state is false only
    // when every such row is ticked: m = 3, k = 3 gives false, m = 3, k = 2 gives true, and m = 0
    // gives true.
    leftSelectAllBtn->setSelectAllButtonState(!(m > 0 && k == m));
}

void PrivacyDoingViewController::categorySelectAction(int row) {
    if (!categoryInfoDD || !leftTableView) return;
    auto& rows = categoryInfoDD->data;
    const int previous = categoryInfoDD->currentIndex;
    auto redraw = [&](int index, bool selected) {
        if (index < 0 || index >= static_cast<int>(rows.size())) return;
        if (auto* cell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, index, false))) {
            cell->changeStatus(selected);
            if (cell->checkButton) {
                cell->checkButton->setState(int(rows[size_t(index)]->categoryInformation->state.load()), selected);
            }
        }
    };
    // The previous row is redrawn as unselected even when `row` turns out to be invalid. In that
    // case currentIndex keeps its old value.
    redraw(previous, false);
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    redraw(row, true);
    categoryInfoDD->currentIndex = row;
    const auto& category = rows[size_t(row)]->categoryInformation;
    // A category without kinds hides the right list instead of showing it empty.
    if (category->childrens.empty()) {
        filterDataHandler(false);
        return;
    }
    // The lower-cased title is passed as the browser name, which reloadDetailData ignores.
    reloadDetailData(category->childrens, QString::fromStdString(category->title).toLower(), true);
    filterDataHandler(true);
}

void PrivacyDoingViewController::reloadDetailData(std::vector<kelvra::FileInformationPtr> data, const QString& /*browserName*/,
                                                  bool flag) {
    // The detail DD is created on the first call and then reused, so its keyword and sort settings
    // carry over to later reloads.
    if (!detailInfoDD) {
        detailInfoDD = std::make_unique<PrivacyDetailInfoDD>(std::vector<kelvra::FileInformationPtr>{}, 46, this, nullptr);
        detailInfoDD->selectAction = [this](const kelvra::FileInformationPtr& item) { detailSelectAction(item); };
        detailInfoDD->detailCheckAction = [this](CheckButton* sender) { detailCheckAction(sender); };
        if (rightOutlineView) {
            rightOutlineView->setDataSource(detailInfoDD.get());
            rightOutlineView->setDelegate(detailInfoDD.get());
        }
    }
    detailInfoDD->reloadData(std::move(data), flag);
    if (rightOutlineView) rightOutlineView->reloadData();
}

void PrivacyDoingViewController::detailSelectAction(const kelvra::FileInformationPtr& item) {
    if (!detailInfoDD || !rightOutlineView) return;
    const int n = rightOutlineView->numberOfRows();
    const int previous = detailInfoDD->currentIndex;
    if (previous >= 0 && previous < n) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(rightOutlineView->view(0, previous, false))) {
            cell->changeStatus(false);
        }
    }
    // An item not found in the outline leaves currentIndex unchanged.
    const int row = rightOutlineView->rowForItem(DetailInfoDD::itemOf(item));
    if (row >= 0 && row < n) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(rightOutlineView->view(0, row, false))) {
            cell->changeStatus(true);
        }
        detailInfoDD->currentIndex = row;
    }
}

// Matches by shared pointer identity and returns -1 when the category is not listed.
int PrivacyDoingViewController::rowOfCategory(const kelvra::CategoryInformationPtr& category) const {
    if (!categoryInfoDD || !category) return -1;
    const auto& rows = categoryInfoDD->data;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->categoryInformation == category) return static_cast<int>(i);
    }
    return -1;
}

void PrivacyDoingViewController::categoryCheckAction(CheckButton* sender) {
    if (!categoryInfoDD) {
        LOG_ERROR("DD is Nil");
        return;
    }
    const int row = leftTableView && sender ? leftTableView->rowForView(sender) : -1;
    if (row < 0 || row >= static_cast<int>(categoryInfoDD->data.size())) {
        LOG_ERROR("{} is out of range", row);
        return;
    }
    const auto model = categoryInfoDD->data[size_t(row)];
    // Categories with a size below 1 cannot be toggled.
    if (model->categoryInformation->size < 1) return;
    sender->setEnabled(false);
    // 1 becomes 0, and 0 or -1 becomes 1.
    const std::int64_t state = model->categoryInformation->state == 1 ? 0 : 1;
    // The button is disabled until the completion runs. The QPointer covers a cell widget
    // destroyed by a reload in the meantime.
    QPointer<CheckButton> button(sender);
    categoryCheckHandler(model, state, [this, row, state, button] {
        // Re-selecting the row rebuilds the right list with the new kind states before the button
        // is redrawn.
        categorySelectAction(row);
        if (button) {
            button->setState(int(state), categoryInfoDD && row == categoryInfoDD->currentIndex);
            button->setEnabled(true);
        }
        applyLeftTitleByTicks();
    });
}

void PrivacyDoingViewController::detailCheckAction(CheckButton* sender) {
    if (!sender || !rightOutlineView) return;
    const auto node = DetailInfoDD::recordOf(rightOutlineView->itemAtRow(rightOutlineView->rowForView(sender)));
    if (!node) return;
    sender->setEnabled(false);
    // The same toggle rule as for categories: 1 becomes 0, and anything else becomes 1.
    const std::int64_t state = node->state == 1 ? 0 : 1;
    QPointer<CheckButton> button(sender);
    detailCheckHandler(node, state, [this, button](const kelvra::FileInformationPtr& file, const kelvra::FileInformationPtr& top) {
        if (rightOutlineView) rightOutlineView->reloadItem(DetailInfoDD::itemOf(file), true);
        // The owning category is reached through the weak parentCategoryInfo link of `top`. If the
        // link has expired, only the outline row and the button are updated.
        if (const auto category = top ? top->parentCategoryInfo.lock() : nullptr) {
            category->state = categoryStateFromKinds(category);
            const int row = rowOfCategory(category);
            if (row >= 0 && leftTableView) {
                if (auto* cell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, row, true)); cell && cell->checkButton) {
                    cell->checkButton->setState(int(category->state.load()), row == categoryInfoDD->currentIndex);
                }
            }
        }
        if (button) button->setEnabled(true);
        applyLeftTitleByTicks();
    });
}

void PrivacyDoingViewController::leftSelectAllAction() {
    if (!categoryInfoDD || pendingWrites_ || !leftSelectAllBtn) return;
    // The visible title decides in the current language: "Select All" ticks everything and any
    // other title clears everything.
    const std::int64_t state = leftSelectAllBtn->title() == LocalizationInfo::valueOf(QStringLiteral("Select All")) ? 1 : 0;
    std::vector<QVCategoryModelPtr> rows;
    for (const auto& row : categoryInfoDD->data) {
        if (row->categoryInformation->size != 0) rows.push_back(row);
    }
    if (rows.empty()) return;
    // Completions are counted against the changes started here.
    auto finished = std::make_shared<std::size_t>(0);
    const std::size_t started = rows.size();
    for (const auto& row : rows) {
        categoryCheckHandler(row, state, [this, finished, started] {
            if (++*finished != started) return;
            if (leftTableView) leftTableView->reloadData();
            if (categoryInfoDD) categorySelectAction(categoryInfoDD->currentIndex);
            applyLeftTitleByTicks();
        });
    }
}

void PrivacyDoingViewController::rightSelectAllAction() {
    if (!categoryInfoDD || pendingWrites_) return;
    const int current = categoryInfoDD->currentIndex;
    if (current < 0 || current >= static_cast<int>(categoryInfoDD->data.size())) return;
    const auto category = categoryInfoDD->data[size_t(current)]->categoryInformation;
    if (!detailInfoDD) return;
    // The toggle and its image change before the writes start.
    rightSelectAllOn = !rightSelectAllOn;
    if (rightSelectAll) rightSelectAll->changeImage(false, rightSelectAllOn);
    const std::int64_t state = rightSelectAllOn ? 1 : 0;
    auto apply = [this, category] {
        category->state = categoryStateAfterSelectAll(category);
        reloadCategoryData();
        reloadDetailData();
    };
    // Only the kinds that pass the current search are changed, and the category state is set by
    // the select-all rule once all of them have completed.
    const auto kinds = detailInfoDD->filteredData;
    // With no kinds to change, the category state and lists are refreshed at once.
    if (kinds.empty()) {
        apply();
        return;
    }
    auto finished = std::make_shared<std::size_t>(0);
    const std::size_t started = kinds.size();
    for (const auto& kind : kinds) {
        detailCheckHandler(kind, state, [finished, started, apply](const auto&, const auto&) {
            if (++*finished == started) apply();
        });
    }
}

void PrivacyDoingViewController::controlTextDidChange() {
    if (!searchInputTextField || !detailInfoDD) return;
    // The keyword is kept on the DD, so later reloads stay filtered.
    detailInfoDD->keyword = searchInputTextField->stringValue();
    reloadDetailData();
}

void PrivacyDoingViewController::sortAction(kit::PopUpButton* sender, std::map<int, QString>& dict, bool left) {
    if (!sender) return;
    const auto* chosen = sender->selectedItem();
    if (!chosen) return;
    const int tag = chosen->tag();
    QString by;
    QString direction;
    for (kit::MenuItem* item : sender->itemArray()) {
        // Choosing a key switches off every key; choosing a direction switches off every item with
        // tag 2 or above.
        if (tag < 3 && item->tag() < 3) item->setState(kit::MenuItem::OffState);
        if (tag >= 3 && item->tag() >= 2) item->setState(kit::MenuItem::OffState);
    }
    for (kit::MenuItem* item : sender->itemArray()) {
        if (tag < 3 && item->tag() >= 3 && item->state() == kit::MenuItem::OnState) direction = dict[item->tag()];
        if (tag >= 3 && item->tag() < 2 && item->state() == kit::MenuItem::OnState) by = dict[item->tag()];
    }
    // Example: with Size on, choosing Ascending sets by from dict[1] and direction from dict[3],
    // then switches Ascending on. A tag with no entry reads as empty because operator[] adds it to
    // the dict.
    if (tag < 3) by = dict[tag];
    else direction = dict[tag];
    sender->itemWithTag(tag)->setState(kit::MenuItem::OnState);
    if (left && categoryInfoDD) {
        // An empty value leaves the DD's setting as it was.
        if (!by.isEmpty()) categoryInfoDD->sortBy = by;
        if (!direction.isEmpty()) categoryInfoDD->sortDirection = direction;
    }
    if (!left && detailInfoDD) {
        if (!by.isEmpty()) detailInfoDD->sortBy = by;
        if (!direction.isEmpty()) detailInfoDD->sortDirection = direction;
    }
    // Both lists reload whichever popup changed.
    reloadCategoryData();
    reloadDetailData();
}

void PrivacyDoingViewController::leftSortAction(kit::PopUpButton* sender) {
    sortAction(sender, leftSortDict, true);
}

void PrivacyDoingViewController::rightSortAction(kit::PopUpButton* sender) {
    sortAction(sender, rightSortDict, false);
}

void PrivacyDoingViewController::sendEvent(const std::string& event, const std::string& info) {
    app::addUsageEvent(app::SessionEvent(event, info));
}

void PrivacyDoingViewController::backAction() {
    // Any answer other than the one returning 1000 keeps this screen.
    if (UIUtil::instance().confirmAndExitDialog(LocalizationInfo::valueOf(QStringLiteral("Do you want to reset current scan results ?")),
                                                QString(), kit::AlertStyle::Warning) != 1000) {
        return;
    }
    sendEvent("Privacy:Interrupt");
    // Slides back to Home without changing the shown data.
    if (auto* tab = tabViewController()) tab->transitionView(1, 0, [](int) {});
}

void PrivacyDoingViewController::rescanAction() {
    if (UIUtil::instance().confirmAndExitDialog(
            LocalizationInfo::valueOf(QStringLiteral("Do you want to reset current scan results and start over?")),
            LocalizationInfo::valueOf(QStringLiteral(
                "Current scan results won't be saved and you will need to run a new scan to locate the items.")),
            kit::AlertStyle::Warning) != 1000) {
        return;
    }
    sendEvent("Privacy:Rescan");
    // Runs only after the same confirmation as Back, with the longer warning.
    startOver();
}

void PrivacyDoingViewController::startOver() {
    auto* tab = tabViewController();
    if (!tab) return;
    QPointer<PrivacyDoingViewController> self(this);
    // After the slide, Home starts a new scan with the default start flag, and the right list is
    // hidden until results come back.
    tab->transitionView(1, 0, [self](int) {
        if (!self) return;
        if (auto* home = self->homeViewController()) home->startScan();
        self->filterDataHandler(false);
    });
}

void PrivacyDoingViewController::cleanAction() {
    auto* done = doneViewController();
    // Does nothing without a Done screen, during a clean already under way, or while tick writes
    // are pending.
    if (!done || isCleaning || pendingWrites_) return;
    isCleaning = true;
    LOG_INFO("Clean Start: Privacy");
    sendEvent("Privacy:ClickClean");
    auto& cleaner = QVPrivacyCleanService::shared();
    cleaner.setCleanData(QVPrivacyScanService::shared().categoryInformationModels);
    // An empty cleaningCategory means nothing was ticked, so the flag is cleared and the screen
    // stays.
    if (cleaner.cleaningCategory.empty()) {
        LOG_INFO("No item was selected!");
        isCleaning = false;
        return;
    }
    nlohmann::json titles = nlohmann::json::array();
    for (const auto& category : cleaner.cleaningCategory) titles.push_back(category->title);
    std::string info;
    try {
        // nlohmann's dump throws on invalid UTF-8 in a title. In that case the event carries
        // "Unknown" instead.
        info = nlohmann::json{{"cate", titles}}.dump();
    } catch (const std::exception& error) {
        LOG_ERROR("{}", error.what());
        info = "Unknown";
    }
    sendEvent("Privacy:Clean", info);
    auto* tab = tabViewController();
    if (!tab) return;
    QPointer<PrivacyDoingViewController> self(this);
    QPointer<PrivacyDoneViewController> doneScreen(done);
    // isCleaning is cleared only once the slide has finished and startClean has been called.
    // reviewReload skips any reload while the clean service reports a clean running.
    tab->transitionView(1, 2, [self, doneScreen](int) {
        if (doneScreen) doneScreen->startClean();
        if (self) self->isCleaning = false;
    });
}

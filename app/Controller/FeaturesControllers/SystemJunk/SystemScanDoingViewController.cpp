/*
 * Drives the system-junk results screen: a category list on the left, the chosen category's
 * entries on the right, and the Back, Re-Scan and Clean buttons. makeDoingView builds the view in
 * code, and it is registered with the shared builder under nibIdentifier. loadView finds its
 * widgets by object name, so the names in makeDoingView and in loadView must match. The category
 * data source comes from initLeftTableView and the detail one from the first reloadDetailData, and
 * tick completions refresh the check boxes and the Select All title. Clean hands the categories to
 * the clean service and moves the tab from page 1 to page 2, where the done screen starts the
 * clean.
 */
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoingViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoneViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanViewController.h"
#include "Data&DD/CategoryInfoDD.h"
#include "Data&DD/DetailInfoDD.h"
#include "Service/CleanService/SystemJunkCleanService.h"
#include "Service/ScanService/SystemJunkScanService.h"
#include "Service/UsageEvent.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "View/QVScrollerView.h"
#include "View/SearchTextField.h"
#include "View/StartButton.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/Image.h"
#include "kit/ImageView.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "kit/ViewExtension.h"
#include "platform/dispatch/Dispatch.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Row height given to both the category and the detail data sources.
constexpr int kRowHeight = 46;

// Builds a sort menu with two groups: the keys Name (0) and Size (1), and the directions Ascending
// (3) and Descending (4). applySort tells the groups apart by comparing tags with 2.
kit::PopUpButton* sortPopup(QWidget* parent, const char* name) {
    auto* popup = new kit::PopUpButton(true, parent);
    popup->setObjectName(QString::fromLatin1(name));
    popup->addItem(QStringLiteral("Name"), 0);
    popup->addItem(QStringLiteral("Size"), 1);
    popup->addItem(QStringLiteral("Ascending"), 3);
    popup->addItem(QStringLiteral("Descending"), 4);
    return popup;
}

// Wraps `content` in a named frame of fixed size (`width` × 28) with 8/2 margins, reparenting it.
// setView later draws a border on the frame by its object name.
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

// Builds the widget tree whose object names loadView looks up. The root takes nibIdentifier as its
// name, with the back and search frames on top, the category table and the header, sort bar and
// outline side by side, and Re-Scan, Clean and the tips button below.
QWidget* makeDoingView() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(SystemScanDoingViewController::nibIdentifier));
    root->resize(780, 600);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    auto* top = new QHBoxLayout();
    auto* back = new kit::Button();
    back->setObjectName(QStringLiteral("backBtn"));
    top->addWidget(framed(root, "backBtnView", back, 90));
    top->addStretch(1);
    auto* search = new SearchTextField();
    search->setObjectName(QStringLiteral("searchInputTextField"));
    top->addWidget(framed(root, "searchView", search, 220));
    column->addLayout(top);

    auto* lists = new QHBoxLayout();
    lists->setSpacing(16);
    auto* left = new QVBoxLayout();
    auto* leftBar = new QHBoxLayout();
    auto* selectAll = new CheckButton(root);
    selectAll->setObjectName(QStringLiteral("leftSelectAllBtn"));
    selectAll->setFixedHeight(24);
    leftBar->addWidget(selectAll);
    leftBar->addStretch(1);
    leftBar->addWidget(sortPopup(root, "leftPopupBtn"));
    left->addLayout(leftBar);
    auto* table = new kit::TableView(root);
    table->setObjectName(QStringLiteral("leftTableView"));
    table->setFixedWidth(270);
    table->addTableColumn({"category", 258});
    left->addWidget(table, 1);
    lists->addLayout(left);

    auto* right = new QVBoxLayout();
    auto* header = new QWidget(root);
    header->setObjectName(QStringLiteral("featureView"));
    header->setFixedHeight(64);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* image = new kit::ImageView(header);
    image->setObjectName(QStringLiteral("featureImage"));
    image->setFixedSize(48, 48);
    headerRow->addWidget(image);
    auto* texts = new QVBoxLayout();
    auto* title = new kit::TextField(header);
    title->setObjectName(QStringLiteral("featureTitle"));
    texts->addWidget(title);
    auto* description = new kit::TextField(header);
    description->setObjectName(QStringLiteral("featureDescription"));
    texts->addWidget(description);
    headerRow->addLayout(texts, 1);
    right->addWidget(header);
    auto* rightBar = new QHBoxLayout();
    auto* selectEntries = new CheckButton(root);
    selectEntries->setObjectName(QStringLiteral("rightSelectAllBtn"));
    selectEntries->setFixedSize(20, 20);
    rightBar->addWidget(selectEntries);
    rightBar->addStretch(1);
    rightBar->addWidget(sortPopup(root, "rightPopupBtn"));
    right->addLayout(rightBar);
    auto* scroll = new QWidget(root);
    scroll->setObjectName(QStringLiteral("rightScrollView"));
    auto* scrollColumn = new QVBoxLayout(scroll);
    scrollColumn->setContentsMargins(0, 0, 0, 0);
    auto* outline = new MyOutlineView(scroll);
    outline->setObjectName(QStringLiteral("rightOutlineView"));
    outline->addTableColumn({"detail", 440});
    scrollColumn->addWidget(outline);
    right->addWidget(scroll, 1);
    lists->addLayout(right, 1);
    column->addLayout(lists, 1);

    auto* bottom = new QHBoxLayout();
    auto* rescan = new kit::Button(root);
    rescan->setObjectName(QStringLiteral("rescanBtn"));
    rescan->setFixedSize(110, 32);
    bottom->addWidget(rescan);
    bottom->addStretch(1);
    auto* tips = new kit::Button(root);
    tips->setObjectName(QStringLiteral("tipsBtn"));
    bottom->addWidget(tips);
    auto* clean = new StartButton(root);
    clean->setObjectName(QStringLiteral("cleanBtn"));
    clean->setFixedSize(160, 44);
    bottom->addWidget(clean);
    bottom->addStretch(1);
    bottom->addSpacing(110);
    column->addLayout(bottom);
    return root;
}

// 1 when every entry is 1, 0 when every entry is 0, else -1 (also for no entries).
std::int64_t stateOfEntries(const std::vector<kelvra::FileInformationPtr>& entries) {
    bool allOn = !entries.empty();
    bool allOff = !entries.empty();
    for (const auto& entry : entries) {
        const std::int64_t state = entry->state;
        allOn = allOn && state == 1;
        allOff = allOff && state == 0;
    }
    return allOn ? 1 : allOff ? 0 : -1;
}

// The row of `table` that holds `widget` (a control inside a cell), or -1.
int rowHolding(kit::TableView* table, QWidget* widget) {
    for (QWidget* at = widget; at && at != table; at = at->parentWidget()) {
        if (const int row = table->rowForView(at); row >= 0) {
            return row;
        }
    }
    return -1;
}

// Walks up from `widget` to the nearest enclosing detail cell, or null when none encloses it.
DetailInfoCellView* cellHolding(QWidget* widget) {
    for (QWidget* at = widget; at; at = at->parentWidget()) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(at)) {
            return cell;
        }
    }
    return nullptr;
}

// The category list with each row's check box wired to the screen; a reused cell keeps its one
// connection.
class CheckableCategoryInfoDD : public CategoryInfoDD {
public:
    // The base is built with no rows. Row selection goes to `selectRowAction` and check-box clicks
    // go to `checkAction`.
    CheckableCategoryInfoDD(std::function<void(int)> selectRowAction,
                            std::function<void(CheckButton*)> checkAction)
        : CategoryInfoDD({}, kRowHeight, std::move(selectRowAction)), checkAction_(std::move(checkAction)) {}

    // The property marks a button that is already connected, so a cell the table reuses does not
    // gain a second connection. The button is also the connection's context, so the connection
    // ends with the button.
    void setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) override {
        CategoryInfoDD::setCellView(cell, info, row);
        QPointer<CheckButton> button = cell->checkButton;
        if (button && !button->property("categoryCheckConnected").toBool()) {
            button->setProperty("categoryCheckConnected", true);
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this, button] { checkAction_(button); });
        }
    }

private:
    // Called with the clicked button; the controller finds the row from it.
    std::function<void(CheckButton*)> checkAction_;
};

// Looks up the localized text for `key` and styles it with the named font and colour.
kit::AttributedString styled(const QString& key, const char* font, const char* color,
                             kit::TextAlignment alignment) {
    return UIUtil::instance().getAttributedString(LocalizationInfo::valueOf(key), QString::fromLatin1(font),
                                                  QString::fromLatin1(color), alignment);
}

}  // namespace

// The hasView check lets each construction call this without registering the view twice.
void SystemScanDoingViewController::registerNib() {
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeDoingView);
    }
}

// Registers the view before setting the nib name, so that loading the view can find it in the
// builder.
SystemScanDoingViewController::SystemScanDoingViewController(QObject* parent)
    : FeatureDoingViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

SystemScanDoingViewController::~SystemScanDoingViewController() {
    // The lists point at their data sources: let them go first.
    if (leftTableView) {
        leftTableView->setDataSource(nullptr);
        leftTableView->setDelegate(nullptr);
    }
    if (rightOutlineView) {
        rightOutlineView->setDataSource(nullptr);
        rightOutlineView->setDelegate(nullptr);
    }
}

// After the base loads the view, every outlet is fetched by the object name makeDoingView gave it,
// and then the buttons, sort menus and search field are wired to their actions.
void SystemScanDoingViewController::loadView() {
    FeatureDoingViewController::loadView();
    QWidget* root = view();
    backBtnView = kit::findOutlet<QWidget>(root, QStringLiteral("backBtnView"));
    backBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("backBtn"));
    searchView = kit::findOutlet<QWidget>(root, QStringLiteral("searchView"));
    searchInputTextField = kit::findOutlet<SearchTextField>(root, QStringLiteral("searchInputTextField"));
    leftSelectAllBtn = kit::findOutlet<CheckButton>(root, QStringLiteral("leftSelectAllBtn"));
    leftPopupBtn = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("leftPopupBtn"));
    leftTableView = kit::findOutlet<kit::TableView>(root, QStringLiteral("leftTableView"));
    rightPopupBtn = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("rightPopupBtn"));
    rightSelectAllBtn = kit::findOutlet<CheckButton>(root, QStringLiteral("rightSelectAllBtn"));
    featureView = kit::findOutlet<QWidget>(root, QStringLiteral("featureView"));
    featureImage = kit::findOutlet<kit::ImageView>(root, QStringLiteral("featureImage"));
    featureTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("featureTitle"));
    featureDescription = kit::findOutlet<kit::TextField>(root, QStringLiteral("featureDescription"));
    rightScrollView = kit::findOutlet<QWidget>(root, QStringLiteral("rightScrollView"));
    rightOutlineView = kit::findOutlet<MyOutlineView>(root, QStringLiteral("rightOutlineView"));
    rescanBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("rescanBtn"));
    cleanBtn = kit::findOutlet<StartButton>(root, QStringLiteral("cleanBtn"));
    tipsBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("tipsBtn"));

    connect(backBtn, &QAbstractButton::clicked, this, [this] { backAction(); });
    connect(rescanBtn, &QAbstractButton::clicked, this, [this] { rescanAction(); });
    connect(cleanBtn, &QAbstractButton::clicked, this, [this] { cleanAction(); });
    connect(leftSelectAllBtn, &QAbstractButton::clicked, this, [this] { leftSelectAllAction(); });
    // The box flips with each click, as a check box does; the action reads the new state.
    connect(rightSelectAllBtn, &QAbstractButton::clicked, this, [this] {
        // Flips between 0 and 1: a box at 1 becomes 0, and one at 0 (or any other non-1... any
        // non-zero value becomes 0, and 0 becomes 1).
        const int state = rightSelectAllBtn->state() != 0 ? 0 : 1;
        rightSelectAllBtn->kit::Button::setState(state);
        rightSelectAllBtn->changeImage(false, state);
        rightSelectAllAction(rightSelectAllBtn);
    });
    // The selected tag is passed on, so applySort sees 0, 1, 3 or 4.
    leftPopupBtn->setAction([this](kit::PopUpButton* popup) { leftSortAction(popup->selectedTag()); });
    rightPopupBtn->setAction([this](kit::PopUpButton* popup) { rightSortAction(popup->selectedTag()); });
    connect(searchInputTextField, &kit::TextField::textDidChange, this,
            [this](const QString& text) { searchTextDidChange(text); });
}

// Null when the parent controller is not the features tab.
FeaturesTabViewController* SystemScanDoingViewController::tabViewController() const {
    return qobject_cast<FeaturesTabViewController*>(parentViewController());
}

// The done screen is the tab's third child (index 2). Null when the tab is missing, has fewer than
// three children, or holds another type there.
SystemScanDoneViewController* SystemScanDoingViewController::doneViewController() const {
    auto* tab = tabViewController();
    return tab && tab->childViewControllers().size() > 2
               ? qobject_cast<SystemScanDoneViewController*>(tab->childViewControllers()[2])
               : nullptr;
}

// Counts only categories whose size is non-zero; empty ones never take part in Select All.
int SystemScanDoingViewController::categoryInfoTotalCount() const {
    int count = 0;
    if (categoryInfoDD) {
        for (const auto& node : categoryInfoDD->data) {
            count += node->categoryInformation->size != 0 ? 1 : 0;
        }
    }
    return count;
}

// Maps each check state to how many non-empty categories hold it. For example, three non-empty
// categories at 1, 1 and 0 give {0: 1, 1: 2}.
std::map<std::int64_t, int> SystemScanDoingViewController::categoryInfoDict() const {
    std::map<std::int64_t, int> counts;
    if (categoryInfoDD) {
        for (const auto& node : categoryInfoDD->data) {
            if (node->categoryInformation->size != 0) {
                ++counts[node->categoryInformation->state];
            }
        }
    }
    return counts;
}

// The header stays hidden until a category is chosen in categorySelectAction.
void SystemScanDoingViewController::viewDidLoad() {
    FeatureDoingViewController::viewDidLoad();
    featureView->setVisible(false);
    initData();
}

void SystemScanDoingViewController::viewWillAppear() {
    FeatureDoingViewController::viewWillAppear();
    setView();
}

// Creates the category source once, resets both sort menus to Size, and hides the header and the
// detail list until a category is shown.
void SystemScanDoingViewController::initData() {
    initLeftTableView();
    setSort(true);
    featureView->setVisible(false);
    filterDataHandler(false);
}

// Runs only once: a second call keeps the existing source and its wiring.
void SystemScanDoingViewController::initLeftTableView() {
    if (categoryInfoDD) {
        return;
    }
    categoryInfoDD = std::make_unique<CheckableCategoryInfoDD>(
        [this](int row) { categorySelectAction(row); },
        [this](CheckButton* sender) { categoryCheckAction(sender); });
    leftTableView->setDataSource(categoryInfoDD.get());
    leftTableView->setDelegate(categoryInfoDD.get());
}

// With `flag` set, both menus also select Size (tag 1) after the shared sort setup.
void SystemScanDoingViewController::setSort(bool flag) {
    SuperViewController::setSort(leftPopupBtn, leftSortDict, flag);
    SuperViewController::setSort(rightPopupBtn, rightSortDict, flag);
    if (flag) {
        leftPopupBtn->selectItemWithTag(1);
        rightPopupBtn->selectItemWithTag(1);
    }
}

// Applies colours, fonts and localized titles. It is called again from viewWillAppear and
// updateView, so it must stay repeatable.
void SystemScanDoingViewController::setView() {
    UIUtil& util = UIUtil::instance();
    UIInfo& ui = UIInfo::defaults();
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    // The style sheet is scoped by `#objectName`, so the border stays on the frame and does not
    // reach the button or field inside.
    for (QWidget* frame : {backBtnView.data(), searchView.data()}) {
        const QColor border = ui.nsColor(QStringLiteral("LineViewColor"));
        frame->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 6px; }")
                                 .arg(frame->objectName(), border.name(QColor::HexArgb)));
    }
    util.setBackButton(backBtn);
    leftSelectAllBtn->setAttributedTitle(
        styled(QStringLiteral("Select All"), "Font#12", "MainTextColor", kit::TextAlignment::Left));
    QVScrollerView::styleList(leftTableView);
    QVScrollerView::styleList(rightOutlineView);
    rescanBtn->setAttributedTitle(
        styled(QStringLiteral("Re-Scan"), "Font#14", "MainTextColor", kit::TextAlignment::Left));
    cleanBtn->setTitle(LocalizationInfo::valueOf(QStringLiteral("Clean")));
    cleanBtn->awakeFromNib();
    searchInputTextField->setFocusPolicy(Qt::ClickFocus);
    searchInputTextField->setTextColor(ui.nsColor(QStringLiteral("MainTextColor")));
    searchInputTextField->setTextFont(ui.nsFont(QStringLiteral("Font#12")));
    searchInputTextField->setAlignment(kit::TextAlignment::Left);
    searchInputTextField->setPlaceholderString(LocalizationInfo::valueOf(QStringLiteral("Search")));
    util.setTextPlaceholderAttribute(searchInputTextField,
                                     ui.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")),
                                     kit::TextAlignment::Left);
    tipsBtn->setVisible(false);
}

// Reloads the categories from the scan service and then selects row 0. currentIndex is set to 0
// first, so the unmarking in categorySelectAction hits row 0 and not a row from the last showing.
void SystemScanDoingViewController::reviewReload() {
    if (!categoryInfoDD) {
        return;
    }
    categoryInfoDD->reloadData(SystemJunkScanService::shared().categoryInformationModels, true);
    safeReloadTableView();
    setSelectAllTitle();
    categoryInfoDD->currentIndex = 0;
    if (!categoryInfoDD->data.empty()) {
        categorySelectAction(0);
    } else {
        LOG_ERROR("Index is out of range!");
    }
}

// Reloads while hidden, scrolls to the bottom and then back to the top. The list ends up shown and
// at its top, whatever the scroll position was before.
void SystemScanDoingViewController::safeReloadTableView() {
    leftTableView->setVisible(false);
    leftTableView->reloadData();
    leftTableView->verticalScrollBar()->setValue(leftTableView->verticalScrollBar()->maximum());
    leftTableView->setVisible(true);
    leftTableView->verticalScrollBar()->setValue(0);
}

// Refreshes the Select All title after reload, since the rows' states may have changed.
void SystemScanDoingViewController::reloadCategoryData(std::vector<QVCategoryModelPtr> data) {
    if (categoryInfoDD) {
        categoryInfoDD->reloadData(std::move(data), true);
    }
    safeReloadTableView();
    setSelectAllTitle();
}

// Unmarks the row at currentIndex and marks `row`. Each check box is also redrawn with its
// category's state and whether it is the current row. Indexes outside 0..rows-1 are skipped.
void SystemScanDoingViewController::categorySelectAction(int row) {
    const int rows = categoryInfoDD ? static_cast<int>(categoryInfoDD->data.size()) : 0;
    const auto mark = [&](int at, bool selected) {
        if (at < 0 || at >= rows) {
            return;
        }
        if (auto* cell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, at, false))) {
            cell->changeStatus(selected);
            if (cell->checkButton) {
                cell->checkButton->setState(int(categoryInfoDD->data[at]->categoryInformation->state.load()),
                                            selected);
            }
        }
    };
    mark(categoryInfoDD ? categoryInfoDD->currentIndex : -1, false);
    mark(row, true);
    // For a row out of range, the old row has already been unmarked, but currentIndex and the
    // right side stay as they were.
    if (row < 0 || row >= rows) {
        return;
    }
    categoryInfoDD->currentIndex = row;
    const auto& category = categoryInfoDD->data[row]->categoryInformation;
    featureView->setVisible(true);
    const QString title = QString::fromStdString(category->title);
    const bool light = UIInfo::defaults().mode() == QStringLiteral("Light");
    // The picture name is the title without spaces, with "Dark" added outside Light mode. For
    // example, "App Logs" gives "AppLogs" or "AppLogsDark".
    const QString picture = QString(title).remove(QLatin1Char(' '));
    featureImage->setImage(kit::Image::named(light ? picture : picture + QStringLiteral("Dark")));
    featureTitle->setAttributedStringValue(UIUtil::instance().getAttributedString(
        LocalizationInfo::valueOf(title), QStringLiteral("Font#20"), QStringLiteral("SecondaryTextColor"),
        kit::TextAlignment::Left));
    featureDescription->setAttributedStringValue(UIUtil::instance().getAttributedString(
        LocalizationInfo::valueOf(QString::fromStdString(category->description)), QStringLiteral("Font#12"),
        QStringLiteral("MainTextColor"), kit::TextAlignment::Left));
    rightScrollView->setVisible(true);
    // Lists the entries of the chosen category; the empty data and false flag are not used on this
    // path.
    reloadDetailData({}, false, category);
}

// Creates the detail source on first use and makes it the outline's data source and delegate. When
// `entriesOf` is given, the loader lists that category's entries; otherwise it reloads with `data`
// and `flag`. In both cases the outline reloads when the loader calls back.
void SystemScanDoingViewController::reloadDetailData(std::vector<kelvra::FileInformationPtr> data,
                                                     bool flag, const kelvra::CategoryInformationPtr& entriesOf) {
    if (!detailInfoDD) {
        detailInfoDD = std::make_unique<DetailInfoDD>(std::vector<kelvra::FileInformationPtr>{}, kRowHeight,
                                                      this, nullptr);
        detailInfoDD->selectAction = [this](const kelvra::FileInformationPtr& item) {
            detailSelectAction(item);
        };
        detailInfoDD->detailCheckAction = [this](CheckButton* sender) { detailCheckAction(sender); };
        rightOutlineView->setDataSource(detailInfoDD.get());
        rightOutlineView->setDelegate(detailInfoDD.get());
    }
    if (entriesOf) {
        listLoader_.reloadEntriesOf(*detailInfoDD, entriesOf, listPreparedAsideFrom,
                                    [this] { rightOutlineView->reloadData(); });
        return;
    }
    listLoader_.reload(*detailInfoDD, std::move(data), flag, listPreparedAsideFrom,
                       [this] { rightOutlineView->reloadData(); });
}

// Shows the detail list and enables its sort menu together, so the menu can only be used while the
// list is visible.
void SystemScanDoingViewController::filterDataHandler(bool state) {
    rightOutlineView->setVisible(state);
    rightPopupBtn->setEnabled(state);
}

// Before the first category is shown there is no detail source, so typing has no effect. After
// that, the keyword is stored on the source and the list reloads.
void SystemScanDoingViewController::searchTextDidChange(const QString& text) {
    if (!detailInfoDD) {
        return;
    }
    detailInfoDD->keyword = text;
    reloadDetailData();
}

// Turns off every item in the chosen tag's group. Tags 2 and under are keys and 2 and over are
// directions, and an item that stays on in the other group is written to that group's string. For
// example, choosing Size (1) while Descending (4) is on turns off Name and Size, sets `direction`
// from dict[4] and `by` from dict[1], then turns Size on.
void SystemScanDoingViewController::applySort(kit::PopUpButton* popup, const std::map<int, QString>& dict,
                                              int tag, QString& by, QString& direction) {
    const auto entry = [&dict](int key) {
        const auto found = dict.find(key);
        // A tag missing from `dict` yields an empty string.
        return found != dict.end() ? found->second : QString();
    };
    const bool keyChosen = tag <= 2;
    for (kit::MenuItem* item : popup->itemArray()) {
        const bool sameGroup = keyChosen ? item->tag() <= 2 : item->tag() >= 2;
        if (sameGroup) {
            item->setState(kit::MenuItem::OffState);
        } else if (item->state() == kit::MenuItem::OnState) {
            (keyChosen ? direction : by) = entry(item->tag());
        }
    }
    (keyChosen ? by : direction) = entry(tag);
    if (kit::MenuItem* chosen = popup->itemWithTag(tag)) {
        chosen->setState(kit::MenuItem::OnState);
    }
}

// Does nothing before the category source exists. Otherwise it sorts by the menu and reloads the
// categories.
void SystemScanDoingViewController::leftSortAction(int tag) {
    if (!categoryInfoDD) {
        return;
    }
    applySort(leftPopupBtn, leftSortDict, tag, categoryInfoDD->sortBy, categoryInfoDD->sortDirection);
    reloadCategoryData();
}

// Does nothing until a category has been shown and the detail source exists.
void SystemScanDoingViewController::rightSortAction(int tag) {
    if (!detailInfoDD) {
        return;
    }
    applySort(rightPopupBtn, rightSortDict, tag, detailInfoDD->sortBy, detailInfoDD->sortDirection);
    reloadDetailData();
}

// Counts as all ticked only when the number of categories at 1 equals the number of non-empty
// categories. With no non-empty categories, no key 1 exists, so this is never all ticked.
// leftSelectAllAction reads the resulting title to choose its action.
void SystemScanDoingViewController::setSelectAllTitle() {
    const auto counts = categoryInfoDict();
    const auto ticked = counts.find(1);
    const bool allTicked = ticked != counts.end() && ticked->second == categoryInfoTotalCount();
    leftSelectAllBtn->setSelectAllButtonState(!allTicked);
}

// Toggles one category from its check box: 1 becomes 0, and 0 or any other state becomes 1. Empty
// categories are ignored.
void SystemScanDoingViewController::categoryCheckAction(CheckButton* sender) {
    if (!categoryInfoDD) {
        LOG_ERROR("DD is Nil");
        return;
    }
    const int row = rowHolding(leftTableView, sender);
    if (row < 0 || row >= static_cast<int>(categoryInfoDD->data.size())) {
        LOG_ERROR("{} is out of range", row);
        return;
    }
    const QVCategoryModelPtr model = categoryInfoDD->data[row];
    if (model->categoryInformation->size < 1) {
        return;
    }
    // The box stays disabled until the handler's completion runs, so a second click cannot start
    // another change first.
    sender->setEnabled(false);
    const std::int64_t newState = model->categoryInformation->state == 1 ? 0 : 1;
    // Held weakly because the cell, and its button, may be gone or reused by the time the
    // completion runs.
    QPointer<CheckButton> button(sender);
    categoryCheckHandler(model, newState, [this, row, newState, button] {
        // Reselecting the row also relists its entries with their new states.
        categorySelectAction(row);
        if (button) {
            button->setState(int(newState), row == categoryInfoDD->currentIndex);
            button->setEnabled(true);
        }
        setSelectAllTitle();
    });
}

// Toggles one entry from its check box the same way, 1 to 0 and anything else to 1. The cell's
// record is found by walking up from the button.
void SystemScanDoingViewController::detailCheckAction(CheckButton* sender) {
    DetailInfoCellView* cell = cellHolding(sender);
    if (!cell || !cell->info) {
        return;
    }
    const kelvra::FileInformationPtr item = cell->info;
    sender->setEnabled(false);
    const std::int64_t newState = item->state == 1 ? 0 : 1;
    QPointer<CheckButton> button(sender);
    detailCheckHandler(
        item, newState,
        [this, button](const kelvra::FileInformationPtr& changed,
                       const kelvra::FileInformationPtr& outermost) {
            // `changed` is the record that was ticked and `outermost` is its top-level entry in
            // the category. The changed row is redrawn, and then the category state is worked out
            // again from all of its entries.
            rightOutlineView->reloadItem(DetailInfoDD::itemOf(changed), true);
            if (const auto category = outermost->parentCategoryInfo.lock()) {
                for (auto& entry : category->childrens) {
                    if (entry->hashValueString() == outermost->hashValueString()) {
                        // Usually the very record: the list queue may be copying this list, leave it be.
                        if (entry != outermost) {
                            entry = outermost;
                        }
                        break;
                    }
                }
                // One entry left unticked among ticked ones gives -1, so the category row shows a
                // mixed box.
                category->state = stateOfEntries(category->childrens);
                const auto& rows = categoryInfoDD->data;
                for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
                    if (rows[row]->categoryInformation->hashValueString != category->hashValueString) {
                        continue;
                    }
                    // Only the first row whose hash matches the category is updated.
                    if (auto* rowCell =
                            qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, row, true));
                        rowCell && rowCell->checkButton) {
                        rowCell->checkButton->setState(int(category->state.load()),
                                                       row == categoryInfoDD->currentIndex);
                    }
                    break;
                }
            }
            if (button) {
                button->setEnabled(true);
            }
            setSelectAllTitle();
        });
}

// The action follows the title: when it reads the localized "Select All", every non-empty category
// is set to 1, and otherwise to 0.
void SystemScanDoingViewController::leftSelectAllAction() {
    if (!categoryInfoDD) {
        return;
    }
    const std::int64_t newState =
        leftSelectAllBtn->title() == LocalizationInfo::valueOf(QStringLiteral("Select All")) ? 1 : 0;
    std::vector<QVCategoryModelPtr> rows;
    for (const auto& node : categoryInfoDD->data) {
        if (node->categoryInformation->size != 0) {
            rows.push_back(node);
        }
    }
    // The shared counter lets only the last completion refresh the list, the selection and the
    // title. For example, with three categories the refresh runs when the third completion brings
    // the count to 3. With no non-empty category no handler runs, so nothing is refreshed.
    auto counter = std::make_shared<std::size_t>(0);
    const std::size_t total = rows.size();
    for (const auto& node : rows) {
        categoryCheckHandler(node, newState, [this, counter, total] {
            if (++*counter != total) {
                return;
            }
            leftTableView->reloadData();
            categorySelectAction(categoryInfoDD->currentIndex);
            setSelectAllTitle();
        });
    }
}

// Sets every listed entry of the current category to the state the box now shows. The click
// handler has already flipped the box, so a box now at 1 ticks the entries.
void SystemScanDoingViewController::rightSelectAllAction(CheckButton* sender) {
    if (!categoryInfoDD || !detailInfoDD) {
        return;
    }
    const int current = categoryInfoDD->currentIndex;
    if (current < 0 || current >= static_cast<int>(categoryInfoDD->data.size())) {
        return;
    }
    if (isListLoading()) {
        // The rows listed now are about to be replaced: ticking them could tick another category's.
        LOG_INFO("Select all ignored while the list loads");
        if (sender) {
            // Flips the box back to undo the flip made on click.
            const int before = sender->state() != 0 ? 0 : 1;
            sender->kit::Button::setState(before);
            sender->changeImage(false, before);
        }
        return;
    }
    const auto& category = categoryInfoDD->data[current]->categoryInformation;
    const std::int64_t newState = sender && sender->state() != 0 ? 1 : 0;
    for (const auto& entry : detailInfoDD->filteredData) {
        // Entries with a state below -1, or of size 0, keep their state.
        if (entry->state >= -1 && entry->size != 0) {
            entry->state = newState;
        }
    }
    // The clean removes every entry of a category at 1: a filtered select-all leaves it mixed.
    category->state = stateOfEntries(category->childrens);
    reloadDetailData();
    reloadCategoryData();
}

// Moves the highlight from the row at currentIndex to the row holding `item`. currentIndex changes
// only when that row is found.
void SystemScanDoingViewController::detailSelectAction(const kelvra::FileInformationPtr& item) {
    if (!detailInfoDD) {
        return;
    }
    const int rows = rightOutlineView->numberOfRows();
    if (detailInfoDD->currentIndex >= 0 && detailInfoDD->currentIndex < rows) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(
                rightOutlineView->view(0, detailInfoDD->currentIndex, false))) {
            cell->changeStatus(false);
        }
    }
    const int row = rightOutlineView->rowForItem(DetailInfoDD::itemOf(item));
    if (row >= 0 && row < rows) {
        if (auto* cell = qobject_cast<DetailInfoCellView*>(rightOutlineView->view(0, row, false))) {
            cell->changeStatus(true);
        }
        detailInfoDD->currentIndex = row;
    }
}

// isCleaning blocks a second clean until the tab has moved to the done page, or until the clean
// stops because nothing is selected.
void SystemScanDoingViewController::cleanAction() {
    if (!doneViewController() || !categoryInfoDD || isCleaning) {
        return;
    }
    isCleaning = true;
    LOG_INFO("Clean Start: VantorScan");
    app::addUsageEvent(app::SessionEvent("VantorScan:ClickClean"));
    // When ticks are still being written, the clean is put off: checkWritesPendingChanged calls
    // this again once none are left.
    if (pendingCheckWrites() > 0) {
        // The selection is read once every tick asked for so far has reached the records.
        cleanWaitsForTicks_ = true;
        return;
    }
    SystemJunkCleanService& driver = SystemJunkCleanService::shared();
    // The service works out the chosen categories and total size from the rows. A size below 1
    // means nothing was ticked, and the clean is dropped.
    driver.setCleanData(categoryInfoDD->data);
    if (driver.cleaningFileSize < 1) {
        LOG_INFO("No item was selected");
        isCleaning = false;
        return;
    }
    std::string text = "Unknown";
    nlohmann::json titles = nlohmann::json::array();
    for (const auto& category : driver.cleaningCategory) {
        titles.push_back(category->title);
    }
    try {
        // The usage event carries {"cate": [titles]}.
        text = nlohmann::json{{"cate", titles}}.dump();
    } catch (const nlohmann::json::exception&) {
        // A title that is not UTF-8 leaves "Unknown".
    }
    app::addUsageEvent(app::SessionEvent("VantorScan:Clean", text, std::to_string(totalSize_),
                                         std::to_string(driver.cleaningFileSize)));
    // Held weakly: the transition ends later, and this screen may be destroyed before its callback
    // runs.
    QPointer<SystemScanDoingViewController> self(this);
    tabViewController()->transitionView(1, 2, [self](int) {
        if (!self) {
            return;
        }
        if (auto* done = self->doneViewController()) {
            done->startClean();
        }
        self->isCleaning = false;
    });
}

// Acts only when the last pending write has finished and a clean was waiting. isCleaning is
// cleared first, since cleanAction would otherwise see the clean as already running and return.
void SystemScanDoingViewController::checkWritesPendingChanged(bool pending) {
    if (pending || !cleanWaitsForTicks_) {
        return;
    }
    cleanWaitsForTicks_ = false;
    isCleaning = false;
    cleanAction();
}

// Returns to page 0 only after the user confirms leaving the results.
void SystemScanDoingViewController::backAction() {
    if (!confirmLeavingResults()) {
        return;
    }
    app::addUsageEvent(app::SessionEvent("VantorScan:Interrupt"));
    tabViewController()->transitionView(1, 0, [](int) {});
}

void SystemScanDoingViewController::rescanAction() {
    if (!confirmStartingOver()) {
        return;
    }
    app::addUsageEvent(app::SessionEvent("VantorScan:Rescan"));
    startOver();
}

// Goes back to page 0 and then asks the scan screen, the tab's first child, to scan again. The
// header and detail list are hidden so that the next results start blank. Both screens are held
// weakly, because either may be gone when the transition ends.
void SystemScanDoingViewController::startOver() {
    auto* tab = tabViewController();
    if (!tab) {
        return;
    }
    QPointer<SystemScanViewController> home =
        tab->childViewControllers().empty()
            ? nullptr
            : qobject_cast<SystemScanViewController*>(tab->childViewControllers()[0]);
    QPointer<SystemScanDoingViewController> self(this);
    tab->transitionView(1, 0, [self, home](int) {
        if (self) {
            self->featureView->setVisible(false);
            self->filterDataHandler(false);
        }
        if (home) {
            home->startScan(true);
        }
    });
}

// Unlike initData, passes false to setSort, so the menus are not reset to Size here. It then
// restyles and reloads the categories from the scan service.
void SystemScanDoingViewController::updateView() {
    setSort(false);
    setView();
    reviewReload();
}

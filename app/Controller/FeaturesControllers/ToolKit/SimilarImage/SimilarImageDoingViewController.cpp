/*
 * Runs the Similar Image Finder's review screen. The left table lists picture groups from a
 * SimilarImageFinderCateDD, and the right grid, fed by a PhotoCollectionInfoDD, shows the pictures
 * of the group picked in the table. Every change to check states goes through submitCheckWrite as
 * a pair: one function that writes the states and one that updates the widgets from what was
 * written. Clean is disabled while such writes are pending, and cleanAction refuses to start then.
 * Clean hands the scan service's groups to SimilarCleanService and slides to the done screen
 * (index 2); Back and Re-Scan slide to Home (index 0), and Re-Scan then starts a new scan there.
 */
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoingViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoneViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageHomeViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageScreenParts.h"
#include "Data&DD/PhotoCollectionInfoDD.h"
#include "Data&DD/SimilarImageFinderCateDD.h"
#include "Service/CleanService/SimilarImageFinderCleanService.h"
#include "Service/ScanService/SimilarImageFinderScanService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/ThumbnailLoader.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/AniCheck.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "View/PaddingButton.h"
#include "View/PhotoCollection.h"
#include "View/PhotoCollectionView.h"
#include "View/QVScrollerView.h"
#include "View/StartButton.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"

#include <nlohmann/json.hpp>

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

using kelvra::FileInformationPtr;

namespace {

constexpr int kWidth = 780;
constexpr int kHeight = 520;

QString key(const char* text) {
    return LocalizationInfo::valueOf(QString::fromUtf8(text));
}

kit::TableView* tableIn(QWidget* parent, const QRect& frame) {
    // loadView looks up the names "leftScrollView" and "leftTableView" given here; the single
    // column takes the full frame width.
    auto* scroll = kit::makeOutlet<QWidget>(parent, "leftScrollView", frame);
    auto* layout = new QVBoxLayout(scroll);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* table = new kit::TableView(scroll);
    table->setObjectName(QStringLiteral("leftTableView"));
    table->addTableColumn({QStringLiteral("main"), frame.width(), 10, false});
    table->setFrameShape(QFrame::NoFrame);
    layout->addWidget(table);
    return table;
}

// Sort menus of the layout: keys at tags 0 and 1, a separator at 2, directions at 3 and 4.
void sortMenu(kit::PopUpButton* popup, const QString& firstKey) {
    popup->addItem(firstKey, 0);
    popup->addItem(QStringLiteral("Size"), 1);
    popup->addItem(QString(), 2)->setEnabled(false);
    popup->addItem(QStringLiteral("Ascending"), 3);
    popup->addItem(QStringLiteral("Descending"), 4);
}

QWidget* makeReview() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(SimilarImageDoingViewController::nibIdentifier));
    // Frames are fixed inside a 780×520 root, and the right-hand ones derive from kWidth. The
    // right menu sits at 780 − 136 = 644, and the grid spans 262 to 262 + 502 = 764, leaving 16
    // pixels at the edge as on the left.
    root->resize(kWidth, kHeight);
    kit::makeOutlet<kit::Button>(root, "backBtn", QRect(16, 12, 60, 22));
    // The 300-pixel title starts at 390 − 150 = 240, so its centre is the root's centre.
    kit::makeOutlet<kit::TextField>(root, "titleLabel", QRect(kWidth / 2 - 150, 12, 300, 22))
        ->setAlignment(kit::TextAlignment::Center);
    sortMenu(kit::makeOutlet<kit::PopUpButton>(root, "leftPopupBtn", QRect(16, 44, 120, 24)), QStringLiteral("Name"));
    tableIn(root, QRect(16, 74, 230, 318));
    kit::makeOutlet<PaddingButton>(root, "autoSelectButton", QRect(16, 400, 110, 26));
    kit::makeOutlet<PaddingButton>(root, "deselectAllButton", QRect(134, 400, 112, 26));
    auto* selected = kit::makeOutlet<kit::TextField>(root, "selectedLabel", QRect(16, 432, 230, 36));
    selected->setUsesSingleLineMode(false);
    selected->setLineBreakMode(kit::LineBreakMode::WordWrapping);
    selected->setSelectable(false);
    sortMenu(kit::makeOutlet<kit::PopUpButton>(root, "rightPopupBtn", QRect(kWidth - 136, 44, 120, 24)),
             QStringLiteral("Date"));
    kit::makeOutlet<kit::TextField>(root, "itemCountLabel", QRect(262, 46, 200, 20))->setSelectable(false);
    auto* scroll = kit::makeOutlet<QWidget>(root, "rightScrollView", QRect(262, 74, kWidth - 278, 394));
    auto* layout = new QVBoxLayout(scroll);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new PhotoCollection(scroll);
    grid->setObjectName(QStringLiteral("rightCollectionView"));
    grid->setFrameShape(QFrame::NoFrame);
    layout->addWidget(grid);
    kit::makeOutlet<kit::Button>(root, "rescanBtn", QRect(262, 478, 100, 28));
    kit::makeOutlet<StartButton>(root, "cleanBtn", QRect(kWidth - 156, 474, 140, 36));
    return root;
}

// The panel shows through. No style sheet: one here would reach every row cell and grid item below,
// each then made and polished through the style-sheet style.
void clearBackground(QWidget* widget) {
    if (widget) widget->setAutoFillBackground(false);
}

// Derives a group's state from its pictures: 0 when none is checked, 1 when all are, -1 when
// mixed. For states 1, 1, 0 it counts two on and one off, so the result is -1. An empty group has
// off equal to total (both 0) and reads as 0. A picture in any state other than 0 or 1 counts as
// neither, so its group reads -1.
std::int64_t groupStateFor(const FileInformationPtr& group) {
    std::size_t on = 0;
    std::size_t off = 0;
    for (const auto& picture : group->childrens) {
        const auto state = picture->state.load();
        on += state == 1 ? 1 : 0;
        off += state == 0 ? 1 : 0;
    }
    const std::size_t total = group->childrens.size();
    return off == total ? 0 : on == total ? 1 : -1;
}

}  // namespace

void SimilarImageDoingViewController::registerNib() {
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeReview);
    }
}

SimilarImageDoingViewController::SimilarImageDoingViewController(QObject* parent) : FeatureDoingViewController(parent) {
    // registerNib's guard makes the call from every instance harmless.
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

SimilarImageDoingViewController::~SimilarImageDoingViewController() {
    // The table and grid go with the view; they must not call a data source that is gone.
    if (leftTableView) {
        leftTableView->setDataSource(nullptr);
        leftTableView->setDelegate(nullptr);
    }
    if (rightCollectionView) {
        rightCollectionView->setDataSource(nullptr);
        rightCollectionView->setDelegate(nullptr);
    }
}

FeaturesTabViewController* SimilarImageDoingViewController::tabViewController() {
    return similarparts::tabsOf(this);
}

SimilarImageHomeViewController* SimilarImageDoingViewController::homeViewController() {
    auto* tabs = tabViewController();
    // Index 0 is Home and index 2 the done screen. Both lookups are redone on every call and give
    // null when the container is missing, has too few children, or the child is of another type.
    return tabs && !tabs->childViewControllers().empty()
               ? qobject_cast<SimilarImageHomeViewController*>(tabs->childViewControllers()[0])
               : nullptr;
}

SimilarImageDoneViewController* SimilarImageDoingViewController::doneViewController() {
    auto* tabs = tabViewController();
    return tabs && tabs->childViewControllers().size() > 2
               ? qobject_cast<SimilarImageDoneViewController*>(tabs->childViewControllers()[2])
               : nullptr;
}

void SimilarImageDoingViewController::loadView() {
    FeatureDoingViewController::loadView();
    QWidget* root = view();
    titleLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("titleLabel"));
    backBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("backBtn"));
    leftPopupBtn = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("leftPopupBtn"));
    leftScrollView = kit::findOutlet<QWidget>(root, QStringLiteral("leftScrollView"));
    leftTableView = kit::findOutlet<kit::TableView>(root, QStringLiteral("leftTableView"));
    autoSelectButton = kit::findOutlet<PaddingButton>(root, QStringLiteral("autoSelectButton"));
    deselectAllButton = kit::findOutlet<PaddingButton>(root, QStringLiteral("deselectAllButton"));
    rightPopupBtn = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("rightPopupBtn"));
    rightScrollView = kit::findOutlet<QWidget>(root, QStringLiteral("rightScrollView"));
    rightCollectionView = kit::findOutlet<PhotoCollection>(root, QStringLiteral("rightCollectionView"));
    selectedLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("selectedLabel"));
    itemCountLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("itemCountLabel"));
    rescanBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("rescanBtn"));
    cleanBtn = kit::findOutlet<StartButton>(root, QStringLiteral("cleanBtn"));
    // With this as the context object, Qt drops these connections when the controller is
    // destroyed.
    if (backBtn) connect(backBtn, &QAbstractButton::clicked, this, [this] { backAction(); });
    if (rescanBtn) connect(rescanBtn, &QAbstractButton::clicked, this, [this] { rescanAction(); });
    if (cleanBtn) connect(cleanBtn, &QAbstractButton::clicked, this, [this] { cleanAction(); });
    if (autoSelectButton) connect(autoSelectButton, &QAbstractButton::clicked, this, [this] { autoSelectAction(); });
    if (deselectAllButton) connect(deselectAllButton, &QAbstractButton::clicked, this, [this] { deselectAllAction(); });
    if (leftPopupBtn) leftPopupBtn->setAction([this](kit::PopUpButton*) { leftSortAction(); });
    if (rightPopupBtn) rightPopupBtn->setAction([this](kit::PopUpButton*) { rightSortAction(); });
}

void SimilarImageDoingViewController::viewDidLoad() {
    FeatureDoingViewController::viewDidLoad();
    // The grid's item type and spacing are set first; initData then makes the table's data source
    // and applies the first sort.
    configureCollectionView();
    initData();
    gridMenu_ = new QMenu(view());
    // The context menu is emptied and refilled each time it is about to show, so its labels come
    // from the localization of that moment.
    connect(gridMenu_, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(gridMenu_); });
    if (rightCollectionView) rightCollectionView->setMenu(gridMenu_);
}

void SimilarImageDoingViewController::viewWillAppear() {
    FeatureDoingViewController::viewWillAppear();
    setView();
    // A refresh that updateView skipped, while the screen was hidden or a clean was running, is
    // carried out here once the screen shows and no clean of this screen is running.
    if (restylePending_ && !isCleaning) {
        restylePending_ = false;
        setSort(false);
        reviewReload();
    }
}

void SimilarImageDoingViewController::initData() {
    initLeftTableView();
    setSort(true);
    // The menus show the key the lists start sorted by.
    if (leftPopupBtn) leftPopupBtn->selectItemWithTag(1);
    if (rightPopupBtn) rightPopupBtn->selectItemWithTag(1);
}

void SimilarImageDoingViewController::filterDataHandler(bool /*state*/) {}

void SimilarImageDoingViewController::setSort(bool flag) {
    SuperViewController::setSort(leftPopupBtn, leftSortDict, flag);
    SuperViewController::setSort(rightPopupBtn, rightSortDict, flag);
}

void SimilarImageDoingViewController::configureCollectionView() {
    if (!rightCollectionView) return;
    rightCollectionView->setSelectable(true);
    // Exactly one grid item stays selected: both empty selection and multiple selection are off.
    rightCollectionView->setAllowsEmptySelection(false);
    rightCollectionView->setAllowsMultipleSelection(false);
    // Items requested under photoItemIdentifier are made as PhotoCollectionView.
    rightCollectionView->registerItem(QString::fromLatin1(photoItemIdentifier),
                                      [] { return new PhotoCollectionView(); });
    rightCollectionView->setMinimumInteritemSpacing(12);
    rightCollectionView->setMinimumLineSpacing(12);
    rightCollectionView->setSectionInset(QMargins(12, 12, 12, 12));
    rightCollectionView->setItemSize(QSize(150, 150));
}

void SimilarImageDoingViewController::setView() {
    UIUtil& ui = UIUtil::instance();
    UIInfo& styles = UIInfo::defaults();
    if (titleLabel) {
        titleLabel->setAttributedStringValue(
            ui.getAttibuteString(key("Similar Image Finder"), styles.nsMyUI(QStringLiteral("TitleBarFont"))));
    }
    ui.setBackground(view(), QStringLiteral("ToolKitPanelBackgroundColor"));
    if (backBtn) {
        backBtn->setAttributedTitle(ui.getAttributedString(key("Back"), QStringLiteral("Font#12"),
                                                           QStringLiteral("MainTextColor"), kit::TextAlignment::Right));
    }
    clearBackground(leftScrollView);
    if (leftTableView) {
        // A new QVScrollerView replaces the table's vertical scroll bar each time setView runs,
        // which is on every appearance and restyle.
        leftTableView->setVerticalScrollBar(new QVScrollerView());
        clearBackground(leftTableView->viewport());
    }
    clearBackground(rightScrollView);
    if (rightCollectionView) clearBackground(rightCollectionView->viewport());
    if (rescanBtn) {
        rescanBtn->setAttributedTitle(ui.getAttributedString(key("Re-Scan"), QStringLiteral("Font#14"),
                                                             QStringLiteral("MainTextColor"), kit::TextAlignment::Left));
    }
    if (cleanBtn) {
        cleanBtn->setTitle(key("Clean"));
        cleanBtn->awakeFromNib();
    }
    for (auto [button, text] : {std::pair<PaddingButton*, const char*>{autoSelectButton, "Auto Select"},
                                std::pair<PaddingButton*, const char*>{deselectAllButton, "Deselect All"}}) {
        // A missing button is skipped; the two buttons are otherwise styled alike.
        if (!button) continue;
        ui.setBackground(button, QStringLiteral("MainTextHoverColor"), 4);
        button->setAttributedTitle(ui.getAttributedString(key(text), QStringLiteral("Font#12"), QStringLiteral("WhiteColor"),
                                                          kit::TextAlignment::Center));
    }
}

void SimilarImageDoingViewController::updateView() {
    // While a clean is handed over the engine regroups the tree on its own thread: the lists are
    // rebuilt when the screen next shows.
    if (isCleaning || SimilarCleanService::shared().isCleaning() || !view()->isVisible()) {
        restylePending_ = true;
        return;
    }
    setSort(false);
    setView();
    reviewReload();
}

void SimilarImageDoingViewController::setSortAndSelectAll(bool state) {
    // Only the left sort menu follows state; it is enabled or disabled with it.
    if (leftPopupBtn) leftPopupBtn->setEnabled(state);
}

void SimilarImageDoingViewController::initLeftTableView() {
    // The data source is built once: a later call, or a call before the table outlet exists,
    // returns without change. It starts empty, and reloadCategoryData fills it from the scan
    // service.
    if (similarInfoDD || !leftTableView) return;
    similarInfoDD = std::make_unique<SimilarImageFinderCateDD>(std::vector<FileInformationPtr>{}, 46,
                                                               [this](int row) { categorySelectAction(row); });
    similarInfoDD->checkAction = [this](CheckButton* box) { categoryCheckAction(box); };
    // One object serves as both data source and delegate of the table; the destructor clears both
    // before the object goes.
    leftTableView->setDataSource(similarInfoDD.get());
    leftTableView->setDelegate(similarInfoDD.get());
}

// Builds the label text "selected / N Files Selected" plus a size line. The total counts every
// picture in every group, while the selected count and the bytes count only pictures at state 1 in
// groups whose own state is not 0. Example: groups of 3 and 2 pictures, the first at -1 with one
// checked 10 MB picture and the second at 0, give 1 selected of 5, followed by 10 MB as
// Util::convertToString writes it.
QString SimilarImageDoingViewController::selectionSummary(const std::vector<FileInformationPtr>& groups) {
    std::int64_t total = 0;
    std::int64_t selected = 0;
    std::int64_t bytes = 0;
    for (const auto& group : groups) {
        total += static_cast<std::int64_t>(group->childrens.size());
        if (group->state.load() == 0) continue;
        for (const auto& picture : group->childrens) {
            if (picture->state.load() != 1) continue;
            ++selected;
            bytes += picture->size;
        }
    }
    QString files = key("### Files Selected");
    // The localized text must keep "###" for the total to appear; every occurrence is replaced.
    files.replace(QStringLiteral("###"), QString::number(total));
    return QString::number(selected) + QStringLiteral(" / ") + files + QLatin1Char('\n') +
           QString::fromStdString(Util::convertToString(bytes));
}

void SimilarImageDoingViewController::updateSelectedInfo() {
    if (!similarInfoDD || !selectedLabel) return;
    selectedLabel->setAttributedStringValue(UIUtil::instance().getAttributedString(
        selectionSummary(similarInfoDD->data),
        UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")), kit::TextAlignment::Center));
}

void SimilarImageDoingViewController::reloadCategoryData() {
    if (!similarInfoDD) return;
    // The rows are replaced with the scan service's current groups. The table is then reloaded,
    // and the label last, so the label counts the new rows.
    similarInfoDD->reloadData(SimilarImageFinderScanService::shared().allImagesData(), true);
    if (leftTableView) leftTableView->reloadData();
    updateSelectedInfo();
}

void SimilarImageDoingViewController::eraseTableData() {
    // Both data sources are emptied and both views reloaded, so neither view draws rows its source
    // no longer holds.
    if (similarInfoDD) similarInfoDD->eraseData();
    if (leftTableView) leftTableView->reloadData();
    if (collectionDetailInfoDD) collectionDetailInfoDD->eraseData();
    if (rightCollectionView) rightCollectionView->reloadData();
}

void SimilarImageDoingViewController::showItemCount(std::size_t count) {
    if (!itemCountLabel) return;
    itemCountLabel->setAttributedStringValue(UIUtil::instance().getAttributedString(
        QString::number(count) + QLatin1Char(' ') + key("Items"),
        UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")), kit::TextAlignment::Center));
}

void SimilarImageDoingViewController::reviewReload() {
    if (!similarInfoDD) {
        LOG_ERROR_AT("reviewReload()", "CategoryInfoDD is Nil");
        return;
    }
    reloadCategoryData();
    // With no groups, the grid is hidden and the count shows 0; the index branch below then only
    // logs.
    if (similarInfoDD->data.empty()) {
        if (rightScrollView) rightScrollView->hide();
        showItemCount(0);
    }
    // The picked group stays picked when its index is still valid after the reload; otherwise the
    // first group is picked. For example, a current index of 4 with only 3 groups left selects
    // group 0.
    const int current = similarInfoDD->currentIndex;
    if (current >= 0 && current < static_cast<int>(similarInfoDD->data.size())) {
        categorySelectAction(current);
    } else if (!similarInfoDD->data.empty()) {
        categorySelectAction(0);
    } else {
        LOG_ERROR_AT("reviewReload()", "Index is out of range!");
    }
}

// Moves the highlight from the previous row to row, restoring each cell's checkbox from its
// group's state, then shows that group's pictures in the grid. If Util::getValue gives nothing for
// the previous index, the unhighlight is skipped. If it gives nothing for row, the method returns
// there, leaving currentIndex and the grid unchanged.
void SimilarImageDoingViewController::categorySelectAction(int row) {
    if (!similarInfoDD || !leftTableView) return;
    const auto& rows = similarInfoDD->data;
    const int previous = similarInfoDD->currentIndex;
    if (const auto group = Util::getValue(rows, previous)) {
        if (auto* cell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, previous, false))) {
            cell->changeStatus(false);
            if (cell->checkButton) cell->checkButton->setState(static_cast<int>((*group)->state.load()), false);
        }
    }
    const auto group = Util::getValue(rows, row);
    if (!group) return;
    if (auto* cell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, row, false))) {
        cell->changeStatus(true);
        if (cell->checkButton) cell->checkButton->setState(static_cast<int>((*group)->state.load()), true);
    }
    if (rightScrollView) rightScrollView->show();
    similarInfoDD->currentIndex = row;
    reloadCollectionDetailData((*group)->childrens, true);
    showItemCount((*group)->childrens.size());
}

void SimilarImageDoingViewController::reloadCollectionDetailData(std::vector<FileInformationPtr> data, bool flag) {
    // The grid's data source is made on first use and set as the grid's delegate and data source
    // once; later calls only reload it.
    if (!collectionDetailInfoDD) {
        collectionDetailInfoDD = std::make_unique<PhotoCollectionInfoDD>(std::vector<FileInformationPtr>{}, this);
        collectionDetailInfoDD->detailCheckAction = [this](QObject* sender) { detailCheckAction(sender); };
        if (rightCollectionView) {
            rightCollectionView->setDelegate(collectionDetailInfoDD.get());
            rightCollectionView->setDataSource(collectionDetailInfoDD.get());
        }
    }
    collectionDetailInfoDD->reloadData(std::move(data), flag);
    if (rightCollectionView) rightCollectionView->reloadData();
}

void SimilarImageDoingViewController::checkWritesPendingChanged(bool pending) {
    // Clean is disabled while check writes are pending, matching the refusal in cleanAction.
    if (cleanBtn) cleanBtn->setEnabled(!pending);
}

void SimilarImageDoingViewController::categoryCheckAction(CheckButton* sender) {
    if (!similarInfoDD || !leftTableView || !sender) return;
    // The row comes from the clicked checkbox's place in the table. The row and the current index
    // are captured now, before the write runs.
    const int row = leftTableView->rowForView(sender);
    const auto found = Util::getValue(similarInfoDD->data, row);
    if (!found) return;
    const FileInformationPtr group = *found;
    const int current = similarInfoDD->currentIndex;
    // newState is shared by the two functions: the write stores the state it chose, and the view
    // update reads it.
    auto newState = std::make_shared<std::int64_t>(0);
    submitCheckWrite(
        [group, newState] {
            // Decided here, after every earlier click's write.
            const auto old = group->state.load();
            *newState = old == 0 || old == 1 ? -1 : 0;
            // The toggle goes 0 → -1, 1 → -1 and any other state (mixed) → 0.
            group->state = *newState;
            // A group that is not at 0 ticks every picture except the first, skipping pictures for
            // which isInsidePhotosLibrary is true; a group at 0 unticks all. For example, a group
            // of 3 at 0 becomes -1 with pictures 0, 1, 1.
            for (std::size_t i = 0; i < group->childrens.size(); ++i) {
                const auto& picture = group->childrens[i];
                const bool tick = *newState != 0 && i != 0 &&
                                  !SimilarImageFinderScanService::isInsidePhotosLibrary(picture->url.path());
                picture->state = tick ? 1 : 0;
            }
        },
        [this, group, newState, row, current] {
            // The grid is reloaded with its current data, the old current row loses its highlight,
            // and the clicked row gains it with its checkbox set to the new state.
            reloadCollectionDetailData();
            if (auto* oldCell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, current, false))) {
                oldCell->changeStatus(false);
            }
            if (auto* newCell = qobject_cast<CategoryInfoCellView*>(leftTableView->view(0, row, false))) {
                newCell->changeStatus(true);
                if (newCell->checkButton) newCell->checkButton->setState(static_cast<int>(*newState), true);
            }
            updateSelectedInfo();
            if (rightScrollView) rightScrollView->show();
            showItemCount(group->childrens.size());
        });
}

void SimilarImageDoingViewController::detailCheckAction(QObject* sender) {
    auto* item = qobject_cast<PhotoCollectionView*>(sender);
    if (!collectionDetailInfoDD || !similarInfoDD || !item || !rightCollectionView) return;
    const int index = rightCollectionView->indexForItem(item);
    const auto found = Util::getValue(collectionDetailInfoDD->data, index);
    if (!found) return;
    const FileInformationPtr picture = *found;
    auto newState = std::make_shared<std::int64_t>(0);
    QPointer<PhotoCollectionView> shown(item);
    submitCheckWrite(
        [picture, newState] {
            *newState = picture->state.load() == 1 ? 0 : 1;
            picture->state = *newState;
            if (const auto group = picture->parentFileInfo.lock()) group->state = groupStateFor(group);
        },
        [this, picture, newState, shown] {
            // The item may show another picture by now.
            if (shown && shown->picturePath() == QString::fromStdString(picture->url.path()) && shown->aniCheck) {
                shown->aniCheck->setState(*newState == 1);
            }
            // Only the table row of the picture's own group is reloaded, found by pointer identity
            // among the current rows; a group no longer listed reloads nothing.
            if (const auto group = picture->parentFileInfo.lock()) {
                const auto& rows = similarInfoDD->data;
                for (std::size_t row = 0; row < rows.size(); ++row) {
                    if (rows[row] == group) {
                        leftTableView->reloadDataForRows({static_cast<int>(row)});
                        break;
                    }
                }
            }
            updateSelectedInfo();
        });
}

void SimilarImageDoingViewController::leftSortAction() {
    if (!leftPopupBtn) return;
    const int chosen = leftPopupBtn->selectedTag();
    for (kit::MenuItem* item : leftPopupBtn->itemArray()) {
        // Tags 0 to 2 count as keys (2 is the separator) and 3 and 4 as directions. Picking a key
        // turns every key item off and reads the direction item that is on; picking a direction
        // turns off every item from tag 2 up and reads the key item that is on. sortBy and
        // sortDirection change only when an item of the other kind is on. For example, picking
        // Size (1) while Descending (4) is on sets sortBy to leftSortDict[1] and sortDirection to
        // leftSortDict[4].
        if (chosen <= 2) {
            if (item->tag() <= 2) {
                item->setState(kit::MenuItem::OffState);
            } else if (item->state() == kit::MenuItem::OnState && similarInfoDD) {
                similarInfoDD->sortBy = leftSortDict[chosen];
                similarInfoDD->sortDirection = leftSortDict[item->tag()];
            }
        } else if (item->tag() < 2) {
            if (item->state() == kit::MenuItem::OnState && similarInfoDD) {
                similarInfoDD->sortBy = leftSortDict[item->tag()];
                similarInfoDD->sortDirection = leftSortDict[chosen];
            }
        } else {
            item->setState(kit::MenuItem::OffState);
        }
    }
    if (auto* selected = leftPopupBtn->selectedItem()) selected->setState(kit::MenuItem::OnState);
    // The chosen item is marked on above, and the table rows are then reloaded.
    reloadCategoryData();
}

// Follows the same tag rules as leftSortAction, but for the grid's data source with rightSortDict,
// and reloads the grid instead of the table.
void SimilarImageDoingViewController::rightSortAction() {
    if (!rightPopupBtn) return;
    const int chosen = rightPopupBtn->selectedTag();
    for (kit::MenuItem* item : rightPopupBtn->itemArray()) {
        if (chosen <= 2) {
            if (item->tag() <= 2) {
                item->setState(kit::MenuItem::OffState);
            } else if (item->state() == kit::MenuItem::OnState && collectionDetailInfoDD) {
                collectionDetailInfoDD->sortBy = rightSortDict[chosen];
                collectionDetailInfoDD->sortDirection = rightSortDict[item->tag()];
            }
        } else if (item->tag() < 2) {
            if (item->state() == kit::MenuItem::OnState && collectionDetailInfoDD) {
                collectionDetailInfoDD->sortBy = rightSortDict[item->tag()];
                collectionDetailInfoDD->sortDirection = rightSortDict[chosen];
            }
        } else {
            item->setState(kit::MenuItem::OffState);
        }
    }
    if (auto* selected = rightPopupBtn->selectedItem()) selected->setState(kit::MenuItem::OnState);
    reloadCollectionDetailData();
}

void SimilarImageDoingViewController::autoSelectAction() {
    similarparts::sendEvent("SimilarImageFinder:AutoSelect");
    if (!similarInfoDD) {
        LOG_ERROR_AT("autoSelectAction(_:)", "CategoryInfoDD is Nil!");
        return;
    }
    // The group list is copied, so the write works on the rows as they were at the click even if
    // the table's data is replaced before it runs.
    const auto groups = similarInfoDD->data;
    submitCheckWrite([groups] { SimilarImageFinderScanService::applyFirstSelection(groups); },
                     [this] {
                         reloadCategoryData();
                         reloadCollectionDetailData();
                     });
}

void SimilarImageDoingViewController::deselectAllAction() {
    if (!similarInfoDD) {
        LOG_ERROR_AT("deselectAllAction(_:)", "CategoryInfoDD is Nil!");
        return;
    }
    const auto groups = similarInfoDD->data;
    submitCheckWrite(
        [groups] {
            for (const auto& group : groups) {
                for (const auto& picture : group->childrens) picture->state = 0;
                group->state = 0;
            }
        },
        [this] {
            // Both lists are reloaded so the table's checkboxes, the label and the grid show the
            // cleared states.
            reloadCategoryData();
            reloadCollectionDetailData();
        });
}

void SimilarImageDoingViewController::backAction() {
    const int answer = UIUtil::instance().confirmAndExitDialog(key("Do you want to reset current scan results ?"), QString(),
                                                               kit::AlertStyle::Warning);
    // Only the dialog's first button goes on; any other answer keeps the results.
    if (answer != kit::AlertFirstButtonReturn) return;
    similarparts::sendEvent("SimilarImageFinder:Interrupt");
    // Slides back to Home without starting a scan.
    if (auto* tabs = tabViewController()) tabs->transitionView(1, 0, [](int) {});
}

void SimilarImageDoingViewController::rescanAction() {
    const int answer = UIUtil::instance().confirmAndExitDialog(
        key("Do you want to reset current scan results and start over?"),
        key("Current scan results won't be saved and you will need to run a new scan to locate the items."),
        kit::AlertStyle::Warning);
    if (answer != kit::AlertFirstButtonReturn) return;
    similarparts::sendEvent("SimilarImageFinder:Rescan");
    startOver();
}

void SimilarImageDoingViewController::startOver() {
    auto* tabs = tabViewController();
    if (!tabs) return;
    QPointer<SimilarImageDoingViewController> self(this);
    // Re-Scan waits for the slide to Home to end, then asks Home for a new scan with true.
    tabs->transitionView(1, 0, [self](int) {
        if (!self) return;
        if (auto* home = self->homeViewController()) home->startScan(true);
    });
}

// Writes {"cate": [titles in group order]}; for example, titles A and B give {"cate":["A","B"]}.
// nlohmann's dump throws when a title is not valid UTF-8, and the report is then the text
// "Unknown".
std::string SimilarImageDoingViewController::cleanReport(const std::vector<FileInformationPtr>& groups) {
    nlohmann::json titles = nlohmann::json::array();
    for (const auto& group : groups) titles.push_back(group->title);
    try {
        return nlohmann::json{{"cate", titles}}.dump();
    } catch (const nlohmann::json::exception& error) {
        LOG_ERROR_AT("cleanAction(_:)", "{}", error.what());
        return "Unknown";
    }
}

void SimilarImageDoingViewController::cleanAction() {
    // A clean waits for the selection writes it would hand over.
    if (isCleaning || pendingCheckWrites() > 0) return;
    // isCleaning is set before any further step, so a second click during the dialog or the slide
    // is refused. It is reset on the empty-selection path and after the done screen has started.
    isCleaning = true;
    KELVRA_LOG_AT(spdlog::level::info, "cleanAction(_:)", "Clean Start: Similar Image Finder");
    similarparts::sendEvent("SimilarImageFinder:ClickClean");
    SimilarCleanService& driver = SimilarCleanService::shared();
    driver.setCleanData(SimilarImageFinderScanService::shared().categoryInformationModels);
    // After the driver takes the scan service's category models, a cleaningFileSize below 1 is
    // shown as "No file selected" and the clean stops.
    if (driver.cleaningFileSize < 1) {
        UIUtil::instance().normalDialog(key("Error"), key("No file selected"), kit::AlertStyle::Informational);
        isCleaning = false;
        return;
    }
    // The event carries the cleaned groups' titles as JSON and the size as text.
    similarparts::sendEvent("SimilarImageFinder:Clean", cleanReport(driver.cleaningGroups),
                            Util::convertToString(driver.cleaningFileSize));
    auto* tabs = tabViewController();
    if (!tabs) return;
    QPointer<SimilarImageDoingViewController> self(this);
    // Slides from the list (1) to done (2). The done screen's startClean runs only after the slide
    // ends, and isCleaning stays set until then.
    tabs->transitionView(1, 2, [self](int) {
        if (!self) return;
        if (auto* done = self->doneViewController()) done->startClean();
        self->isCleaning = false;
    });
}

void SimilarImageDoingViewController::menuNeedsUpdate(QMenu* menu) {
    if (!menu) return;
    menu->clear();
    menu->addAction(key("Reveal in Finder"), this, [this] { revealInFinder(); });
    menu->addAction(key("Preview"), this, [this] { preview(); });
}

void SimilarImageDoingViewController::revealInFinder() {
    // Both menu actions read the grid's clickedIndex; when there is no clicked item, or no picture
    // at that index, the action is logged and ignored.
    const auto index = rightCollectionView ? rightCollectionView->clickedIndex : std::nullopt;
    const auto found = index && collectionDetailInfoDD ? Util::getValue(collectionDetailInfoDD->data, *index) : std::nullopt;
    if (!found) {
        LOG_ERROR_AT("revealInFinder(_:)", "Index is Nil!");
        return;
    }
    // The URL holds the file system's raw bytes, and decodeName turns them back into a QString for
    // the file viewer.
    kit::Workspace::shared().activateFileViewerSelecting({QFile::decodeName(QByteArray::fromStdString((*found)->url.path()))});
}

void SimilarImageDoingViewController::preview() {
    const auto index = rightCollectionView ? rightCollectionView->clickedIndex : std::nullopt;
    const auto found = index && collectionDetailInfoDD ? Util::getValue(collectionDetailInfoDD->data, *index) : std::nullopt;
    if (!found) {
        LOG_ERROR_AT("preview(_:)", "Index is Nil!");
        return;
    }
    previewHandler((*found)->url);
}

void SimilarImageDoingViewController::previewHandler(const platform::foundation::URL& url) {
    // previewURL is set before the request, so a thumbnail that arrives for an earlier picture
    // fails the path check in the callback and is dropped.
    previewURL = url;
    // One non-modal dialog, parented to the window, is built on first use and reused; its label is
    // found again by object name.
    if (!previewDialog) {
        previewDialog = new QDialog(view()->window());
        previewDialog->setModal(false);
        previewDialog->resize(640, 480);
        auto* layout = new QVBoxLayout(previewDialog);
        auto* picture = new QLabel(previewDialog);
        picture->setObjectName(QStringLiteral("previewPicture"));
        picture->setAlignment(Qt::AlignCenter);
        picture->setMinimumSize(320, 240);
        layout->addWidget(picture);
    }
    const QString path = QString::fromStdString(url.path());
    previewDialog->setWindowTitle(QString::fromStdString(url.lastPathComponent()));
    auto* picture = previewDialog->findChild<QLabel*>(QStringLiteral("previewPicture"));
    QPointer<QLabel> target(picture);
    const qreal ratio = picture->devicePixelRatioF();
    // The size is asked for in device pixels: at ratio 2, a 320×240 label asks for 640×480. The
    // pixmap is tagged with the same ratio so it draws at the label's logical size.
    ThumbnailLoader::shared().request(path, picture->size() * ratio, [target, path, ratio, this](const QImage& image) {
        if (!target || !previewURL || QString::fromStdString(previewURL->path()) != path) return;
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(ratio);
        target->setPixmap(pixmap);
    });
    // show and raise also bring a dialog that is already open to the front with the new picture.
    previewDialog->show();
    previewDialog->raise();
}

/*
 * Runs the extensions review screen. makeReview builds the widget tree, registered under
 * nibIdentifier, and loadView finds its outlets by object name. The left list (categoryInfoDD)
 * drives the header and the right list (detailInfoDD) through categorySelectAction. A switch click
 * in the right list calls the engine's moveExtensionCategory; its reply is handled on the main
 * queue, where it clears isProcessing and isCleaning and runs the work that whenNoMoveRuns queued
 * in afterMove_ while the move was in flight.
 */
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionDoingViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionHomeViewController.h"
#include "Service/ScanService/ExtensionScanService.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/QVScrollerView.h"
#include "View/SliderSwitch.h"
#include "engine/uninstall/MaintenanceService.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/Image.h"
#include "kit/ImageView.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "platform/dispatch/Dispatch.h"
#include "View/ViewAlpha.h"

#include <QVBoxLayout>

namespace {

// The fixed canvas for the review layout; every frame in makeReview is computed from these sizes.
constexpr int kWidth = 780;
constexpr int kHeight = 520;
constexpr int kRowHeight = 46;

// A scroll view holding its table, as the layout nests them.
kit::TableView* tableIn(QWidget* parent, const char* scrollName, const char* tableName, const QRect& frame) {
    auto* scroll = kit::makeOutlet<QWidget>(parent, scrollName, frame);
    auto* layout = new QVBoxLayout(scroll);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* table = new kit::TableView(scroll);
    table->setObjectName(QString::fromLatin1(tableName));
    // A single column as wide as the frame holds each row's cell view.
    table->addTableColumn({QStringLiteral("main"), frame.width(), 10, false});
    table->setFrameShape(QFrame::NoFrame);
    layout->addWidget(table);
    return table;
}

// Builds the widget tree that loadView later searches by object name, so every outlet name here
// must match a findOutlet call there.
QWidget* makeReview() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(ExtensionDoingViewController::nibIdentifier));
    root->resize(kWidth, kHeight);
    kit::makeOutlet<kit::Button>(root, "backBtn", QRect(16, 12, 60, 22));
    kit::makeOutlet<kit::TextField>(root, "titleLabel", QRect(kWidth / 2 - 150, 12, 300, 22))->setAlignment(kit::TextAlignment::Center);
    tableIn(root, "leftScrollView", "leftTableView", QRect(16, 56, 220, kHeight - 72));
    auto* header = kit::makeOutlet<QWidget>(root, "featureView", QRect(252, 56, kWidth - 268, 64));
    kit::makeOutlet<kit::ImageView>(header, "featureImage", QRect(0, 4, 56, 56));
    kit::makeOutlet<kit::TextField>(header, "featureTitle", QRect(68, 6, 320, 26));
    auto* description = kit::makeOutlet<kit::TextField>(header, "featureDescription", QRect(68, 34, kWidth - 268 - 68, 22));
    description->setLineBreakMode(kit::LineBreakMode::TruncatingTail);
    // Tags 0 (Name) and 2 and 3 (Ascending, Descending) form two groups split by the blank,
    // disabled tag 1; rightSortAction depends on this numbering.
    auto* sort = kit::makeOutlet<kit::PopUpButton>(root, "rightPopupBtn", QRect(kWidth - 146, 126, 130, 24));
    sort->addItem(QStringLiteral("Name"), 0)->setState(kit::MenuItem::OnState);
    sort->addItem(QString(), 1)->setEnabled(false);
    sort->addItem(QStringLiteral("Ascending"), 2)->setState(kit::MenuItem::OnState);
    sort->addItem(QStringLiteral("Descending"), 3);
    tableIn(root, "rightScrollView", "rightTableView", QRect(252, 156, kWidth - 268, kHeight - 172));
    return root;
}

std::string wordOf(const kelvra::FileInformationPtr& item) {
    // attachInformation holds the item's state word as a std::string; any other content reads as
    // an empty word.
    const auto* word = std::any_cast<std::string>(&item->attachInformation);
    return word ? *word : std::string();
}

void clearBackground(QWidget* widget) {
    if (!widget) return;
    widget->setAutoFillBackground(false);
    widget->setStyleSheet(QStringLiteral("background: transparent;"));
}

}  // namespace

void ExtensionDoingViewController::registerNib() {
    // The factory is registered once per process, and later controllers reuse it.
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeReview);
    }
}

ExtensionDoingViewController::ExtensionDoingViewController(QObject* parent) : FeatureDoingViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

FeaturesTabViewController* ExtensionDoingViewController::tabViewController() {
    // The lookup runs only once: the optional then holds its result, null included, and a QPointer
    // that later goes null is returned as null with no new lookup.
    if (!tabViewController_) {
        tabViewController_ = QPointer<FeaturesTabViewController>(qobject_cast<FeaturesTabViewController*>(parentViewController()));
    }
    return *tabViewController_;
}

ExtensionHomeViewController* ExtensionDoingViewController::homeViewController() {
    if (!homeViewController_) {
        ExtensionHomeViewController* found = nullptr;
        if (auto* tabs = tabViewController(); tabs && !tabs->childViewControllers().empty()) {
            // The first child of the tab controller is taken as the home screen; a child of any
            // other type gives null.
            found = qobject_cast<ExtensionHomeViewController*>(tabs->childViewControllers()[0]);
        }
        homeViewController_ = QPointer<ExtensionHomeViewController>(found);
    }
    return *homeViewController_;
}

void ExtensionDoingViewController::loadView() {
    FeatureDoingViewController::loadView();
    QWidget* root = view();
    titleLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("titleLabel"));
    backBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("backBtn"));
    leftScrollView = kit::findOutlet<QWidget>(root, QStringLiteral("leftScrollView"));
    leftTableView = kit::findOutlet<kit::TableView>(root, QStringLiteral("leftTableView"));
    rightPopupBtn = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("rightPopupBtn"));
    featureView = kit::findOutlet<QWidget>(root, QStringLiteral("featureView"));
    featureImage = kit::findOutlet<kit::ImageView>(root, QStringLiteral("featureImage"));
    featureTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("featureTitle"));
    featureDescription = kit::findOutlet<kit::TextField>(root, QStringLiteral("featureDescription"));
    rightScrollView = kit::findOutlet<QWidget>(root, QStringLiteral("rightScrollView"));
    rightTableView = kit::findOutlet<kit::TableView>(root, QStringLiteral("rightTableView"));
    // Outlets may be missing from the tree, so each connection is made only when its widget was
    // found.
    if (backBtn) connect(backBtn, &QAbstractButton::clicked, this, [this] { backAction(); });
    if (rightPopupBtn) rightPopupBtn->setAction([this](kit::PopUpButton*) { rightSortAction(); });
}

void ExtensionDoingViewController::viewDidLoad() {
    FeatureDoingViewController::viewDidLoad();
    // The header stays hidden and the sort popup disabled until the detail list reports that it
    // holds items.
    setFeatureViewOpacity(0);
    initData();
    filterDataHandler(false);
}

void ExtensionDoingViewController::viewWillAppear() {
    FeatureDoingViewController::viewWillAppear();
    setView();
}

void ExtensionDoingViewController::initData() {
    initLeftTableView();
    setSort();
}

void ExtensionDoingViewController::setFeatureViewOpacity(qreal opacity) {
    setViewAlpha(featureView, opacity);
}

qreal ExtensionDoingViewController::featureViewOpacity() const {
    return featureView ? viewAlpha(featureView) : 1.0;
}

void ExtensionDoingViewController::filterDataHandler(bool state) {
    // Called by ExtensionDetailDD after each filter: with no rows, the sort popup is disabled and
    // the header fully transparent.
    if (rightPopupBtn) rightPopupBtn->setEnabled(state);
    setFeatureViewOpacity(state ? 1.0 : 0.0);
}

void ExtensionDoingViewController::setSort() {
    SuperViewController::setSort(rightPopupBtn, rightSortDict, false);
}

void ExtensionDoingViewController::setView() {
    UIUtil& ui = UIUtil::instance();
    if (titleLabel) {
        titleLabel->setAttributedStringValue(ui.getAttibuteString(LocalizationInfo::valueOf(QStringLiteral("Extensions")),
                                                                  UIInfo::defaults().nsMyUI(QStringLiteral("TitleBarFont"))));
    }
    ui.setBackground(view(), QStringLiteral("ToolKitPanelBackgroundColor"));
    if (backBtn) {
        backBtn->setAttributedTitle(ui.getAttributedString(LocalizationInfo::valueOf(QStringLiteral("Back")),
                                                           QStringLiteral("Font#12"), QStringLiteral("MainTextColor"),
                                                           kit::TextAlignment::Right));
    }
    // Both scroll views and their tables get the same transparent styling so that the panel
    // background set above shows through.
    for (auto [scroll, table] : {std::pair{leftScrollView, leftTableView}, std::pair{rightScrollView, rightTableView}}) {
        clearBackground(scroll);
        if (table) {
            table->viewport()->setAutoFillBackground(false);
            table->setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
            // A new scroll bar is installed on each styling pass; QAbstractScrollArea takes
            // ownership and replaces the previous one.
            table->setVerticalScrollBar(new QVScrollerView());
        }
    }
}

void ExtensionDoingViewController::whenNoMoveRuns(std::function<void()> work) {
    // The engine rewrites the moving item's place and word on the helper's reply thread: nothing
    // reads items until the answer has been handled.
    if (isProcessing) {
        afterMove_.push_back(std::move(work));
        return;
    }
    work();
}

void ExtensionDoingViewController::updateView() {
    // A theme or language refresh re-reads the scan results, so it waits until no move is in
    // flight.
    whenNoMoveRuns([this] {
        setSort();
        setView();
        reviewReload();
    });
}

void ExtensionDoingViewController::initLeftTableView() {
    // Created only once; later calls keep the existing list and its selection.
    if (categoryInfoDD) return;
    categoryInfoDD = std::make_unique<ExtensionCategoryDD>(std::vector<QVCategoryModelPtr>{}, kRowHeight,
                                                           [this](int row) { categorySelectAction(row); });
    if (leftTableView) categoryInfoDD->attach(*leftTableView);
}

void ExtensionDoingViewController::reloadCategoryData(std::vector<QVCategoryModelPtr> data) {
    if (categoryInfoDD) categoryInfoDD->reloadData(std::move(data));
    if (leftTableView) leftTableView->reloadData();
}

void ExtensionDoingViewController::reloadDetailData(std::vector<kelvra::FileInformationPtr> data, bool /*flag*/) {
    // Created on first use with this controller as its filter delegate, so filterDataHandler
    // follows every reload of the right list.
    if (!detailInfoDD) {
        detailInfoDD = std::make_unique<ExtensionDetailDD>(std::vector<kelvra::FileInformationPtr>{}, kRowHeight, this,
                                                           [this](int row) { detailSelectAction(row); });
        detailInfoDD->sliderAction = [this](QWidget* sender) { sliderRunAction(sender); };
        if (rightTableView) detailInfoDD->attach(*rightTableView);
    }
    // An empty vector keeps the held items, so rightSortAction's reloadDetailData({}) re-sorts
    // them without replacing them. The flag argument is not read.
    detailInfoDD->reloadData(std::move(data));
    if (rightTableView) rightTableView->reloadData();
}

void ExtensionDoingViewController::reviewReload() {
    if (!categoryInfoDD) return;
    reloadCategoryData(ExtensionScanService::shared().categoryInformationModels);
    // The previous choice is kept while it is still in range. With 3 categories, index 1 reselects
    // 1, while a stale index 5 falls back to 0. With no categories at all, only an error is logged
    // and the right side stays as it was.
    const int index = categoryInfoDD->currentIndex;
    const auto count = static_cast<int>(categoryInfoDD->data.size());
    if (index >= 0 && index < count) {
        categorySelectAction(index);
    } else if (count > 0) {
        categorySelectAction(0);
    } else {
        LOG_ERROR("Index is out of range!");
    }
}

void ExtensionDoingViewController::categorySelectAction(int index) {
    // Ignored while a move is in flight, because the engine may be rewriting items.
    if (isProcessing || !categoryInfoDD || !leftTableView) return;
    const auto cellAt = [this](int row) -> ExtensionCategoryCellView* {
        // A row outside the category list gives no cell, so an index of -1 or a stale index is
        // skipped.
        if (!Util::getValue(categoryInfoDD->data, row)) return nullptr;
        return qobject_cast<ExtensionCategoryCellView*>(leftTableView->view(0, row, false));
    };
    // The old cell is unhighlighted before the new one is highlighted; a cell the table does not
    // return is skipped.
    if (auto* previous = cellAt(categoryInfoDD->currentIndex)) previous->changeStatus(false);
    if (auto* chosen = cellAt(index)) chosen->changeStatus(true);
    const auto model = Util::getValue(categoryInfoDD->data, index);
    if (!model) return;
    const auto& category = (*model)->categoryInformation;
    // Recorded only for an index that has a model; reviewReload uses it to reselect the category
    // after a refresh.
    categoryInfoDD->currentIndex = index;
    if (featureImage) {
        // The header image is named after the title with its spaces removed, so a title of
        // "Startup Items" looks up "StartupItems".
        featureImage->setImage(kit::Image::named(QString::fromStdString(category->title).remove(QLatin1Char(' '))));
    }
    UIUtil& ui = UIUtil::instance();
    UIInfo& styles = UIInfo::defaults();
    if (featureTitle) {
        featureTitle->setAttributedStringValue(
            ui.getAttributedString(LocalizationInfo::valueOf(QString::fromStdString(category->title)),
                                   styles.nsMyUI(QStringLiteral("Font#20"), QStringLiteral("SecondaryTextColor")),
                                   kit::TextAlignment::Left));
    }
    if (featureDescription) {
        featureDescription->setAttributedStringValue(
            ui.getAttributedString(LocalizationInfo::valueOf(QString::fromStdString(category->description)),
                                   styles.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")),
                                   kit::TextAlignment::Left));
    }
    // The chosen category's children replace the right list, which then re-filters with its
    // current keyword and re-sorts.
    reloadDetailData(category->childrens, true);
}

void ExtensionDoingViewController::detailSelectAction(int index) {
    if (isProcessing || !detailInfoDD) return;
    detailInfoDD->currentIndex = index;
    // Only the cells recorded in rowCell are touched; destroyed ones read as null and are skipped.
    for (const auto& [row, cell] : detailInfoDD->rowCell) {
        if (cell) cell->changeStatus(row == index);
    }
}

void ExtensionDoingViewController::sliderRunAction(QWidget* sender) {
    auto* slider = qobject_cast<SliderSwitch*>(sender);
    if (!detailInfoDD || !slider || !rightTableView) return;
    // Only one move runs at a time: a second click before the reply arrives is dropped, and its
    // switch does not turn.
    if (isCleaning) return;
    LOG_INFO("Start Action: Extension");
    isCleaning = true;
    // The row comes from the switch's place in the table, and the item comes from the filtered
    // list at that row.
    const int row = rightTableView->rowForView(slider);
    const auto found = Util::getValue(detailInfoDD->filteredData, row);
    if (!found || !*found) {
        // No item sits at that row, so no move starts and the guard is released here.
        isCleaning = false;
        return;
    }
    // Held by shared pointer so the reply can still reach and compare the item after the list has
    // been reloaded.
    const kelvra::FileInformationPtr item = *found;
    isProcessing = true;
    const std::string word = wordOf(item);
    // The reply checks these to handle a controller or switch that was destroyed before it
    // arrived.
    QPointer<ExtensionDoingViewController> self(this);
    QPointer<SliderSwitch> toggle(slider);
    kelvra::MaintenanceService::shard().moveExtensionCategory(
        item, [self, item, word, toggle](bool success, std::vector<kelvra::MaintenanceService::Failure> failures) {
            // The item, its switch, the log line, the usage event and the flags all move on the main thread.
            platform::dispatch::mainQueue()->async([self, item, word, toggle, success, failures] {
                if (self) self->isProcessing = false;
                if (success) {
                    // Only a successful move changes the word: "Start" becomes "Close", and any
                    // other word becomes "Start".
                    item->attachInformation = std::string(word == "Start" ? "Close" : "Start");
                    // A switch whose row was handed to another item meanwhile stays as it is.
                    if (toggle && self && self->rightTableView && self->detailInfoDD) {
                        const auto shown = Util::getValue(self->detailInfoDD->filteredData,
                                                          self->rightTableView->rowForView(toggle));
                        if (shown && *shown == item) toggle->setStatus(!toggle->status());
                    }
                }
                // Failures are joined as "path (code): description" entries separated by "; " and
                // logged as a single line.
                if (!failures.empty()) {
                    std::string text;
                    for (const auto& [url, code, description] : failures) {
                        text += (text.empty() ? "" : "; ") + url.path() + " (" + std::to_string(code) + "): " + description;
                    }
                    LOG_INFO("{}", text);
                }
                const auto category = item->parentCategoryInfo.lock();
                // The last field holds the success flag, the word before the move and the word
                // after it. A successful move of a "Start" item gives "true, Start, Close"; a
                // failed one gives "false, Start, Start".
                AppDelegate::addEvent(app::SessionEvent("Extensions:ChangeSetting", category ? category->title : std::string(),
                                         item->title,
                                         std::string(success ? "true" : "false") + ", " + word + ", " + wordOf(item)));
                // If the controller is gone, its flags and its queued work went with it, so
                // nothing is left to release.
                if (!self) return;
                self->isCleaning = false;
                // The queue is moved out and emptied before any of its work runs. isProcessing is
                // already false, so work that calls whenNoMoveRuns again runs at once.
                auto waiting = std::move(self->afterMove_);
                self->afterMove_.clear();
                for (auto& work : waiting) work();
            });
        });
}

void ExtensionDoingViewController::backAction() {
    AppDelegate::addEvent(app::SessionEvent("Extension:Interrupt"));
    // Moves from tab index 1 back to index 0; the completion does nothing.
    if (auto* tabs = tabViewController()) tabs->transitionView(1, 0, [](int) {});
}

void ExtensionDoingViewController::rightSortAction() {
    if (!rightPopupBtn) return;
    // Changing sort keys reads items, so the change waits for a move in flight.
    whenNoMoveRuns([this] {
        if (!rightPopupBtn || !detailInfoDD) return;
        const int chosen = rightPopupBtn->selectedTag();
        for (kit::MenuItem* item : rightPopupBtn->itemArray()) {
            // Each choice clears its own group and reads the other group's checked item. Choosing
            // Descending (tag 3) turns tags 1 to 3 off and, with Name (tag 0) on, sets sortBy to
            // rightSortDict[0] and sortDirection to rightSortDict[3].
            const bool sameGroup = chosen <= 1 ? item->tag() <= 1 : item->tag() >= 1;
            if (sameGroup) {
                item->setState(kit::MenuItem::OffState);
            } else if (item->state() == kit::MenuItem::OnState) {
                detailInfoDD->sortBy = rightSortDict[chosen <= 1 ? chosen : item->tag()];
                detailInfoDD->sortDirection = rightSortDict[chosen <= 1 ? item->tag() : chosen];
            }
        }
        // The chosen item is turned back on after its group has been cleared.
        if (auto* selected = rightPopupBtn->selectedItem()) selected->setState(kit::MenuItem::OnState);
        // An empty list re-sorts the items already held, using the keys set above.
        reloadDetailData({}, false);
    });
}

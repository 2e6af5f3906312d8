/*
 * Runs the Shredder's list screen, page 1 of its tab container. The table's data source is made
 * lazily once, and each review reload refills it from the shred service's list. Row clicks, check
 * boxes, select all and the sort menu change only the data source's current row, the items' check
 * states and the sort fields, then reload. Adding files goes through the Home screen's file
 * chooser and adds to the service's list. Clean needs at least one checked item and starts the
 * shred on the done screen (page 2) once the slide there ends.
 */
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoingViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoneViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderHomeViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderScreenParts.h"
#include "Service/ScanService/ShredScanService.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/QVScrollerView.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Names both the builder entry and the root widget.
const QString kNib = QStringLiteral("ShredderDoing");

void sendEvent(const char* event, const char* info = "") {
    if (auto service = AppDelegate::sessionService) service->addEvent(app::SessionEvent(event, info));
}

// Every object name set here must match a lookup in loadView, or that outlet stays null and its
// control is left unwired.
QWidget* makeDoing() {
    auto* root = new QWidget();
    root->setObjectName(kNib);
    root->resize(785, 535);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(16, 10, 16, 16);
    column->setSpacing(10);
    column->addLayout(shredderparts::titleBar(root, QStringLiteral("backBtn")));
    auto* tools = new QHBoxLayout();
    auto* add = new kit::Button(root);
    add->setObjectName(QStringLiteral("addFilesBtn"));
    add->setFixedSize(96, 26);
    add->setCursor(Qt::PointingHandCursor);
    tools->addWidget(add);
    tools->addStretch(1);
    auto* selectAll = new CheckButton(root);
    selectAll->setObjectName(QStringLiteral("rightSelectAll"));
    selectAll->setFixedSize(110, 24);
    tools->addWidget(selectAll);
    auto* sort = new kit::PopUpButton(root);
    sort->setObjectName(QStringLiteral("rightPopupBtn"));
    // Tags 0 and 1 are sort keys and 3 and 4 are directions; rightSortAction tells the two groups
    // apart by comparing tags with 2.
    sort->addItem(QStringLiteral("Name"), 0);
    sort->addItem(QStringLiteral("Size"), 1);
    // Between the two groups; never picked.
    sort->addItem(QString(), 2)->setEnabled(false);
    sort->addItem(QStringLiteral("Ascending"), 3);
    sort->addItem(QStringLiteral("Descending"), 4);
    sort->selectItem(1);
    tools->addWidget(sort);
    column->addLayout(tools);
    auto* table = new kit::TableView(root);
    table->setObjectName(QStringLiteral("tableView"));
    table->addTableColumn(kit::TableColumn{QStringLiteral("item"), 100});
    table->setFrameShape(QFrame::NoFrame);
    column->addWidget(table, 1);
    auto* clean = new StartButton(root);
    clean->setObjectName(QStringLiteral("cleanBtn"));
    clean->setFixedSize(160, 44);
    column->addWidget(clean, 0, Qt::AlignHCenter);
    return root;
}

}  // namespace

ShredderDoingViewController::ShredderDoingViewController(QObject* parent) : FeatureDoingViewController(parent) {
    // Registered once for all instances; setNibName makes the base loadView build the view from
    // this entry.
    if (!kit::Builder::shared().hasView(kNib)) kit::Builder::shared().registerView(kNib, makeDoing);
    setNibName(kNib);
}

void ShredderDoingViewController::loadView() {
    FeatureDoingViewController::loadView();
    QWidget* root = view();
    // A missing name leaves its outlet null, so each connection below is guarded.
    titleLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("titleLabel"));
    backBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("backBtn"));
    addFilesBtn = kit::findOutlet<kit::Button>(root, QStringLiteral("addFilesBtn"));
    rightSelectAll = kit::findOutlet<CheckButton>(root, QStringLiteral("rightSelectAll"));
    rightPopupBtn = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("rightPopupBtn"));
    tableView = kit::findOutlet<kit::TableView>(root, QStringLiteral("tableView"));
    cleanBtn = kit::findOutlet<StartButton>(root, QStringLiteral("cleanBtn"));
    if (backBtn) connect(backBtn, &QAbstractButton::clicked, this, [this] { backAction(); });
    if (addFilesBtn) connect(addFilesBtn, &QAbstractButton::clicked, this, [this] { addFilesAction(); });
    if (rightSelectAll) {
        connect(rightSelectAll, &QAbstractButton::clicked, this, [this] { rightSelectAllAction(rightSelectAll); });
    }
    // The pop-up reports through its own action, with itself as sender, which rightSortAction
    // casts back.
    if (rightPopupBtn) rightPopupBtn->setAction([this](kit::PopUpButton* sender) { rightSortAction(sender); });
    if (cleanBtn) connect(cleanBtn, &QAbstractButton::clicked, this, [this] { cleanAction(); });
}

FeaturesTabViewController* ShredderDoingViewController::tabViewController() {
    // The optional caches the lookup, a null result included, so the parent is read only on the
    // first call; the QPointer turns null if the tab container is destroyed.
    if (!tabViewController_) tabViewController_ = qobject_cast<FeaturesTabViewController*>(parentViewController());
    return *tabViewController_;
}

ShredderDoneViewController* ShredderDoingViewController::doneViewController() {
    if (!doneViewController_) {
        auto* tabs = qobject_cast<FeaturesTabViewController*>(parentViewController());
        const auto& children = tabs ? tabs->childViewControllers() : std::vector<kit::ViewController*>{};
        // The done screen is the tab container's third child; when there are fewer children or
        // another type there, null is cached.
        doneViewController_ = children.size() > 2 ? qobject_cast<ShredderDoneViewController*>(children[2]) : nullptr;
    }
    return *doneViewController_;
}

void ShredderDoingViewController::viewDidLoad() {
    FeatureDoingViewController::viewDidLoad();
    initData();
}

void ShredderDoingViewController::viewWillAppear() {
    FeatureDoingViewController::viewWillAppear();
    setView();
}

void ShredderDoingViewController::initData() {
    // Select all and sort stay disabled until filterDataHandler(true) enables them.
    filterDataHandler(false);
    setSort(true);
}

void ShredderDoingViewController::filterDataHandler(bool state) {
    if (rightSelectAll) rightSelectAll->setEnabled(state);
    if (rightPopupBtn) rightPopupBtn->setEnabled(state);
}

void ShredderDoingViewController::setSort(bool flag) {
    if (rightPopupBtn) SuperViewController::setSort(rightPopupBtn, rightSortDict, flag);
}

void ShredderDoingViewController::setView() {
    UIInfo& ui = UIInfo::defaults();
    UIUtil& util = UIUtil::instance();
    if (titleLabel) {
        titleLabel->setAttributedStringValue(
            util.getAttibuteString(LocalizationInfo::valueOf(QStringLiteral("Shredder")), ui.nsMyUI(QStringLiteral("TitleBarFont"))));
        titleLabel->setAlignment(kit::TextAlignment::Center);
    }
    util.setBackground(view(), QStringLiteral("ToolKitPanelBackgroundColor"));
    if (backBtn) {
        backBtn->setAttributedTitle(util.getAttributedString(LocalizationInfo::valueOf(QStringLiteral("Back")),
                                                             QStringLiteral("Font#12"), QStringLiteral("MainTextColor"),
                                                             kit::TextAlignment::Right));
    }
    if (addFilesBtn) {
        const kit::LayerPtr layer = addFilesBtn->layer();
        layer->setCornerRadius(6);
        layer->setMasksToBounds(true);
        layer->setBackgroundColor(ui.nsColor(QStringLiteral("TextFontHover")));
        addFilesBtn->setAttributedTitle(util.getAttributedString(LocalizationInfo::valueOf(QStringLiteral("Add Files")),
                                                                 QStringLiteral("Font#12"), QStringLiteral("WhiteColor"),
                                                                 kit::TextAlignment::Center));
    }
    if (rightSelectAll) {
        rightSelectAll->setAttributedTitle(util.getAttributedString(LocalizationInfo::valueOf(QStringLiteral("Select All")),
                                                                    QStringLiteral("Font#12"), QStringLiteral("MainTextColor"),
                                                                    kit::TextAlignment::Right));
        rightSelectAll->changeImage(false, false);
    }
    if (tableView) {
        tableView->setAutoFillBackground(false);
        tableView->viewport()->setAutoFillBackground(false);
        // The custom scroll bar is installed only when it is not already in place, so repeated
        // setView calls keep the same one.
        if (!qobject_cast<QVScrollerView*>(tableView->verticalScrollBar())) {
            tableView->setVerticalScrollBar(new QVScrollerView());
        }
    }
    if (cleanBtn) {
        cleanBtn->setTitle(LocalizationInfo::valueOf(QStringLiteral("Clean")));
        cleanBtn->awakeFromNib();
    }
}

void ShredderDoingViewController::updateView() {
    setSort(false);
    setView();
    reloadData();
}

void ShredderDoingViewController::reloadData() {
    // Made once with no rows and bound as both the table's data source and delegate; the rows come
    // from reviewReload.
    if (!shrederInfoDD) {
        shrederInfoDD = std::make_unique<ShrederInfoDD>(
            std::vector<ShredModelPtr>{}, [this](int row) { selectAction(row); }, this);
        shrederInfoDD->openAction = [this](QObject* sender) { openAction(sender); };
        shrederInfoDD->checkAction = [this](QObject* sender) { checkAction(sender); };
        if (tableView) {
            tableView->setDataSource(shrederInfoDD.get());
            tableView->setDelegate(shrederInfoDD.get());
        }
    }
    reviewReload();
}

void ShredderDoingViewController::scanSettingFiles(const std::vector<platform::foundation::URL>& urls) {
    ShredScanService::shared().setPreShredFiles(urls);
    reloadData();
}

void ShredderDoingViewController::reviewReload() {
    // Does nothing until reloadData has made the data source; each call refills it from the
    // service's list, then reloads the table and resets the select-all title.
    if (!shrederInfoDD) return;
    shrederInfoDD->reloadData(ShredScanService::shared().shredData);
    if (tableView) tableView->reloadData();
    updateSelectAll();
}

void ShredderDoingViewController::selectAction(int row) {
    if (!shrederInfoDD || !tableView) return;
    // Restyles one row; an index with no item, or a row whose cell the table does not return, is
    // skipped, so a stale currentIndex such as one past the end changes nothing.
    const auto restyle = [&](int index, bool selected) {
        const auto item = Util::getValue(shrederInfoDD->data, index);
        if (!item) return;
        auto* cell = qobject_cast<ShrederTableCellView*>(tableView->view(0, index, false));
        if (!cell) return;
        cell->setStatus(selected);
        if (cell->checkButton) cell->checkButton->setState((*item)->state, selected);
    };
    // Old row first, then the new one, so clicking the current row again (say 3 then 3) leaves it
    // selected.
    restyle(shrederInfoDD->currentIndex, false);
    restyle(row, true);
    shrederInfoDD->currentIndex = row;
}

void ShredderDoingViewController::updateSelectAll() {
    if (!rightSelectAll) return;
    // Counts only items whose shredState is not 0, and of those the checked ones. Example: 4 such
    // items with 4 checked gives false; with 3 checked gives true; with no such items it gives
    // false.
    int open = 0;
    int checked = 0;
    if (shrederInfoDD) {
        for (const auto& item : shrederInfoDD->data) {
            if (item->shredState == 0) continue;
            ++open;
            if (item->state == 1) ++checked;
        }
    }
    rightSelectAll->setSelectAllButtonState(open != checked);
}

void ShredderDoingViewController::checkAction(QObject* sender) {
    auto* box = qobject_cast<CheckButton*>(sender);
    if (!box || !shrederInfoDD) return;
    // With no table the row is -1. A state of 1 becomes 0 and any other value becomes 1, and the
    // box is drawn selected when its row is the current one.
    const int row = tableView ? tableView->rowForView(box) : -1;
    if (const auto item = Util::getValue(shrederInfoDD->data, row)) {
        const int newState = (*item)->state == 1 ? 0 : 1;
        (*item)->state = newState;
        box->setState(newState, row == shrederInfoDD->currentIndex);
    }
    updateSelectAll();
}

void ShredderDoingViewController::openAction(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button || !shrederInfoDD || !tableView) return;
    const auto item = Util::getValue(shrederInfoDD->data, tableView->rowForView(button));
    if (!item) return;
    // The URL path becomes a QString through the local file-name encoding. QFile::exists follows
    // links, so a dangling symbolic link fails it, and the isSymLink check still lets such a link
    // be revealed.
    const QString path = QFile::decodeName(QByteArray::fromStdString((*item)->url.path()));
    if (!QFile::exists(path) && !QFileInfo(path).isSymLink()) {
        UIUtil::instance().normalDialog(QStringLiteral("Error"), QStringLiteral("Fail to open"));
        return;
    }
    kit::Workspace::shared().activateFileViewerSelecting({path});
}

void ShredderDoingViewController::backAction() {
    // confirmLeavingResults can cancel the leave; only after it agrees is the interrupt event sent
    // and the slide back to Home started.
    if (!confirmLeavingResults()) return;
    sendEvent("Shredder:Interrupt");
    if (FeaturesTabViewController* tabs = tabViewController()) tabs->transitionView(1, 0, [](int) {});
}

void ShredderDoingViewController::addFilesAction() {
    QWidget* window = view()->window();
    // When the view is its own top-level window, there is no host window for the chooser, and
    // nothing happens.
    if (window == view()) return;
    QPointer<ShredderDoingViewController> self(this);
    // The chooser's callback is posted to the main queue and checked against the QPointer, because
    // the screen may be gone by then; the files are then added to the service's list and the rows
    // refilled.
    ShredderHomeViewController::chooseFiles(window, [self](std::vector<platform::foundation::URL> urls) {
        platform::dispatch::mainQueue()->async([self, urls = std::move(urls)] {
            if (!self) return;
            sendEvent("Shredder:AddFiles", "ResultView");
            ShredScanService::shared().addPreShredFiles(urls);
            self->reviewReload();
        });
    });
}

void ShredderDoingViewController::rightSelectAllAction(QObject* sender) {
    auto* box = qobject_cast<CheckButton*>(sender);
    if (!box) return;
    // The new state comes from the button's current title: while it reads the localized "Select
    // All", every item with a nonzero shredState is checked, otherwise all of them are unchecked.
    const int newState = box->title() == LocalizationInfo::valueOf(QStringLiteral("Select All")) ? 1 : 0;
    if (shrederInfoDD) {
        for (const auto& item : shrederInfoDD->data) {
            if (item->shredState != 0) item->state = newState;
        }
    }
    // reloadData refills from the service's list, which holds these same items, and
    // updateSelectAll then flips the title.
    reloadData();
}

void ShredderDoingViewController::rightSortAction(QObject* sender) {
    auto* popup = qobject_cast<kit::PopUpButton*>(sender);
    if (!popup) return;
    // When a key (tag up to 2) is picked, all key items go off and the direction item that is on
    // supplies the direction. When a direction is picked, every item from tag 2 up goes off and
    // the key that is on supplies the key. Example: with Descending (4) on, picking Name (0) gives
    // sortBy = rightSortDict[0] and sortDirection = rightSortDict[4]. If no item of the other
    // group is on, the sort fields keep their old values.
    const int picked = popup->selectedTag();
    for (kit::MenuItem* item : popup->itemArray()) {
        if (picked <= 2) {
            if (item->tag() <= 2) {
                item->setState(kit::MenuItem::OffState);
            } else if (item->state() == kit::MenuItem::OnState && shrederInfoDD) {
                shrederInfoDD->sortBy = rightSortDict[picked];
                shrederInfoDD->sortDirection = rightSortDict[item->tag()];
            }
        } else if (item->tag() >= 2) {
            item->setState(kit::MenuItem::OffState);
        } else if (item->state() == kit::MenuItem::OnState && shrederInfoDD) {
            shrederInfoDD->sortBy = rightSortDict[item->tag()];
            shrederInfoDD->sortDirection = rightSortDict[picked];
        }
    }
    // The picked item was switched off with its group in the loop, so it is switched on again
    // here.
    if (kit::MenuItem* selected = popup->selectedItem()) selected->setState(kit::MenuItem::OnState);
    reloadData();
}

void ShredderDoingViewController::cleanAction() {
    // isCleaning blocks a second Clean while the slide runs; every early return below clears it
    // again.
    if (!shrederInfoDD || isCleaning) return;
    isCleaning = true;
    // Any item with state 1 counts, whatever its shredState.
    const bool anyChecked = std::any_of(shrederInfoDD->data.begin(), shrederInfoDD->data.end(),
                                        [](const ShredModelPtr& item) { return item->state == 1; });
    if (!anyChecked) {
        UIUtil::instance().normalDialog(QStringLiteral("Error"), LocalizationInfo::valueOf(QStringLiteral("No file selected")));
        isCleaning = false;
        return;
    }
    LOG_INFO("Clean Start: Shredder");
    sendEvent("Shredder:Clean");
    FeaturesTabViewController* tabs = tabViewController();
    if (!tabs) {
        isCleaning = false;
        return;
    }
    QPointer<ShredderDoingViewController> self(this);
    // The shred starts on the done screen only after the slide from 1 to 2 ends; the QPointer
    // covers this screen being destroyed meanwhile, and the flag is cleared there.
    tabs->transitionView(1, 2, [self](int) {
        if (!self) return;
        if (ShredderDoneViewController* done = self->doneViewController()) done->startClean();
        self->isCleaning = false;
    });
}

/*
 * Runs the close-the-browsers sheet. The view holds a message, a one-column table of running
 * browsers (each row with its own Close button), and Skip and Close all buttons. Closing asks
 * browsers to terminate, then polls on the main queue every recheckInterval until the asked apps
 * have ended or quitLimit passes. Each wait is tagged with the showing_ counter, so waits from an
 * earlier showing stop silently. endSheet passes kContinue or kCancel once to the
 * PrivacySheetWindow holding the view, and through its completion on to the presenter.
 */
#include "Controller/FeaturesControllers/Privacy/PrivacyTipsViewController.h"

#include "Controller/FeaturesControllers/Privacy/PrivacySheetWindow.h"
#include "Service/ScanService/QVPrivacyScanService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/StartButton.h"
#include "kit/Builder.h"
#include "kit/ImageView.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"

#include <QPointer>

#include <algorithm>

namespace {

// The builder key for table cells. viewFor reaches each cell's parts by position, not by name.
const QString kCell = QStringLiteral("PrivacyTipsCell");

// The object names must match loadView's lookups. The 320 × 240 size matches the sheet window.
QWidget* makeSheetView() {
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("PrivacyTips"));
    view->resize(320, 240);
    auto* label = new kit::TextField(view);
    label->setObjectName(QStringLiteral("tipsLabel"));
    label->setGeometry(20, 16, 280, 40);
    label->setUsesSingleLineMode(false);
    label->setLineBreakMode(kit::LineBreakMode::WordWrapping);
    auto* table = new kit::TableView(view);
    table->setObjectName(QStringLiteral("tableView"));
    table->setGeometry(20, 62, 280, 118);
    table->setFrameShape(QFrame::NoFrame);
    table->addTableColumn({QStringLiteral("browser"), 280});
    auto* ignore = new StartButton(view);
    ignore->setObjectName(QStringLiteral("ignoreButton"));
    ignore->setGeometry(20, 192, 130, 32);
    auto* quitAll = new StartButton(view);
    quitAll->setObjectName(QStringLiteral("quitAllButton"));
    quitAll->setGeometry(170, 192, 130, 32);
    return view;
}

// The container's direct children must stay in this order (icon, name, close), because viewFor
// reads them as parts 0, 1 and 2.
QWidget* makeCell() {
    auto* cell = new QWidget();
    cell->resize(280, 50);
    auto* container = new QWidget(cell);
    container->setGeometry(0, 0, 280, 50);
    auto* icon = new kit::ImageView(container);
    icon->setGeometry(4, 9, 32, 32);
    icon->setImageScaling(kit::ImageScaling::ProportionallyUpOrDown);
    auto* name = new kit::TextField(container);
    name->setGeometry(44, 15, 150, 20);
    auto* close = new StartButton(container);
    close->setGeometry(200, 12, 76, 26);
    return cell;
}

// A null button is ignored. The localized title is also used as the accessible name. The text is
// Font#12 in MainTextHoverColor normally and white on hover, with a corner radius of 4.
void styleButton(StartButton* button, const QString& key) {
    if (!button) {
        return;
    }
    const QString title = LocalizationInfo::valueOf(key);
    button->setTitle(title);
    button->setAccessibleName(title);
    button->normalStyle = UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextHoverColor"));
    button->hoverStyle = UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("WhiteColor"));
    button->radius = 4;
    button->awakeFromNib();
}

}  // namespace

// Three separately guarded registrations: the sheet view, the cell view and the "PrivacyTips"
// controller. The constructor calls this, so directly built controllers find their nib too.
void PrivacyTipsViewController::registerNib() {
    auto& builder = kit::Builder::shared();
    if (!builder.hasView(QStringLiteral("PrivacyTips"))) {
        builder.registerView(QStringLiteral("PrivacyTips"), makeSheetView);
    }
    if (!builder.hasView(kCell)) {
        builder.registerView(kCell, makeCell);
    }
    if (!builder.hasController(QStringLiteral("PrivacyTips"))) {
        builder.registerController(QStringLiteral("PrivacyTips"), [] { return new PrivacyTipsViewController(); });
    }
}

PrivacyTipsViewController::PrivacyTipsViewController(QObject* parent) : kit::ViewController(parent) {
    registerNib();
    setNibName(QStringLiteral("PrivacyTips"));
}

// scrollView is the same object as tableView.
void PrivacyTipsViewController::loadView() {
    kit::ViewController::loadView();
    tableView = kit::findOutlet<kit::TableView>(view(), QStringLiteral("tableView"));
    scrollView = tableView;
    tipsLabel = kit::findOutlet<kit::TextField>(view(), QStringLiteral("tipsLabel"));
    ignoreButton = kit::findOutlet<StartButton>(view(), QStringLiteral("ignoreButton"));
    quitAllButton = kit::findOutlet<StartButton>(view(), QStringLiteral("quitAllButton"));
    if (ignoreButton) {
        connect(ignoreButton, &QAbstractButton::clicked, this, [this] { ignoreAction(); });
    }
    if (quitAllButton) {
        connect(quitAllButton, &QAbstractButton::clicked, this, [this] { quitAllAction(); });
    }
}

void PrivacyTipsViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    // A new showing: earlier waits belong to an ended sheet.
    ++showing_;
    // A new showing re-enables the buttons, which endSheet disabled for the previous sheet.
    ended_ = false;
    setView();
    reloadData();
}

// Re-applied on each appearance: the message, the backgrounds of the view and the table viewport,
// and the Skip and Close all buttons.
void PrivacyTipsViewController::setView() {
    if (tipsLabel) {
        const QString text = LocalizationInfo::valueOf(
            QStringLiteral("In order to clear more related data, please close the program."));
        tipsLabel->setStringValue(text);
        tipsLabel->setAttributedStringValue(UIUtil::instance().getAttributedString(
            text, UIInfo::defaults().nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
            kit::TextAlignment::Left));
        tipsLabel->setAccessibleName(text);
    }
    UIUtil::instance().setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    if (tableView) {
        UIUtil::instance().setBackground(tableView->viewport(), QStringLiteral("MainWindowBackgroundColor"));
    }
    styleButton(ignoreButton, QStringLiteral("Skip"));
    styleButton(quitAllButton, QStringLiteral("Close all"));
}

// This controller becomes the table's data source and delegate only when either is missing, so
// reloading repeatedly does not reassign them.
void PrivacyTipsViewController::reloadData() {
    if (!tableView) {
        return;
    }
    if (!tableView->dataSource() || !tableView->delegate()) {
        tableView->setDataSource(this);
        tableView->setDelegate(this);
    }
    tableView->reloadData();
}

// One row per browser currently in `browsers`.
int PrivacyTipsViewController::numberOfRows(kit::TableView& /*tableView*/) {
    return static_cast<int>(browsers.size());
}

// Every row is 50 px, the cell's height in makeCell; rows cannot be selected.
int PrivacyTipsViewController::heightOfRow(kit::TableView& /*tableView*/, int /*row*/) {
    return 50;
}

bool PrivacyTipsViewController::shouldSelectRow(kit::TableView& /*tableView*/, int /*row*/) {
    return false;
}

// A row outside `browsers` yields null. The cell comes from the table under kCell and may be a
// reused one. Each part is filled only if it exists and has the expected type, and an empty
// localized name shows "Browser".
QWidget* PrivacyTipsViewController::viewFor(kit::TableView& table, const kit::TableColumn* /*column*/, int row) {
    if (row < 0 || row >= static_cast<int>(browsers.size())) {
        return nullptr;
    }
    QWidget* cell = table.makeView(kCell, this);
    if (!cell) {
        return nullptr;
    }
    const auto& browser = browsers[static_cast<std::size_t>(row)];
    const auto children = cell->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (children.isEmpty()) {
        return cell;
    }
    QWidget* container = children.first();
    const auto parts = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (parts.size() > 0) {
        if (auto* icon = qobject_cast<kit::ImageView*>(parts[0])) {
            icon->setImage(kit::Image::fromPixmap(browser->icon.pixmap(64, 64)));
        }
    }
    if (parts.size() > 1) {
        if (auto* name = qobject_cast<kit::TextField*>(parts[1])) {
            const QString text = browser->localizedName.isEmpty() ? QStringLiteral("Browser") : browser->localizedName;
            name->setAttributedStringValue(UIUtil::instance().getAttributedString(
                text, QStringLiteral("Font#12"), QStringLiteral("MainTextColor"), kit::TextAlignment::Left));
            name->setAccessibleName(text);
        }
    }
    if (parts.size() > 2) {
        if (auto* close = qobject_cast<StartButton*>(parts[2])) {
            styleButton(close, QStringLiteral("Close"));
            // A reused cell keeps one connection, to this controller.
            QObject::disconnect(close, &QAbstractButton::clicked, this, nullptr);
            connect(close, &QAbstractButton::clicked, this, [this, close] { quitOneAction(close); });
        }
    }
    return cell;
}

// Returns the running applications whose bundle identifier is in the driver's browser list, in
// workspace order, skipping null entries. quitOneAction uses it to rebuild the whole list after a
// wait.
std::vector<kit::RunningApplicationPtr> PrivacyTipsViewController::redetectBrowsers() {
    std::vector<kit::RunningApplicationPtr> found;
    const auto running = kit::Workspace::shared().runningApplications();
    for (const auto& application : running) {
        if (!application) {
            continue;
        }
        const auto& ids = QVPrivacyScanService::browserIdentifiers();
        if (std::find(ids.begin(), ids.end(), application->bundleIdentifier) != ids.end()) {
            found.push_back(application);
        }
    }
    return found;
}

// Ignored once the sheet has ended. The clicked button is mapped back to its row through the
// table. After the wait, a browser that is still running is only logged; the list is then
// re-detected rather than trimmed by one row, and the sheet ends with kContinue only when no
// browser remains.
void PrivacyTipsViewController::quitOneAction(QObject* sender) {
    auto* button = qobject_cast<StartButton*>(sender);
    if (!button || !tableView || ended_) {
        return;
    }
    const int row = tableView->rowForView(button);
    if (row < 0 || row >= static_cast<int>(browsers.size())) {
        return;
    }
    const kit::RunningApplicationPtr browser = browsers[static_cast<std::size_t>(row)];
    browser->terminate();
    QPointer<PrivacyTipsViewController> self(this);
    waitForQuit({browser}, [self, browser] {
        if (!self) {
            return;
        }
        if (!browser->isTerminated()) {
            LOG_ERROR("Fail to quit {}", browser->localizedName.toStdString());
        }
        self->browsers = redetectBrowsers();
        self->reloadData();
        if (self->browsers.empty()) {
            self->endSheet(kContinue);
        }
    });
}

// Asks every listed browser to terminate and waits for all of them. When the wait ends, whether by
// success or timeout, the list is cleared and the sheet ends with kContinue.
void PrivacyTipsViewController::quitAllAction() {
    if (ended_) {
        return;
    }
    for (const auto& browser : browsers) {
        browser->terminate();
    }
    QPointer<PrivacyTipsViewController> self(this);
    waitForQuit(browsers, [self] {
        if (!self) {
            return;
        }
        self->browsers.clear();
        self->endSheet(kContinue);
    });
}

// Skip ends the sheet with kCancel, and the presenter still starts the scan.
void PrivacyTipsViewController::ignoreAction() {
    endSheet(kCancel);
}

// ended_ is set first, so later clicks and pending waits do nothing. When the view is not inside a
// PrivacySheetWindow, only the flag changes.
void PrivacyTipsViewController::endSheet(int code) {
    if (ended_) {
        return;
    }
    ended_ = true;
    if (auto* window = qobject_cast<PrivacySheetWindow*>(view()->window())) {
        window->endSheet(code);
    }
}

// The deadline is fixed once, as now plus quitLimit, and the wait is tied to the current showing.
void PrivacyTipsViewController::waitForQuit(std::vector<kit::RunningApplicationPtr> asked, std::function<void()> then) {
    waitStep(std::move(asked), std::chrono::steady_clock::now() + quitLimit, showing_, std::move(then));
}

// Each step runs one recheckInterval later on the main queue and stops if the controller is gone
// or a newer showing has begun. For example, with a 1 s interval and a 3 s limit, checks fall near
// 1, 2 and 3 s, and `then` runs at the first check where every asked app has ended, or at the
// first one at or past 3 s.
void PrivacyTipsViewController::waitStep(std::vector<kit::RunningApplicationPtr> asked,
                                         std::chrono::steady_clock::time_point deadline, std::uint64_t showing,
                                         std::function<void()> then) {
    QPointer<PrivacyTipsViewController> self(this);
    platform::dispatch::after(recheckInterval, platform::dispatch::mainQueue(),
                              [self, asked = std::move(asked), deadline, showing, then = std::move(then)]() mutable {
                                  if (!self || !self->isCurrent(showing)) {
                                      return;
                                  }
                                  const bool allEnded = std::all_of(asked.begin(), asked.end(), [](const auto& app) {
                                      return app->isTerminated();
                                  });
                                  // `then` runs on timeout as well as on success; callers check
                                  // isTerminated themselves when the difference matters.
                                  if (allEnded || std::chrono::steady_clock::now() >= deadline) {
                                      then();
                                      return;
                                  }
                                  self->waitStep(std::move(asked), deadline, showing, std::move(then));
                              });
}

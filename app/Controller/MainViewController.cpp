/*
 * Builds the main window's content: a title bar with the product name, the current feature's title
 * and a menu button; a sidebar table listing the featureItems features; and a container holding
 * the feature switcher. Sidebar clicks arrive through cellDidClicked and routing queries through
 * router. Both go through switchFeature, which moves the highlight at once and asks the switcher
 * to slide; a completion then sets the title and the sidebar's selected row. setView rebuilds the
 * features and colours from settings and theme, and viewWillAppear picks up the switcher, before
 * which switching does nothing.
 */
#include "Controller/MainViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanViewController.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/SettingInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/FeatureCellView.h"
#include "View/ImageHoverButton.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QVBoxLayout>

namespace {

// Title bar height and sidebar width. The sidebar width also sets the width of its single column
// and the title row's spacing.
constexpr int kTopHeight = 40;
constexpr int kSideWidth = 180;
constexpr int kMenuButtonSize = 24;

}  // namespace

MainViewController::MainViewController(QObject* parent) : SuperViewController(parent) {}

MainViewController::~MainViewController() {
    // The table keeps plain pointers to its data source and delegate.
    if (leftSideTableView) {
        leftSideTableView->setDataSource(nullptr);
        leftSideTableView->setDelegate(nullptr);
    }
}

void MainViewController::loadView() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("MainView"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    topView = kit::View::make();
    topView->setObjectName(QStringLiteral("topView"));
    topView->setFixedHeight(kTopHeight);
    appNameLabel = new kit::TextField(topView);
    appNameLabel->setObjectName(QStringLiteral("appNameLabel"));
    featureTitle = new kit::TextField(topView);
    featureTitle->setObjectName(QStringLiteral("featureTitle"));
    auto* titleRow = new QHBoxLayout(topView);
    titleRow->setContentsMargins(80, 0, 16, 0);
    titleRow->addWidget(appNameLabel, 0);
    titleRow->addWidget(featureTitle, 1);
    // The menu button takes part of the right margin, so the feature title stays centred.
    titleRow->addSpacing(kSideWidth - 80 - kMenuButtonSize);
    mainMenuButton = new ImageHoverButton(topView);
    mainMenuButton->setObjectName(QStringLiteral("mainMenuButton"));
    mainMenuButton->setFixedSize(kMenuButtonSize, kMenuButtonSize);
    mainMenuButton->setToolTip(QStringLiteral("Menu"));
    // Connected with this controller as context, so clicks stop reaching it once the controller is
    // destroyed.
    QObject::connect(mainMenuButton, &QAbstractButton::clicked, this, [this] { mainMenuAction(); });
    titleRow->addWidget(mainMenuButton, 0, Qt::AlignVCenter);
    // Parented to the root view, so the menu lives and dies with it.
    mainMenu = new QMenu(root);
    mainMenu->setObjectName(QStringLiteral("mainMenu"));
    column->addWidget(topView);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    leftSideView = kit::View::make();
    leftSideView->setObjectName(QStringLiteral("leftSideView"));
    leftSideView->setFixedWidth(kSideWidth);
    auto* side = new QVBoxLayout(leftSideView);
    side->setContentsMargins(0, 0, 0, 0);
    leftSideTableView = new kit::TableView(leftSideView);
    leftSideTableView->setObjectName(QStringLiteral("leftSideTableView"));
    leftSideTableView->addTableColumn({QStringLiteral("feature"), kSideWidth});
    // leftSideTableReload gives FeaturesObject this same cell name, so its makeView calls produce
    // FeatureCellView rows.
    leftSideTableView->registerCellFactory(QString::fromLatin1(leftSideCellName),
                                           [] { return new FeatureCellView(); });
    leftSideTableView->setFrameShape(QFrame::NoFrame);
    // The sidebar scrolls by wheel and drag without a visible scroller, as an overlay scroller would.
    leftSideTableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leftSideTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll view and the table are the same widget here.
    leftSideScrollView = leftSideTableView;
    side->addWidget(leftSideTableView);
    body->addWidget(leftSideView);

    containerView = kit::View::make();
    containerView->setObjectName(QStringLiteral("containerView"));
    auto* container = new QVBoxLayout(containerView);
    container->setContentsMargins(0, 0, 0, 0);
    body->addWidget(containerView, 1);
    column->addLayout(body, 1);

    // Only the first switcher among the children is embedded, and only if it was added before the
    // view loaded; makeMainViewController adds it before returning.
    for (kit::ViewController* child : childViewControllers()) {
        if (qobject_cast<MainTabViewController*>(child)) {
            container->addWidget(child->view());
            break;
        }
    }
    setView(root);
}

void MainViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    // Publishes this controller as the application's main content controller once its view exists.
    AppDelegate::controller = this;
}

void MainViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    setView();
    // The rows reload after setView, which refills featuresData from settings.
    leftSideTableReload();
    const auto& children = childViewControllers();
    // Null when the first child is not a switcher, in which case cellDidClicked and router return
    // early.
    tabController = children.empty() ? nullptr : qobject_cast<MainTabViewController*>(children.front());
}

void MainViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    // The main window closing quits the application: the windows closed below go with it.
    AppDelegate::mainWindowWillClose();
    // Every other visible top-level window is closed; this view's own window is skipped.
    QWidget* own = view()->window();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != own && window->isWindow() && window->isVisible()) {
            window->close();
        }
    }
}

// A row outside featuresData gives an empty name instead of an out-of-range access.
void MainViewController::setFeatureTitle(int row) {
    const QString name = row >= 0 && row < static_cast<int>(featuresData.size())
                             ? featuresData[static_cast<size_t>(row)]->name
                             : QString();
    featureTitle->setAttributedStringValue(UIUtil::instance().getAttributedString(
        LocalizationInfo::valueOf(name), QStringLiteral("Font#14"), QStringLiteral("TitleBarFontColor"),
        kit::TextAlignment::Center));
}

void MainViewController::rebuildMainMenu() {
    mainMenu->clear();
    // Items without an action become separators.
    for (const AppDelegate::MenuItem& item : AppDelegate::mainMenuItems()) {
        if (!item.action) {
            mainMenu->addSeparator();
            continue;
        }
        QAction* action = mainMenu->addAction(item.title);
        // The action is the connection's context, so the copied callback is released together with
        // the action.
        QObject::connect(action, &QAction::triggered, action, [run = item.action] { run(); });
        if (!item.shortcut.isEmpty()) {
            // The shortcut is parsed from portable text. Adding the action to the view as well
            // makes the shortcut work anywhere in the window while the menu is closed.
            action->setShortcut(QKeySequence(item.shortcut, QKeySequence::PortableText));
            action->setShortcutContext(Qt::WindowShortcut);
            view()->addAction(action);
        }
    }
}

void MainViewController::mainMenuAction() {
    // Opens at the button's bottom-left corner, which is just below the button.
    mainMenu->popup(mainMenuButton->mapToGlobal(QPoint(0, mainMenuButton->height())));
}

void MainViewController::setView() {
    UIUtil::instance().setBackground(topView, QStringLiteral("TitleBarBackgroundColor"));
    mainMenuButton->initial(QStringLiteral("MainMenu"), QStringLiteral("MainMenuHover"));
    // Rebuilt on every setView, so the menu reflects the current mainMenuItems.
    rebuildMainMenu();
    appNameLabel->setAttributedStringValue(UIUtil::instance().getAttributedString(
        LocalizationInfo::valueOf(QStringLiteral("ProductName")), QStringLiteral("Font#14"),
        QStringLiteral("TitleBarFontColor"), kit::TextAlignment::Natural));
    // Refilled from settings on every call; the sidebar sees the new list only through
    // leftSideTableReload.
    featuresData.clear();
    for (const std::string& entry : SettingInfo::getArray("featureItems")) {
        featuresData.push_back(std::make_shared<FeatureModel>(QString::fromStdString(entry)));
    }
    // A refresh titles the window with the feature on show, not always the first one.
    setFeatureTitle(selectedFeatureIndex);
    // Base and Window are set on both the table and its viewport, so the table's empty area shares
    // the sidebar colour.
    QPalette palette = leftSideTableView->palette();
    palette.setColor(QPalette::Base, UIInfo::defaults().nsColor(QStringLiteral("LeftSideBackgroundColor")));
    palette.setColor(QPalette::Window, UIInfo::defaults().nsColor(QStringLiteral("LeftSideBackgroundColor")));
    leftSideTableView->setPalette(palette);
    leftSideTableView->viewport()->setPalette(palette);
    UIUtil::instance().setBackground(leftSideView, QStringLiteral("LeftSideBackgroundColor"));
    UIUtil::instance().setBackground(containerView, QStringLiteral("MainWindowBackgroundColor"));
}

void MainViewController::updateView() {
    setView();
    leftSideTableReload();
}

void MainViewController::leftSideTableReload() {
    // Created once, with this controller as the cells' click delegate. The table keeps raw
    // pointers to it, which the destructor clears.
    if (!featuresObject) {
        featuresObject = std::make_unique<FeaturesObject>(std::vector<std::shared_ptr<FeatureModel>>{},
                                                          QString::fromLatin1(leftSideCellName), this);
        leftSideTableView->setDataSource(featuresObject.get());
        leftSideTableView->setDelegate(featuresObject.get());
    }
    // The list is copied, but both lists hold the same model objects; reloadData also forgets the
    // row views handed out so far.
    featuresObject->reloadData(featuresData);
    leftSideTableView->reloadData();
}

void MainViewController::switchFeature(int index, std::function<void(int)> completion) {
    // Callers must check tabController before calling this, because it is used below without a
    // check. The highlight moves at once from the old selected row to the new one, but only for
    // rows whose views are currently on show.
    if (selectedFeatureIndex >= 0 && featuresObject) {
        if (FeatureCellView* old = featuresObject->cellShowing(selectedFeatureIndex)) {
            old->setIsSelected(false);
        }
    }
    if (index >= 0) {
        if (featuresObject) {
            if (FeatureCellView* cell = featuresObject->cellShowing(index)) {
                cell->setIsSelected(true);
            }
        }
        // A negative index leaves the selection as it was but is still passed to the switcher,
        // which ignores out-of-range targets without running the completion.
        selectedFeatureIndex = index;
    }
    // Slides from the switcher's own current page, which can differ from selectedFeatureIndex
    // while earlier slides are still waiting.
    tabController->transitionView(tabController->selectedTabViewItemIndex(), index, std::move(completion));
}

void MainViewController::cellDidClicked(int index) {
    // Clicking the row that is already selected does nothing.
    if (!tabController || index == selectedFeatureIndex) {
        return;
    }
    QPointer<MainViewController> self(this);
    switchFeature(index, [self](int to) {
        if (!self) {
            return;
        }
        const QString name = to >= 0 && to < static_cast<int>(self->featuresData.size())
                                 ? self->featuresData[static_cast<size_t>(to)]->name
                                 : QString();
        if (AppDelegate::sessionService) {
            AppDelegate::sessionService->addEvent(
                app::SessionEvent(QString(name).remove(QLatin1Char(' ')).toStdString() + ":Open"));
        }
        self->setFeatureTitle(to);
        if (self->featuresObject) {
            self->featuresObject->selectedIndex = to;
        }
    });
}

void MainViewController::router(const QString& query) {
    if (!tabController) {
        return;
    }
    int target = -1;
    // The targets are fixed switcher positions, so they hold only while featureItems keeps its
    // order. An unrecognised query changes nothing.
    if (query == QLatin1String("vantorscan")) {
        target = 0;
    } else if (query.contains(QLatin1String("uninstaller="))) {
        target = 3;
    } else {
        return;
    }
    // Only recognised queries reach the log.
    KELVRA_LOG_AT(spdlog::level::info, "router(query:)", "query: {}, {}", query.toStdString(), target);
    // When the target is already on show, there is no slide and the action runs at once.
    if (target == selectedFeatureIndex) {
        routedAction(target);
        return;
    }
    QPointer<MainViewController> self(this);
    // The action waits for the slide to finish, so the target page is on show first.
    switchFeature(target, [self](int to) {
        if (!self) {
            return;
        }
        self->setFeatureTitle(to);
        if (self->featuresObject) {
            self->featuresObject->selectedIndex = to;
        }
        self->routedAction(to);
    });
}

void MainViewController::routedAction(int target) {
    const auto& features = tabController->childViewControllers();
    // Nothing happens for an index outside the switcher.
    if (target < 0 || target >= static_cast<int>(features.size())) {
        return;
    }
    // A feature's page is its screens' container, or holds that container as its first child.
    kit::ViewController* container = features[static_cast<size_t>(target)];
    auto* screens = qobject_cast<FeaturesTabViewController*>(container);
    if (!screens && !container->childViewControllers().empty()) {
        screens = qobject_cast<FeaturesTabViewController*>(container->childViewControllers().front());
    }
    // A page that is neither kind of container, or has no screens, ends the routing here.
    if (!screens || screens->childViewControllers().empty()) {
        return;
    }
    kit::ViewController* home = screens->childViewControllers().front();
    // Only position 0 has an action, and only when its Home screen is a SystemScanViewController.
    if (target == 0) {
        if (auto* systemScan = qobject_cast<SystemScanViewController*>(home)) {
            // The Home screen guards its own start while a scan already runs.
            systemScan->startScan(false);
        }
    }
    // The uninstaller's Home screen needs nothing more: showing it is the whole action.
}

/*
 * Registers the builder entries of the preferences window, then creates and shows its single
 * controller. showWindow is the entry point. On first use it registers the entries and
 * instantiates the content from the builder. It wraps that content in a new
 * PreferenceWindowController, whose loadWindow takes its window from the same builder name and
 * whose windowDidLoad stores it in mainController. Later calls reuse that controller, and every
 * call shows, raises and centres the window.
 */
#include "Controller/PreferenceControllers/PreferenceWindowController.h"

#include "Controller/PreferenceControllers/DuplicatePreferenceViewController.h"
#include "Controller/PreferenceControllers/GeneralPreferenceViewController.h"
#include "Controller/PreferenceControllers/PreferenceTabViewController.h"
#include "Controller/PreferenceControllers/PreferenceViewController.h"
#include "Controller/PreferenceControllers/SimilarPreferenceViewController.h"
#include "Controller/PreferenceControllers/UninstallerPreferenceViewController.h"
#include "kit/Builder.h"
#include "kit/Image.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// One name keys both the view entry and the controller entry in the builder.
const QString identifier = QStringLiteral("PreferenceWindow");

// The four panes are added in tab order 0 to 3, matching the keys of
// PreferenceViewController::tabItemsLabel. The tab controller becomes the content's first child,
// which is where the content's loadView and viewDidLoad look for it.
PreferenceViewController* makePreferenceContent() {
    auto* content = new PreferenceViewController();
    auto* tabs = new PreferenceTabViewController();
    // Labels are the localization keys until the container names the tabs.
    tabs->addTabViewItem(new GeneralPreferenceViewController(), QStringLiteral("General Setting"),
                         kit::Image::named(QStringLiteral("PreferenceGeneral")));
    tabs->addTabViewItem(new DuplicatePreferenceViewController(), QStringLiteral("Duplicate Files"),
                         kit::Image::named(QStringLiteral("PreferenceDuplicate")));
    tabs->addTabViewItem(new SimilarPreferenceViewController(), QStringLiteral("Similar Images"),
                         kit::Image::named(QStringLiteral("PreferenceSimilar")));
    tabs->addTabViewItem(new UninstallerPreferenceViewController(), QStringLiteral("Uninstaller"),
                         kit::Image::named(QStringLiteral("PreferenceUninstaller")));
    content->addChildViewController(tabs);
    return content;
}

}  // namespace

void registerPreferenceStoryboard() {
    kit::Builder& builder = kit::Builder::shared();
    // The has-checks keep the first registration when this runs again, so repeated calls change
    // nothing.
    if (!builder.hasView(identifier)) {
        builder.registerView(identifier, [] {
            // Each instantiation builds a new parentless window; the title set here is replaced
            // with the localized one when the Uninstaller pane's setView runs.
            auto* window = new QWidget(nullptr, Qt::Window);
            window->setObjectName(identifier);
            window->setWindowTitle(QStringLiteral("Preferences"));
            return window;
        });
    }
    if (!builder.hasController(identifier)) {
        builder.registerController(identifier, [] { return makePreferenceContent(); });
    }
}

void PreferenceWindowController::loadWindow() {
    registerPreferenceStoryboard();
    setWindow(kit::Builder::shared().instantiateView(identifier));
}

void PreferenceWindowController::windowDidLoad() {
    kit::WindowController::windowDidLoad();
    mainController = this;
}

void PreferenceWindowController::showWindow() {
    // Only the first call builds anything; afterwards mainController is set and never cleared, so
    // control goes straight to showing the window.
    if (!mainController) {
        registerPreferenceStoryboard();
        kit::ViewController* content = kit::Builder::shared().instantiateController(identifier);
        auto* container = qobject_cast<PreferenceViewController*>(content);
        // Content of another type is deleted here rather than kept, and no window is shown.
        if (!container) {
            delete content;
            return;
        }
        auto* controller = new PreferenceWindowController();
        controller->setContentViewController(container);
        if (container->tabViewController) {
            // The window is sized to strip plus selected pane before its first show.
            controller->window()->resize(container->tabViewController->preferredClientSize());
        }
    }
    QWidget* window = mainController->window();
    window->show();
    window->raise();
    window->activateWindow();
    // Falls back to the primary screen when the window has none; with neither, centring is
    // skipped. Example: available area 1920×1040 at the origin and a 600×300 frame put the
    // top-left at (660, 370).
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

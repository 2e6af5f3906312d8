/*
 * Registers the builder entries the main window needs and builds the window controller from them.
 * registerMainStoryboard first has each feature register its own entries, then adds the window and
 * content entries. instantiateMainWindowController runs that registration and then instantiates
 * the content. The content's factory runs only at instantiation, so it finds every feature
 * registered by then, including the uninstaller, which is registered last.
 */
#include "Controller/MainStoryboard.h"

#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderStoryboard.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanStoryboard.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyStoryboard.h"
#include "Controller/FeaturesControllers/ToolkitViewController.h"
#include "Controller/MainTabViewController.h"
#include "Controller/MainViewController.h"
#include "Controller/MainWindowController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionViewController.h"
#include "Util/SettingInfo.h"
#include "View/Window/MainWindow.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerStoryboard.h"
#include "kit/Builder.h"

namespace {

MainViewController* makeMainViewController() {
    auto* content = new MainViewController();
    auto* switcher = new MainTabViewController();
    // One switcher child is created per entry, in the setting's order, which is also the sidebar's
    // order.
    for (const std::string& entry : SettingInfo::getArray("featureItems")) {
        const QString name = QString::fromStdString(entry);
        kit::ViewController* container = kit::Builder::shared().instantiateController(name);
        // An unknown name still gets an empty page, so switcher positions keep matching sidebar
        // rows.
        if (!container) {
            container = new kit::ViewController();
        }
        container->setTitle(name);
        switcher->addChildViewController(container);
    }
    content->addChildViewController(switcher);
    return content;
}

}  // namespace

void registerMainStoryboard() {
    kit::Builder& builder = kit::Builder::shared();
    registerSystemScanStoryboard();
    registerPrivacyStoryboard();
    registerLargeAndOldFilesStoryboard();
    registerDuplicateFinderStoryboard();
    // The toolkit page opens its tools from their own entries.
    ExtensionViewController::registerScene();
    ToolkitViewController::registerController();
    if (!builder.hasView(QStringLiteral("MainWindow"))) {
        builder.registerView(QStringLiteral("MainWindow"), [] {
            // The window opens at 980 by 640 and cannot shrink below that.
            auto* window = new MainWindow(QRect(0, 0, 980, 640));
            window->setWindowTitle(QStringLiteral("Kelvra Virezar"));
            window->setMinimumSize(980, 640);
            return window;
        });
    }
    if (!builder.hasController(QStringLiteral("MainViewController"))) {
        builder.registerController(QStringLiteral("MainViewController"),
                                   [] { return makeMainViewController(); });
    }
    registerUninstallerStoryboard();
}

MainWindowController* instantiateMainWindowController() {
    // Runs first so the MainViewController entry exists before it is instantiated.
    registerMainStoryboard();
    auto* controller = new MainWindowController();
    controller->setContentViewController(
        kit::Builder::shared().instantiateController(QStringLiteral("MainViewController")));
    return controller;
}

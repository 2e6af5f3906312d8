/*
 * Builds the Uninstaller pane with a single checkbox. A click stops the menu-bar helper, flips and
 * stores the trash-monitor flag, and records the new value. When launch at startup is set, it then
 * relaunches the helper once the old copy has exited. The relaunch polls on a global queue and
 * then launches on the main queue. A shared generation counter lets a newer click cancel an older
 * wait at either stage.
 */
#include "Controller/PreferenceControllers/UninstallerPreferenceViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/PreferenceControllers/PreferencePaneNib.h"
#include "Service/MenuService.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/PreferenceService.h"
#include "Util/UIInfo.h"
#include "kit/Builder.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

#include <QPalette>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace {

QWidget* makeUninstallerPane() {
    auto* pane = makePreferencePane(UninstallerPreferenceViewController::nibIdentifier, QSize(440, 120));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(40, 36, 40, 24);
    auto* box = new QCheckBox(pane);
    // loadView finds the checkbox by this object name; renaming it leaves stateButton null.
    box->setObjectName(QStringLiteral("stateButton"));
    layout->addWidget(box);
    layout->addStretch(1);
    return pane;
}

// Each relaunch request increments this counter. A poll or pending launch whose captured value no
// longer matches gives up, so only the latest request launches the helper.
std::atomic<unsigned> relaunchGeneration{0};

}  // namespace

void UninstallerPreferenceViewController::registerNib() {
    registerPreferencePaneNib(nibIdentifier, makeUninstallerPane);
}

UninstallerPreferenceViewController::UninstallerPreferenceViewController(QObject* parent)
    : SuperViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

void UninstallerPreferenceViewController::loadView() {
    kit::ViewController::loadView();
    stateButton = kit::findOutlet<QCheckBox>(view(), QStringLiteral("stateButton"));
    // clicked is emitted only by user interaction, not by setChecked, so initData and
    // uninstallerAction's own setChecked do not re-enter the action.
    connect(stateButton, &QCheckBox::clicked, this, [this] { uninstallerAction(stateButton); });
}

void UninstallerPreferenceViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    initData();
    setView();
}

void UninstallerPreferenceViewController::initData() {
    stateButton->setChecked(PreferenceService::getIsUninstallerTrashMonitor());
}

void UninstallerPreferenceViewController::setView() {
    // Only a view placed in another widget reaches the preferences window through window(); a
    // parentless view would retitle itself.
    if (view()->parentWidget()) {
        view()->window()->setWindowTitle(LocalizationInfo::valueOf(QStringLiteral("Preferences")));
    }
    // The palette is copied, changed and set back on every updateView, so the label colour follows
    // theme switches.
    QPalette palette = stateButton->palette();
    palette.setColor(QPalette::WindowText, UIInfo::defaults().nsColor(QStringLiteral("MainTextColor")));
    stateButton->setPalette(palette);
    stateButton->setText(LocalizationInfo::valueOf(QStringLiteral("Uninstaller Setting")));
}

void UninstallerPreferenceViewController::updateView() {
    setView();
}

void UninstallerPreferenceViewController::uninstallerAction(QObject*) {
    MenuService::default_().killHelper();
    // The new value flips the stored flag instead of reading the box, and setChecked then forces
    // the box to match the store. For example, stored true becomes false and the box is unchecked.
    const bool value = !PreferenceService::getIsUninstallerTrashMonitor();
    PreferenceService::setIsUninstallerTrashMonitor(value);
    stateButton->setChecked(value);
    if (AppDelegate::sessionService) {
        AppDelegate::sessionService->addEvent(
            app::SessionEvent("Preferences:SetRemoveRelativeFiles", value ? "On" : "Off"));
    }
    // An absent launch-at-startup value counts as off; the helper then stays stopped.
    if (platform::foundation::UserDefaults::standard()
            .boolean(MenuService::launchAtStartupKey)
            .value_or(false)) {
        relaunchHelperAfterExit();
    }
}

// The stop is only a posted signal: launching at once would meet the old copy still running.
void UninstallerPreferenceViewController::relaunchHelperAfterExit() {
    // The pre-increment makes the captured value this request's own. The interval and limit are
    // copied now, so changing them later does not alter a wait already running.
    const unsigned generation = ++relaunchGeneration;
    const auto interval = relaunchPollInterval;
    const auto limit = relaunchWaitLimit;
    platform::dispatch::globalQueue()->async([generation, interval, limit] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool ended = false;
        // The loop ends in one of three ways. A newer request makes it return and launch nothing,
        // the helper's absence sets ended, or the deadline is passed. With 100 ms and 5000 ms that
        // is about 50 checks.
        for (;;) {
            if (generation != relaunchGeneration) {
                return;
            }
            if (!MenuService::default_().determineWhetherHelperAppIsRunning()) {
                ended = true;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(interval);
        }
        // The generation is checked again on the main queue, so a click that lands between the
        // poll's end and this block still cancels the launch.
        platform::dispatch::mainQueue()->async([generation, ended, limit] {
            if (generation != relaunchGeneration) {
                return;
            }
            if (!ended) {
                // A timeout is only logged; the launch below still happens.
                LOG_ERROR("The menu-bar application still runs {} ms after its stop; launching anyway",
                          limit.count());
            }
            MenuService::default_().launchHelper();
        });
    });
}

#include "AppDelegate/AppDelegate.h"

#include "Util/LogService.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "Util/ThemePalette.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/MachineIdentifier.h"

#include <QApplication>

void AppDelegate::applicationWillFinishLaunching() {
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    // Engine completions and progress arrive on the main dispatch queue; without the pump they
    // would wait forever.
    kit::MainQueuePump::install();
    ThemePalette::follow();
}

void AppDelegate::applicationDidFinishLaunching() {
    initService();
    KELVRA_LOG_AT(spdlog::level::info, "applicationDidFinishLaunching(_:)", "{}",
                  platform::foundation::MachineIdentifier::current());
}

void AppDelegate::initService() {
    SwitchThemeUtil::initUserTheme();
    SwitchLanguageUtil::initUserLanguage();
}

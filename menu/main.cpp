#include <QApplication>

#include "AppDelegate/AppDelegate.h"
#include "MenuInfo.h"
#include "Util/LogService.h"
#include "kit/MainQueuePump.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra Virezar Menu"));
    // The program lives in the tray: closing the popover must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    kit::MainQueuePump::install();

    menu::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    kit::MainQueuePump::uninstall();
    return status;
}

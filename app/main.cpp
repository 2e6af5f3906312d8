#include <QApplication>

#include "AppDelegate/AppDelegate.h"
#include "Controller/MainWindowController.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra Virezar"));
    AppDelegate delegate;
    AppDelegate::quitOnSignals();
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationShouldTerminate(); });
    delegate.applicationWillFinishLaunching();
    MainWindowController::showWindow();
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}

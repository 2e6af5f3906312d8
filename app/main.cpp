#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "AppDelegate/AppDelegate.h"
#include "AppDelegate/URLDelivery.h"
#include "Controller/MainWindowController.h"
#include "kit/Image.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra Virezar"));
    // A start while another instance runs hands its URL (or nothing) over and ends.
    const QString url = AppDelegate::urlArgument(QCoreApplication::arguments());
    if (URLDelivery::sendToRunningInstance(url)) {
        return 0;
    }
    AppDelegate delegate;
    AppDelegate::quitOnSignals();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&delegate] {
        delegate.applicationShouldTerminate();
        delegate.applicationWillTerminate();
    });
    delegate.applicationWillFinishLaunching();
    if (!delegate.listenForURLs() && URLDelivery::sendToRunningInstance(url)) {
        return 0;  // another instance started at the same moment and took the socket first
    }
    QApplication::setWindowIcon(kit::Image::named(QStringLiteral("AppIcon")).icon());
    MainWindowController::showWindow();
    delegate.applicationDidFinishLaunching();
    if (!url.isEmpty()) {
        // The main view has loaded: this start's own URL goes the way of a delivered one.
        QTimer::singleShot(0, &application, [&delegate, url] { delegate.handleGetURLEvent(url); });
    }
    return QApplication::exec();
}

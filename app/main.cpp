#include <QApplication>

#include <memory>

#include "AppDelegate/AppDelegate.h"
#include "Controller/MainStoryboard.h"
#include "kit/Builder.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra Virezar"));
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    registerMainStoryboard();
    std::unique_ptr<QWidget> window(kit::Builder::shared().instantiateView(QStringLiteral("MainWindow")));
    window->show();
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}

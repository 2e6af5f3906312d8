#include <QApplication>

#include "AppDelegate/AppDelegate.h"
#include "View/Window/MainWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra Virezar"));
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    app::MainWindow window;
    window.show();
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}

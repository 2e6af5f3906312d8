#include <QApplication>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra Virezar Menu"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return 0;
    }
    QSystemTrayIcon tray;
    tray.setToolTip(QStringLiteral("Kelvra Virezar"));
    tray.show();
    return QApplication::exec();
}

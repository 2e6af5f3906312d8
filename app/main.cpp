#include <QApplication>

#include "View/Window/MainWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra Virezar"));
    app::MainWindow window;
    window.show();
    return QApplication::exec();
}

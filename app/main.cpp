#include <QApplication>

#include "Util/ThemePalette.h"
#include "View/Window/MainWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra Virezar"));
    ThemePalette::follow();
    app::MainWindow window;
    window.show();
    return QApplication::exec();
}

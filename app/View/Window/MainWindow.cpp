#include "View/Window/MainWindow.h"

namespace app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Kelvra Virezar"));
    setMinimumSize(980, 640);
}

}  // namespace app

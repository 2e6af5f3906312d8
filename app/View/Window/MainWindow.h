#pragma once

#include <QMainWindow>

namespace app {

// The main window of the suite; the sidebar and feature tabs are hosted here.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace app

#pragma once

#include "Controller/SuperControllers/SuperWindowController.h"

#include <QPointer>

// The main window's controller; the last one whose window loaded is recorded in `mainController`.
class MainWindowController : public SuperWindowController {
    Q_OBJECT
public:
    explicit MainWindowController(QObject* parent = nullptr) : SuperWindowController(parent) {}

    static inline QPointer<MainWindowController> mainController;

    // Brings the main window to the front (made through the builder entry "MainWindowController" when
    // none was recorded), centres it and activates it. A Wayland compositor may only mark it urgent.
    static void showWindow();

    void loadWindow() override;
    void windowDidLoad() override;
};

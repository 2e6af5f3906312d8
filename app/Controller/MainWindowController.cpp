/*
 * Loads the main window through the builder and records its controller in `mainController`;
 * showWindow() creates one on first use, centres the window on its screen and only then shows it.
 */
#include "Controller/MainWindowController.h"

#include "Controller/MainStoryboard.h"
#include "kit/Builder.h"

#include <QGuiApplication>
#include <QScreen>

void MainWindowController::loadWindow() {
    // The "MainWindow" entry has to be registered before it can be instantiated.
    registerMainStoryboard();
    setWindow(kit::Builder::shared().instantiateView(QStringLiteral("MainWindow")));
}

void MainWindowController::windowDidLoad() {
    SuperWindowController::windowDidLoad();
    mainController = this;
}

void MainWindowController::showWindow() {
    if (!mainController) {
        // Recorded by its windowDidLoad(); lives as long as the application.
        instantiateMainWindowController()->window();
    }
    // Asking for the window loads it, which runs windowDidLoad(). If that recorded no controller,
    // there is nothing to centre or show.
    if (!mainController) {
        return;
    }
    QWidget* window = mainController->window();
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    mainController->kit::WindowController::showWindow();
}

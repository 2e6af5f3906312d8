/*
 * Registers the feedback scene with the shared builder and opens its single window. On first use,
 * showWindow() registers the scene, creates a controller, fetches its window and then sets the
 * form controller as the content. The controller is kept in the static pointer, which
 * windowDidLoad() also fills. Every opening, first or later, shows, raises, recentres and
 * activates that same window.
 */
#include "Controller/OtherControllers/FeedbackWindowController.h"

#include "Controller/OtherControllers/FeedbackViewController.h"
#include "View/Window/MainWindow.h"
#include "kit/Builder.h"

#include <QGuiApplication>
#include <QScreen>

void FeedbackWindowController::registerScene() {
    kit::Builder& builder = kit::Builder::shared();
    const QString identifier = QString::fromLatin1(sceneIdentifier);
    if (!builder.hasView(identifier)) {
        builder.registerView(identifier, [] {
            // The window factory gives the window the same 480×540 as its starting rect and as its
            // fixed size, so it cannot be resized.
            auto* window = new MainWindow(QRect(0, 0, 480, 540));
            window->setWindowTitle(QStringLiteral("Feedback"));
            window->setFixedSize(480, 540);
            return window;
        });
    }
    if (!builder.hasController(identifier)) {
        builder.registerController(identifier, [] { return new FeedbackViewController(); });
    }
}

void FeedbackWindowController::loadWindow() {
    registerScene();
    setWindow(kit::Builder::shared().instantiateView(QString::fromLatin1(sceneIdentifier)));
}

void FeedbackWindowController::windowDidLoad() {
    SuperWindowController::windowDidLoad();
    // Recording the controller here as well means a window loaded by any path becomes the one
    // showWindow() reuses.
    windowController = this;
    if (auto* window = qobject_cast<MainWindow*>(this->window())) {
        window->setButton(true, false, false);
    }
}

void FeedbackWindowController::showWindow() {
    if (!windowController) {
        registerScene();
        // Lives as long as the application, like the window it keeps.
        auto* controller = new FeedbackWindowController();
        controller->window();
        controller->setContentViewController(
            kit::Builder::shared().instantiateController(QString::fromLatin1(sceneIdentifier)));
        windowController = controller;
    }
    QWidget* window = windowController->window();
    window->show();
    window->raise();
    // Centring uses the window's own screen, or the primary screen when it has none yet, and moves
    // the whole frame. Example: on an available area of 1920×1080 at the origin, a 480×540 frame
    // lands with its top-left at (720, 270).
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // Only the window manager may refuse the focus; Wayland marks the window urgent instead.
    window->activateWindow();
}

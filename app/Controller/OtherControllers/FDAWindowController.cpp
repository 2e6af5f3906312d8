/*
 * Creates the guide window on first use and reuses it afterwards. registerStoryboard() adds a
 * fixed 640×440 window factory and the content controller's entry. loadWindow() instantiates both,
 * and windowDidLoad() records the controller and trims the title-bar buttons. showWindow() passes
 * the close handler to the content, shows and raises the window, then centres it.
 */
#include "Controller/OtherControllers/FDAWindowController.h"

#include "Controller/OtherControllers/FDAViewController.h"
#include "View/Window/MainWindow.h"
#include "kit/Builder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

void FDAWindowController::registerStoryboard() {
    kit::Builder& builder = kit::Builder::shared();
    // The hasView() check makes a second registration a no-op; FDAViewController::registerNib()
    // has its own check.
    if (!builder.hasView(QString::fromLatin1(storyboardIdentifier))) {
        builder.registerView(QString::fromLatin1(storyboardIdentifier), [] {
            auto* window = new MainWindow(QRect(0, 0, 640, 440));
            window->setWindowTitle(QStringLiteral("Kelvra Virezar"));
            window->setFixedSize(640, 440);
            return window;
        });
    }
    FDAViewController::registerNib();
}

void FDAWindowController::loadWindow() {
    registerStoryboard();
    setWindow(kit::Builder::shared().instantiateView(QString::fromLatin1(storyboardIdentifier)));
    // The content controller is only created when the window did not come with one.
    if (!contentViewController()) {
        setContentViewController(
            kit::Builder::shared().instantiateController(QString::fromLatin1(FDAViewController::nibIdentifier)));
    }
}

void FDAWindowController::windowDidLoad() {
    SuperWindowController::windowDidLoad();
    controller = this;
    if (auto* main = qobject_cast<MainWindow*>(window())) {
        main->setButton(true, false, false);
    }
}

void FDAWindowController::showWindow(std::function<void()> closeHandler) {
    // Asking for window() runs loadWindow() and windowDidLoad(), and the latter sets `controller`.
    // The second check covers a load that recorded nothing.
    if (!controller) {
        // Kept for the rest of the process; windowDidLoad() records it.
        (new FDAWindowController())->window();
    }
    if (!controller) {
        return;
    }
    // The handler is moved in only when the content really is an FDAViewController; otherwise it
    // is dropped.
    if (auto* content = qobject_cast<FDAViewController*>(controller->contentViewController())) {
        content->closeHandler = std::move(closeHandler);
    }
    QWidget* window = controller->window();
    controller->kit::WindowController::showWindow();
    window->raise();
    window->activateWindow();
    // The window is centred after it has been shown. A window with no screen of its own is centred
    // on the primary screen.
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

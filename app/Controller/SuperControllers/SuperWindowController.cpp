/*
 * Right after the base class loads a window, a TitleStripWindow gets a hidden title and a
 * transparent title bar with full-size content.
 */
#include "Controller/SuperControllers/SuperWindowController.h"

#include "View/Window/TitleStripWindow.h"

void SuperWindowController::windowDidLoad() {
    kit::WindowController::windowDidLoad();
    setWindowWithoutTitle();
}

void SuperWindowController::setWindowWithoutTitle() {
    // Before loading there is no window to restyle.
    if (!isWindowLoaded()) {
        return;
    }
    auto* window = qobject_cast<TitleStripWindow*>(this->window());
    if (!window) {
        return;
    }
    window->setTitleVisible(false);
    window->setMovableByWindowBackground(true);
    window->setTitlebarAppearsTransparent(true);
    window->setFullSizeContentView(true);
}

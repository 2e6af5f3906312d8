/*
 * Makes a controller's top-level window on first use and keeps one content controller's view
 * inside it. window() runs loadWindow(), substitutes an empty widget if the override set none,
 * then calls windowDidLoad(). setWindow() gives a window without a layout a margin-free vertical
 * layout, and setContentViewController() places views through that layout. The destructor detaches
 * the content view before deleting the window, so the view outlives it with its controller.
 */
#include "kit/WindowController.h"

#include <QLayout>
#include <QVBoxLayout>

namespace kit {

WindowController::WindowController(QObject* parent) : QObject(parent) {}

WindowController::~WindowController() {
    if (window_) {
        // The content view belongs to its controller; take it out before the window goes.
        if (content_ && content_->isViewLoaded() && content_->view()->window() == window_) {
            content_->view()->setParent(nullptr);
        }
        delete window_.data();
    }
}

QWidget* WindowController::window() {
    if (!window_) {
        loadWindow();
        // An override of loadWindow() that never calls setWindow() still ends with a window, so
        // windowDidLoad() and the layout calls always have one.
        if (!window_) {
            setWindow(new QWidget());
        }
        windowDidLoad();
    }
    return window_;
}

void WindowController::setWindow(QWidget* window) {
    window_ = window;
    if (window_ && !window_->layout()) {
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
}

void WindowController::loadWindow() { setWindow(new QWidget()); }

void WindowController::setContentViewController(ViewController* controller) {
    QWidget* host = window();
    if (content_ && content_->isViewLoaded()) {
        QWidget* old = content_->view();
        // The old view is unparented, not deleted: it stays with its controller.
        host->layout()->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
    }
    content_ = controller;
    if (!controller) {
        return;
    }
    if (!controller->parent()) {
        controller->setParent(this);
    }
    host->layout()->addWidget(controller->view());
    controller->view()->show();
}

void WindowController::showWindow() {
    QWidget* w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void WindowController::close() {
    if (window_) {
        window_->close();
    }
}

}  // namespace kit

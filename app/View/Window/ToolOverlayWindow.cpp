/*
 * Keeps a child widget covering its whole window: the constructor filters the window's events and
 * matches its rect, resizeEvent stretches the content to the overlay, and orderFront and orderOut
 * show and dismiss it. After the window resizes, shows or asks for layout, a queued call raises
 * the overlay again once the window has raised its own strip.
 */
#include "View/Window/ToolOverlayWindow.h"

#include <QEvent>

ToolOverlayWindow::ToolOverlayWindow(QWidget* window) : QWidget(window), window_(window) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (window) {
        window->installEventFilter(this);
        follow();
    }
}

void ToolOverlayWindow::setContentView(QWidget* view) {
    // Setting the same view again does nothing; a null view only clears the pointer.
    if (content_ == view) return;
    content_ = view;
    if (!view) return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

void ToolOverlayWindow::orderFront() {
    follow();
    show();
    raise();
    setFocus();
}

void ToolOverlayWindow::orderOut() {
    // The filter goes first, so the window's later events no longer reach an overlay that is on
    // its way out.
    if (window_) window_->removeEventFilter(this);
    hide();
    if (content_) {
        content_->hide();
        content_->setParent(nullptr);
    }
    // Deletion waits for the event loop, so this call and its caller can still use the object.
    deleteLater();
    if (window_) {
        window_->activateWindow();
        window_->setFocus();
    }
}

void ToolOverlayWindow::follow() {
    if (window_) setGeometry(window_->rect());
}

bool ToolOverlayWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Resize:
                follow();
                [[fallthrough]];
            // The window raises its title strip after it has handled these; the overlay goes back on
            // top once that is done.
            case QEvent::Show:
            case QEvent::LayoutRequest:
                // Queued so it runs after the window has handled the event; the visibility check
                // leaves a hidden overlay where it is.
                QMetaObject::invokeMethod(
                    this, [this] {
                        if (isVisible()) raise();
                    },
                    Qt::QueuedConnection);
                break;
            default:
                break;
        }
    }
    // The base result is returned, so the window's events are only watched, never swallowed.
    return QWidget::eventFilter(watched, event);
}

void ToolOverlayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

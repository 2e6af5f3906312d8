/*
 * Keeps a frameless tool window at zero opacity that beginSheet reparents onto the covered
 * window's top-level, fits to its geometry and shows window-modally, and that endSheet hides and
 * makes non-modal again. setContentView and resetContentView only add or remove the faint white
 * child view and leave the modality alone.
 */
#include "View/UntouchableMaskWindow.h"

#include "kit/Backgrounds.h"

namespace {

constexpr Qt::WindowFlags kMaskFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;

}  // namespace

UntouchableMaskWindow::UntouchableMaskWindow(const QRect& frame, QWidget* parent,
                                             Qt::WindowFlags /*styleMask*/)
    : QWidget(parent, kMaskFlags) {
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    // At opacity 0 nothing of the mask shows, its content included; the window-modal state set in
    // beginSheet is what keeps input from the covered window.
    setWindowOpacity(0.0);
}

void UntouchableMaskWindow::setContentView() {
    auto* content = new QWidget(this);
    content->setGeometry(0, 0, width(), height());
    kit::setBackground(content, QColor::fromRgbF(1, 1, 1, 0.1));
    content->show();
}

void UntouchableMaskWindow::resetContentView() {
    // Only direct children that are not windows are deleted, so a window parented to the mask
    // stays alive; each setContentView call adds one more child.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) {
            delete child;
        }
    }
}

void UntouchableMaskWindow::beginSheet(QWidget* window) {
    if (!window) {
        return;
    }
    // A child widget passed in resolves to its top-level window, which is what the mask covers and
    // becomes the child of.
    window = window->window();
    sheetParent_ = window;
    // Reparenting happens only on a change of window and repeats the constructor's setup; a second
    // beginSheet on the same window just refits and reshows the mask.
    if (parentWidget() != window) {
        setParent(window, kMaskFlags);
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowOpacity(0.0);
    }
    setGeometry(window->geometry());
    setWindowModality(Qt::WindowModal);
    show();
    raise();
}

void UntouchableMaskWindow::endSheet() {
    hide();
    // The modality is dropped after hiding so a later plain show of the mask blocks nothing.
    setWindowModality(Qt::NonModal);
    sheetParent_ = nullptr;
}

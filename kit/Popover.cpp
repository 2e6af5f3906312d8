/*
 * Places and shows a frameless window holding a content controller's view against one edge of a
 * rectangle. The view-coordinate show() maps the rectangle to global coordinates and hands it to
 * the global show(). That show() builds or updates the frame through ensureFrame(), picks the
 * screen under the rectangle's centre and moves the frame to where placement() puts it.
 * placement() is a pure static function: against() gives the origin for an edge, fits() tests the
 * side that edge faces, and opposite() gives the fallback edge. Hide events on the frame, seen by
 * the event filter, emit didClose.
 */
#include "kit/Popover.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "kit/ViewController.h"

namespace kit {

namespace {

// Pairs each edge with the one across the rectangle, used as the fallback when the preferred edge
// lacks room; the trailing return only covers values outside the enum.
RectEdge opposite(RectEdge edge) {
    switch (edge) {
        case RectEdge::MinX: return RectEdge::MaxX;
        case RectEdge::MaxX: return RectEdge::MinX;
        case RectEdge::MinY: return RectEdge::MaxY;
        case RectEdge::MaxY: return RectEdge::MinY;
    }
    return RectEdge::MinY;
}

// Puts the window just outside `edge` and centres it on the other axis, in Qt's y-down terms. For
// anchor (100,100,40,20) and size 60×30 the centre is (120,110), so MinY gives origin (90,120):
// bottom() is the inclusive 119, hence the +1.
QPoint against(const QRect& anchor, const QSize& size, RectEdge edge) {
    const QPoint centre(anchor.left() + anchor.width() / 2, anchor.top() + anchor.height() / 2);
    switch (edge) {
        case RectEdge::MinX: return {anchor.left() - size.width(), centre.y() - size.height() / 2};
        case RectEdge::MaxX: return {anchor.right() + 1, centre.y() - size.height() / 2};
        case RectEdge::MinY: return {centre.x() - size.width() / 2, anchor.bottom() + 1};
        case RectEdge::MaxY: return {centre.x() - size.width() / 2, anchor.top() - size.height()};
    }
    return {};
}

// Only the side the window grows toward is tested; overflow on the other axis is left to the clamp
// in placement(). Right and bottom are inclusive, so a window ending on the screen's last pixel
// fits.
bool fits(const QPoint& origin, const QSize& size, RectEdge edge, const QRect& screen) {
    switch (edge) {
        case RectEdge::MinX: return origin.x() >= screen.left();
        case RectEdge::MaxX: return origin.x() + size.width() - 1 <= screen.right();
        case RectEdge::MinY: return origin.y() + size.height() - 1 <= screen.bottom();
        case RectEdge::MaxY: return origin.y() >= screen.top();
    }
    return true;
}

}  // namespace

Popover::Popover(QObject* parent) : QObject(parent) {}

// The frame has no parent, so nothing else deletes it; the content view is detached first so that
// deleting the frame does not destroy a widget its controller still holds.
Popover::~Popover() {
    if (frame_) {
        // The content belongs to its controller, not to the window it was shown in.
        if (content_ && content_->isViewLoaded() && content_->view()->parentWidget() == frame_) {
            content_->view()->hide();
            content_->view()->setParent(nullptr);
        }
        delete frame_;
    }
}

void Popover::setContentViewController(ViewController* controller) {
    content_ = controller;
}

// The opposite edge is taken only when it fits; if neither fits, the preferred edge stays and the
// clamp below pulls the window onto the screen. An empty screen rectangle skips both steps.
QPoint Popover::placement(const QRect& anchor, const QSize& size, RectEdge edge, const QRect& screen, RectEdge* used) {
    RectEdge chosen = edge;
    QPoint origin = against(anchor, size, edge);
    if (!screen.isEmpty() && !fits(origin, size, edge, screen)) {
        const QPoint other = against(anchor, size, opposite(edge));
        if (fits(other, size, opposite(edge), screen)) {
            chosen = opposite(edge);
            origin = other;
        }
    }
    if (!screen.isEmpty()) {
        // The std::max keeps the clamp's upper bound from falling below its lower bound when the
        // window is larger than the screen. For a screen spanning x 0..1919 and a width of 2000,
        // the upper bound becomes max(0, -80) = 0, pinning the window to the left edge.
        origin.setX(std::clamp(origin.x(), screen.left(), std::max(screen.left(), screen.right() - size.width() + 1)));
        origin.setY(std::clamp(origin.y(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() + 1)));
    }
    if (used) *used = chosen;
    return origin;
}

void Popover::ensureFrame() {
    // Flags are recomputed on every show, so a behavior change takes effect on an existing frame.
    // Application-defined popovers are on-top tool windows that close only through close(); the
    // others use Qt::Popup, which Qt hides on a click outside.
    const Qt::WindowFlags flags = Qt::FramelessWindowHint | (behavior_ == PopoverBehavior::ApplicationDefined
                                                                 ? Qt::Tool | Qt::WindowStaysOnTopHint
                                                                 : Qt::Popup);
    if (!frame_) {
        frame_ = new QWidget(nullptr, flags);
        frame_->setObjectName(QStringLiteral("kit.PopoverFrame"));
        auto* layout = new QVBoxLayout(frame_);
        layout->setContentsMargins(0, 0, 0, 0);
        frame_->installEventFilter(this);
    } else if (frame_->windowFlags() != flags) {
        frame_->setWindowFlags(flags);
    }
    // The content view is added to the frame's layout only once. The frame then takes the view's
    // current size, or its size hint when the view has never been sized.
    QWidget* contentView = content_->view();
    if (contentView->parentWidget() != frame_) {
        const QSize size = contentView->size().isEmpty() ? contentView->sizeHint() : contentView->size();
        frame_->layout()->addWidget(contentView);
        frame_->resize(size);
    }
}

void Popover::show(const QRect& rect, QWidget* view, RectEdge preferredEdge) {
    if (!view) return;
    show(QRect(view->mapToGlobal(rect.topLeft()), rect.size()), preferredEdge);
}

void Popover::show(const QRect& globalRect, RectEdge preferredEdge) {
    if (!content_) return;
    ensureFrame();
    // screenAt() gives null for a point outside every screen. With no screen at all, the empty
    // rectangle turns off the room checks in placement().
    QScreen* screen = QGuiApplication::screenAt(globalRect.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    frame_->move(placement(globalRect, frame_->size(), preferredEdge, available, &shownEdge_));
    frame_->show();
    content_->view()->show();
}

void Popover::close() {
    if (frame_) frame_->hide();
}

bool Popover::isShown() const {
    return frame_ && frame_->isVisible();
}

// Every hide of the frame emits didClose, whether it comes from close() or from a Qt::Popup
// dismissing itself. The event is passed on, never consumed.
bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::Hide) emit didClose();
    return QObject::eventFilter(watched, event);
}

}  // namespace kit

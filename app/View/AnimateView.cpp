/*
 * Grows a panel out of its parent's inset bottom-left corner, keeps it pinned to the parent's size
 * while shown, and shrinks it back to that corner. initProperties sets the parent, fill, corner
 * radius and insets, and show and dismiss read them. show reparents the panel, animates it to
 * pinnedGeometry, then follows parent resizes through an event filter. dismiss stops following,
 * animates the panel to an empty rect, then detaches both panel and parent.
 */
#include "View/AnimateView.h"

#include <QEvent>
#include <QMouseEvent>

#include "kit/AnimationContext.h"

AnimateView::AnimateView(QWidget* parent) : kit::View(parent) {
    // StrongFocus lets the panel take keyboard focus by both Tab and click.
    setFocusPolicy(Qt::StrongFocus);
}

void AnimateView::initProperties(QWidget* parent, const std::optional<QColor>& background, qreal radius,
                                 const Insets& constraint) {
    parentView = parent;
    setBackgroundColor(background);
    cornerRadius = radius;
    topConstraint = constraint.top;
    leftConstraint = constraint.left;
    bottomConstraint = constraint.bottom;
    rightConstraint = constraint.right;
}

QRect AnimateView::pinnedGeometry(const QSize& size) const {
    // For example, a 400×300 parent with insets top 10, left 20, bottom 30 and right 40 gives the
    // rect (20, 10, 340, 260).
    return QRectF(leftConstraint, topConstraint, size.width() - leftConstraint - rightConstraint,
                  size.height() - topConstraint - bottomConstraint)
        .toRect();
}

void AnimateView::show(std::function<void()> completion) {
    if (!parentView) {
        if (completion) completion();
        return;
    }
    const kit::LayerPtr root = layer();
    // The fill and rounding live on the layer; a missing colour becomes an invalid QColor.
    root->setBackgroundColor(backgroundColor().value_or(QColor()));
    root->setCornerRadius(cornerRadius);
    setParent(parentView);
    const QSize parentSize = parentView->size();
    // The start is the inset bottom-left corner, where the panel's origin lies on the platform.
    setGeometry(QRectF(leftConstraint, parentSize.height() - bottomConstraint, 0, 0).toRect());
    raise();
    kit::View::show();
    QPointer<AnimateView> self(this);
    // The QPointer skips follow if the panel was destroyed during the grow, but completion still
    // runs.
    resizeInGroup(pinnedGeometry(parentSize), [self, completion = std::move(completion)] {
        if (self) self->follow(true);
        if (completion) completion();
    });
}

void AnimateView::dismiss(std::function<void()> completion) {
    if (!parentView) {
        if (completion) completion();
        return;
    }
    // Released first, so a layout pass during the shrink cannot restore the full size.
    follow(false);
    // QRect::bottomLeft is y + height − 1, so adding 1 lands on the row just below the panel, the
    // same edge the grow started from.
    const QRect target(geometry().bottomLeft() + QPoint(0, 1), QSize(0, 0));
    QPointer<AnimateView> self(this);
    resizeInGroup(target, [self, completion = std::move(completion)] {
        if (self) {
            self->hide();
            self->setParent(nullptr);
            // The parent view is hidden and detached as well, so the panel and its host leave the
            // screen together.
            if (QWidget* parent = self->parentView) {
                parent->hide();
                parent->setParent(nullptr);
            }
        }
        if (completion) completion();
    });
}

void AnimateView::resizeInGroup(const QRect& target, std::function<void()> done) {
    kit::AnimationContext::runAnimationGroup(
        [&](kit::AnimationContext& group) {
            group.setDuration(animationDurationMs);
            group.setTimingFunction(kit::TimingFunction::EaseInEaseOut);
            group.animate(this, "geometry", target);
        },
        std::move(done));
}

void AnimateView::follow(bool on) {
    // The guard prevents installing or removing the filter twice.
    if (on == following_ || !parentView) return;
    following_ = on;
    if (on) {
        parentView->installEventFilter(this);
        // The panel snaps to the pinned rect at once, in case the parent was resized during the
        // grow.
        setGeometry(pinnedGeometry(parentView->size()));
    } else {
        parentView->removeEventFilter(this);
    }
}

bool AnimateView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentView && event->type() == QEvent::Resize) {
        setGeometry(pinnedGeometry(parentView->size()));
    }
    // The resize is passed on, never consumed, so the parent still handles its own event.
    return kit::View::eventFilter(watched, event);
}

void AnimateView::draw(QPainter& /*painter*/, const QRect& /*dirty*/) {
    // The fill is the layer's, rounded; the view's own square fill would cover the corners.
}

void AnimateView::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps clicks on the panel from reaching the views below it.
    event->accept();
}

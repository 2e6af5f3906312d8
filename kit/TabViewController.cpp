/*
 * A container controller that reparents each child controller's view into its own view and shows
 * only the page at visibleIndex_. transition slides two pages with a parallel position animation.
 * While it runs, transitioning_ blocks relayout, direct selection and further transitions. On
 * finish the new page is placed at once. selectedIndex_ and the completion callback follow one
 * event-loop turn later, so visibleIndex_ leads selectedIndex_ briefly.
 */
#include "kit/TabViewController.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>

namespace kit {

TabViewController::TabViewController(QObject* parent) : ViewController(parent) {}

void TabViewController::loadView() {
    auto* container = new QWidget();
    container->setObjectName(QStringLiteral("kit.TabView"));
    setView(container);
}

// Bounds-checked, so every caller treats a null result as an index naming no child.
ViewController* TabViewController::childAt(int index) const {
    const auto& children = childViewControllers();
    if (index < 0 || index >= static_cast<int>(children.size())) {
        return nullptr;
    }
    return children[static_cast<size_t>(index)];
}

// Pages off screen are hidden but stay parented, and only the page on show is sized to fill the
// container.
void TabViewController::placePages() {
    QWidget* container = view();
    const auto& children = childViewControllers();
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
        QWidget* page = children[static_cast<size_t>(i)]->view();
        if (page->parentWidget() != container) {
            page->setParent(container);
        }
        if (i == visibleIndex_) {
            page->setGeometry(container->rect());
            page->show();
        } else {
            page->hide();
        }
    }
}

void TabViewController::viewDidLayout() {
    // Skipping layout mid-slide keeps placePages from snapping animated pages back to their home
    // positions.
    if (!transitioning_) {
        placePages();
    }
}

void TabViewController::setSelectedTabViewItemIndex(int index) {
    if (!childAt(index) || transitioning_) {
        return;
    }
    // Both indices move together here, unlike after a slide, where selectedIndex_ lags by one
    // turn.
    selectedIndex_ = index;
    visibleIndex_ = index;
    placePages();
}

bool TabViewController::transition(int from, int to, std::function<void(int)> complete) {
    ViewController* source = childAt(from);
    ViewController* target = childAt(to);
    if (!source || !target || transitioning_ || from != visibleIndex_) {
        return false;
    }
    QWidget* fromView = source->view();
    // Returns before any state changes, so a refused transition leaves lastDirection_ and the
    // flags untouched.
    if (!fromView->parentWidget()) {
        return false;
    }
    // An equal pair of indices counts as forward.
    const SlideDirection direction = to < from ? SlideDirection::Backward : SlideDirection::Forward;
    lastDirection_ = direction;
    transitioning_ = true;

    QWidget* container = view();
    QWidget* toView = target->view();
    const int sign = direction == SlideDirection::Forward ? 1 : -1;
    // One container size along the axis. With a horizontal axis, width 400, going forward: the
    // incoming page starts at (400,0) and the outgoing page ends at (-400,0).
    const QPoint step = axis_ == SlideAxis::Horizontal ? QPoint(sign * container->width(), 0)
                                                       : QPoint(0, sign * container->height());
    if (toView->parentWidget() != container) {
        toView->setParent(container);
    }
    const QRect home = container->rect();
    toView->setGeometry(home.translated(step));
    // When from equals to there is one view, so only the incoming animation is built and the page
    // slides back in from the offset.
    if (toView != fromView) {
        toView->show();
    }
    toView->raise();

    // Parented to this so it lives until finished, where it is released with deleteLater.
    auto* group = new QParallelAnimationGroup(this);
    if (toView != fromView) {
        // No start value is set, so the animation starts from the outgoing page's current
        // position.
        auto* out = new QPropertyAnimation(fromView, "pos", group);
        out->setDuration(durationMs_);
        out->setEndValue(home.topLeft() - step);
        group->addAnimation(out);
    }
    auto* in = new QPropertyAnimation(toView, "pos", group);
    in->setDuration(durationMs_);
    in->setStartValue(toView->pos());
    in->setEndValue(home.topLeft());
    group->addAnimation(in);

    // The outgoing page may be destroyed mid-slide; the guard then reads null and hiding is
    // skipped.
    QPointer<QWidget> fromGuard(fromView);
    connect(group, &QAbstractAnimation::finished, this, [this, group, fromGuard, to, toView, complete] {
        group->deleteLater();
        if (fromGuard && fromGuard != toView) {
            fromGuard->hide();
        }
        // Clearing transitioning_ before placePages matters, because placePages itself does not
        // check the flag. This order lets it show the new page and hide the others.
        visibleIndex_ = to;
        transitioning_ = false;
        placePages();
        // The single shot has this as its context, so it is dropped if the controller is destroyed
        // first.
        QTimer::singleShot(0, this, [this, to, complete] {
            selectedIndex_ = to;
            if (complete) {
                complete(to);
            }
        });
    });
    group->start();
    return true;
}

void TabViewController::updateCurrentChildrenView() {
    // Uses selectedIndex_, so right after a slide ends it still reaches the previous page until
    // the deferred step runs.
    if (auto* child = childAt(selectedIndex_)) {
        child->viewWillAppear();
    }
}

}  // namespace kit

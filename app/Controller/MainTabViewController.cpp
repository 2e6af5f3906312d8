/*
 * Serialises the slides between feature pages. One slide runs at a time, later requests wait in
 * arrival order, and each completion runs after its slide, followed by the next waiting request.
 */
#include "Controller/MainTabViewController.h"

#include <QPointer>
#include <QTimer>

MainTabViewController::MainTabViewController(QObject* parent) : kit::TabViewController(parent) {
    setTransitionAxis(kit::SlideAxis::Vertical);
}

void MainTabViewController::transitionView(int from, int to, std::function<void(int)> complete) {
    const auto& children = childViewControllers();
    if (from < 0 || from >= static_cast<int>(children.size()) || to < 0 ||
        to >= static_cast<int>(children.size())) {
        return;
    }
    // A page not yet placed in a widget tree cannot slide, so the request is dropped.
    if (!children[static_cast<size_t>(from)]->view()->parentWidget()) {
        return;
    }
    if (busy_) {
        waiting_.push_back({to, std::move(complete)});
        return;
    }
    run(to, std::move(complete));
}

void MainTabViewController::run(int to, std::function<void(int)> complete) {
    busy_ = true;
    QPointer<MainTabViewController> self(this);
    auto done = [self, complete = std::move(complete)](int shown) {
        if (complete) {
            complete(shown);
        }
        if (self) {
            self->finished();
        }
    };
    // Read when the request runs, not when it was made, so a queued request starts from wherever
    // the previous slide ended.
    const int from = selectedTabViewItemIndex();
    if (from == to) {
        // Deferred one turn so the completion never runs inside the caller.
        QTimer::singleShot(0, this, [this, to, done] {
            setSelectedTabViewItemIndex(to);
            done(to);
        });
        return;
    }
    // When the slide cannot start, its completion is dropped and the next waiting request runs.
    if (!transition(from, to, done)) {
        finished();
    }
}

void MainTabViewController::finished() {
    busy_ = false;
    if (waiting_.empty()) {
        return;
    }
    Request next = std::move(waiting_.front());
    waiting_.pop_front();
    run(next.to, std::move(next.complete));
}

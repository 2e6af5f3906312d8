#pragma once

#include "kit/TabViewController.h"

#include <deque>
#include <functional>

// The feature switcher: one container per sidebar row, in sidebar order, sliding vertically (up when
// `to` ≥ `from`, the new page entering from below; down otherwise). Main thread only.
class MainTabViewController : public kit::TabViewController {
    Q_OBJECT
public:
    explicit MainTabViewController(QObject* parent = nullptr);

    // Slides from child `from` to child `to`; one main-queue turn after the slide the selected index
    // is `to` and `complete(to)` runs, once. A request while a slide runs waits and then runs from the
    // page then shown; `from` equal to the page on show and to `to` completes one turn later without a
    // slide. A `from` whose view has no superview drops the request: `complete` never runs.
    virtual void transitionView(int from, int to, std::function<void(int)> complete);

private:
    struct Request {
        int to;
        std::function<void(int)> complete;
    };
    void run(int to, std::function<void(int)> complete);
    void finished();

    bool busy_ = false;  // from the start of a switch until its completion has run
    std::deque<Request> waiting_;
};

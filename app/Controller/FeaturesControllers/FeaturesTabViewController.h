#pragma once

#include "kit/TabViewController.h"

#include <functional>

// A feature's Home (0), Doing (1) and Done (2) screens in one container that slides between them.
class FeaturesTabViewController : public kit::TabViewController {
    Q_OBJECT
public:
    explicit FeaturesTabViewController(QObject* parent = nullptr) : kit::TabViewController(parent) {}

    // Slides from child `from` to child `to` (backward when to < from); one main-queue turn after the
    // slide the selected index is `to` and `complete(to)` runs, once. Nothing happens, and `complete`
    // never runs, when the view of `from` is not on show in a view hierarchy, when an index names no
    // child, or while another slide runs.
    virtual void transitionView(int from, int to, std::function<void(int)> complete);
};

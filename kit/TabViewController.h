#pragma once

#include <functional>
#include <optional>

#include "kit/ViewController.h"

class QParallelAnimationGroup;

namespace kit {

enum class SlideDirection { Forward, Backward };
// Horizontal pages enter from the right going forward; vertical pages enter from below.
enum class SlideAxis { Horizontal, Vertical };

// Shows one child controller's view at a time (the child at selectedTabViewItemIndex) and slides
// between children. Main thread only.
class TabViewController : public ViewController {
    Q_OBJECT
public:
    explicit TabViewController(QObject* parent = nullptr);

    int selectedTabViewItemIndex() const { return selectedIndex_; }
    // Shows that child at once (no slide); an index naming no child is ignored.
    void setSelectedTabViewItemIndex(int index);

    // Slides from child `from` to child `to` (backward when to < from, else forward). When the slide
    // has ended the view of `to` is shown; one event-loop turn later the selected index becomes `to`
    // and `complete(to)` runs, exactly once. Nothing happens, and `complete` never runs, when either
    // index names no child, when `from` is not the page on show, when the view of `from` is not in a
    // view hierarchy, or while another transition runs. Returns whether the transition started.
    bool transition(int from, int to, std::function<void(int)> complete);
    bool isTransitioning() const { return transitioning_; }
    std::optional<SlideDirection> lastDirection() const { return lastDirection_; }

    // Sends viewWillAppear to the selected child, so it refreshes without an appearance cycle.
    void updateCurrentChildrenView();

    SlideAxis transitionAxis() const { return axis_; }
    void setTransitionAxis(SlideAxis axis) { axis_ = axis; }

    // Slide duration; tests shorten it.
    void setTransitionDuration(int milliseconds) { durationMs_ = milliseconds; }

    void loadView() override;
    void viewDidLayout() override;

private:
    ViewController* childAt(int index) const;
    void placePages();

    int selectedIndex_ = 0;
    int visibleIndex_ = 0;  // the page on show; leads selectedIndex_ by one turn after a slide
    int durationMs_ = 250;
    SlideAxis axis_ = SlideAxis::Horizontal;
    bool transitioning_ = false;
    std::optional<SlideDirection> lastDirection_;
};

}  // namespace kit

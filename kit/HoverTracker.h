#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kit {

// Tracks the pointer over a widget through enter and leave events: entering shows the pointing hand
// and calls `onEnter`, leaving restores the arrow and calls `onLeave`. Owned by the widget.
class HoverTracker : public QObject {
public:
    static HoverTracker* attach(QWidget* widget, std::function<void()> onEnter, std::function<void()> onLeave,
                                bool pointingHand = true);
    bool isInside() const { return inside_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HoverTracker(QWidget* widget, std::function<void()> onEnter, std::function<void()> onLeave, bool pointingHand);
    QPointer<QWidget> widget_;
    std::function<void()> onEnter_;
    std::function<void()> onLeave_;
    bool pointingHand_;
    bool inside_ = false;
};

}  // namespace kit

#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "kit/ViewController.h"

class QWidget;

namespace kit {

// Rectangle edges with the toolkit's raw values, in its y-up terms: the minimum-y edge is the bottom
// (Qt's larger y), so a popover on it shows below the rectangle.
enum class RectEdge : int { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

// Transient popovers close on a click outside; application-defined ones only when asked.
enum class PopoverBehavior : int { ApplicationDefined = 0, Transient = 1, Semitransient = 2 };

// A popover without an arrow: a frameless window (the frame view) holding a content controller's view,
// shown against an edge of a rectangle, or against the opposite edge when the screen lacks room there.
// The content controller is not owned. Main thread only.
class Popover : public QObject {
    Q_OBJECT
public:
    explicit Popover(QObject* parent = nullptr);
    ~Popover() override;

    ViewController* contentViewController() const { return content_; }
    void setContentViewController(ViewController* controller);
    PopoverBehavior behavior() const { return behavior_; }
    void setBehavior(PopoverBehavior behavior) { behavior_ = behavior; }

    // `rect` in `view`'s coordinates; nothing happens without a view or content.
    void show(const QRect& rect, QWidget* view, RectEdge preferredEdge);
    // Against a rectangle in global coordinates (a tray icon is no widget).
    void show(const QRect& globalRect, RectEdge preferredEdge);
    void close();
    bool isShown() const;

    // The popover's window; made at the first show.
    QWidget* frameView() const { return frame_; }
    // The edge the last show used.
    RectEdge shownEdge() const { return shownEdge_; }

    // Top-left corner of a window of `size` against `edge` of `anchor`, kept on `screen`; `used` tells
    // the edge taken (the opposite one when `edge` has no room).
    static QPoint placement(const QRect& anchor, const QSize& size, RectEdge edge, const QRect& screen,
                            RectEdge* used = nullptr);

signals:
    void didClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureFrame();

    QPointer<ViewController> content_;
    QPointer<QWidget> frame_;
    PopoverBehavior behavior_ = PopoverBehavior::ApplicationDefined;
    RectEdge shownEdge_ = RectEdge::MinY;
};

}  // namespace kit

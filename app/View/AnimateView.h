#pragma once

#include <QColor>
#include <QPointer>

#include <functional>
#include <optional>

#include "kit/View.h"

// A rounded panel shown over a parent view by growing from the parent's bottom-left inset corner to
// fill it minus four insets, and dismissed by shrinking back there, after which the panel and its
// parent leave the screen. While shown it follows the parent's size, swallows clicks and takes focus.
// `backgroundColor` (the view's own) is the panel's fill.
class AnimateView : public kit::View {
    Q_OBJECT
public:
    struct Insets {
        qreal top = 0;
        qreal left = 0;
        qreal bottom = 0;
        qreal right = 0;
    };

    explicit AnimateView(QWidget* parent = nullptr);

    QPointer<QWidget> parentView;
    qreal cornerRadius = 0;
    qreal topConstraint = 0;
    qreal leftConstraint = 0;
    qreal bottomConstraint = 0;
    qreal rightConstraint = 0;
    // Length of the grow and of the shrink, for every panel (tests shorten it).
    static inline int animationDurationMs = 500;

    void initProperties(QWidget* parentView, const std::optional<QColor>& backgroundColor, qreal cornerRadius,
                        const Insets& constraint);
    // Each calls `completion` exactly once, on the main thread, after its group (0.5 s by default) ended; without a
    // parent view, at once and doing nothing else.
    void show(std::function<void()> completion);
    void dismiss(std::function<void()> completion);

    // Where the panel stands inside a parent of `size` while shown.
    QRect pinnedGeometry(const QSize& size) const;

protected:
    void draw(QPainter& painter, const QRect& dirty) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(bool on);
    // One ease-in-ease-out group moving the panel to `target`; `done` runs once after it.
    void resizeInGroup(const QRect& target, std::function<void()> done);

    bool following_ = false;
};

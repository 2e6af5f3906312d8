#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace kit {

enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

enum class FillMode { Removed, Forwards };

// A keyed animation of one layer property. With `values` it is a keyframe animation whose values are
// spread evenly over the duration; otherwise it runs from `fromValue` (null: the current presented
// value) to `toValue` (null: the layer's model value).
struct Animation {
    QString keyPath;
    QVariant fromValue;
    QVariant toValue;
    QVariantList values;
    int durationMs = -1;  // -1: the enclosing AnimationContext's duration, else 250 ms
    TimingFunction timing = TimingFunction::Default;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;
    int repeatCount = 1;  // 0 repeats until removed
    bool autoreverses = false;
    // Called once: true when it ran to its end, false when it was removed or replaced first.
    std::function<void(bool finished)> completion;

    static Animation basic(QString keyPath, QVariant from, QVariant to, int durationMs = -1);
    static Animation keyframes(QString keyPath, QVariantList values, int durationMs = -1);
    // The controls' usual form: the final value stays on screen after the animation ends.
    Animation& holdingFinalValue() {
        removedOnCompletion = false;
        fillMode = FillMode::Forwards;
        return *this;
    }
    bool holdsFinalValue() const { return !removedOnCompletion && fillMode == FillMode::Forwards; }
};

// Mixes two property values: numbers, colours, points, sizes, rectangles, paths with the same elements,
// and lists of these (gradient colours and stop locations). Values that cannot be mixed jump at the end.
QVariant interpolateValue(const QVariant& from, const QVariant& to, qreal progress);

// Progress through the timing curve for a linear fraction of time.
qreal applyTiming(TimingFunction timing, qreal fraction);

}  // namespace kit

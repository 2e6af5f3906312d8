#pragma once

#include <QByteArray>
#include <QVariant>

#include <functional>
#include <memory>

#include "kit/Animation.h"

class QObject;

namespace kit {

// Bookkeeping of one animation group: counts the animations started inside it and calls the group's
// completion once, one event-loop turn after the last of them ended (or was removed or replaced).
class AnimationGroupState {
public:
    explicit AnimationGroupState(std::function<void()> completion) : completion_(std::move(completion)) {}
    void retain() { ++pending_; }
    void release();
    void close();

    int durationMs = 250;
    TimingFunction timing = TimingFunction::Default;

private:
    void fireWhenDone();
    std::function<void()> completion_;
    int pending_ = 0;
    bool closed_ = false;
    bool fired_ = false;
};

// Groups animations that start together, with a shared duration and timing function and one completion.
// Main thread only; groups nest (the innermost one applies).
class AnimationContext {
public:
    // Runs `changes` with the new group current; animations it starts (layer animations without their
    // own duration take the group's) count towards `completion`, which runs exactly once, after all of
    // them ended and at least one event-loop turn after this call, also when nothing was animated.
    static void runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                  std::function<void()> completion = {});
    static AnimationContext* current();

    int duration() const { return state_->durationMs; }
    void setDuration(int milliseconds) { state_->durationMs = milliseconds; }
    TimingFunction timingFunction() const { return state_->timing; }
    void setTimingFunction(TimingFunction timing) { state_->timing = timing; }

    // Animates a Qt property (a widget's "geometry", "size", "pos", "windowOpacity"...) to `to` over the
    // group's duration, counted by the group.
    void animate(QObject* target, const QByteArray& property, const QVariant& to);

    const std::shared_ptr<AnimationGroupState>& state() const { return state_; }

private:
    explicit AnimationContext(std::shared_ptr<AnimationGroupState> state) : state_(std::move(state)) {}
    std::shared_ptr<AnimationGroupState> state_;
};

}  // namespace kit

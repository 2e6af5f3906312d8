/*
 * Groups property animations so that one completion runs after all of them end. runAnimationGroup
 * pushes a context on a static stack while the caller's changes run, each animate call counts one
 * pending animation in the shared group state, and the group fires its completion once it is
 * closed and nothing is pending.
 */
#include "kit/AnimationContext.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QTimer>

#include <vector>

namespace kit {

namespace {

std::vector<AnimationContext*>& stack() {
    static std::vector<AnimationContext*> contexts;
    return contexts;
}

QEasingCurve curveFor(TimingFunction timing) {
    switch (timing) {
        case TimingFunction::Linear:
            return QEasingCurve::Linear;
        case TimingFunction::EaseIn:
            return QEasingCurve::InQuad;
        case TimingFunction::EaseOut:
            return QEasingCurve::OutQuad;
        case TimingFunction::EaseInEaseOut:
        case TimingFunction::Default:
            break;
    }
    return QEasingCurve::InOutQuad;
}

}  // namespace

void AnimationGroupState::release() {
    // Floors at zero, so an extra release cannot drive the count negative.
    if (pending_ > 0) {
        --pending_;
    }
    fireWhenDone();
}

void AnimationGroupState::close() {
    closed_ = true;
    fireWhenDone();
}

void AnimationGroupState::fireWhenDone() {
    if (!closed_ || pending_ != 0 || fired_) {
        return;
    }
    fired_ = true;
    if (completion_) {
        // Posted to the event loop with zero delay, so the completion never runs inside the
        // release or close that triggers it.
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(completion_));
    }
}

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                         std::function<void()> completion) {
    AnimationContext context(std::make_shared<AnimationGroupState>(std::move(completion)));
    stack().push_back(&context);
    if (changes) {
        changes(context);
    }
    stack().pop_back();
    // Closing only after the changes return keeps the completion from firing between animations;
    // with no animations it is posted at once.
    context.state_->close();
}

AnimationContext* AnimationContext::current() {
    auto& contexts = stack();
    return contexts.empty() ? nullptr : contexts.back();
}

void AnimationContext::animate(QObject* target, const QByteArray& property, const QVariant& to) {
    auto* animation = new QPropertyAnimation(target, property);
    animation->setDuration(state_->durationMs);
    animation->setEasingCurve(curveFor(state_->timing));
    animation->setEndValue(to);
    state_->retain();
    // The handler holds its own copy of the shared state, so the group outlives this context.
    auto state = state_;
    // finished() does not come when the target dies first; destroyed() covers both ends.
    QObject::connect(animation, &QObject::destroyed, [state] { state->release(); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace kit

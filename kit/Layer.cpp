/*
 * A tree of layers that keeps model values and presented values apart. Setters store the model
 * value and ask the root's host widget to repaint. addAnimation() stores a Running record per key.
 * Its QVariantAnimation drives t from 0 to 1, and each tick interpolates a value into presented_.
 * paint() reads presented_ through presented<T>(), which falls back to the model value. Generation
 * numbers tie each driver's signals to the record it was made for. detach() is the only place that
 * removes a record, restores presented_, releases the animation group and runs the completion.
 */
#include "kit/Layer.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "kit/AnimationContext.h"

namespace kit {

namespace {
// Used only when an animation's duration is negative and no AnimationContext is current.
constexpr int kDefaultDurationMs = 250;
}

// One live animation: its settings, its driver, the value it last interpolated, whether it has
// ended (held animations stay listed), its generation and its share of a group.
struct Layer::Running {
    Animation animation;
    std::unique_ptr<QVariantAnimation> driver;
    QVariant current;
    bool ended = false;
    quint64 generation = 0;
    std::shared_ptr<AnimationGroupState> group;

    // Moves the group out before releasing it, so a held animation that passes through both
    // finish() and detach() releases it only once.
    void releaseGroup() {
        if (group) {
            auto held = std::move(group);
            held->release();
        }
    }
};

Layer::Layer() = default;

Layer::~Layer() {
    // Completions of animations that never ended still run once, reporting that they did not finish.
    while (!animations_.empty()) {
        // Each detach erases the first entry, so the loop ends once the map is empty.
        detach(animations_.begin(), false);
    }
}

QRectF Layer::frame() const {
    const QSizeF size = bounds_.size();
    // Position (100, 50), bounds 40x20 and anchor (0.5, 0.5) give a frame origin of (80, 40), size
    // 40x20.
    return {QPointF(position_.x() - anchorPoint_.x() * size.width(), position_.y() - anchorPoint_.y() * size.height()),
            size};
}

void Layer::setFrame(const QRectF& frame) {
    // Keeps the bounds origin and takes only the size. Frame (10, 10, 40, 20) with a centre anchor
    // gives position (30, 20).
    bounds_ = QRectF(bounds_.topLeft(), frame.size());
    position_ = QPointF(frame.x() + anchorPoint_.x() * frame.width(), frame.y() + anchorPoint_.y() * frame.height());
    setNeedsDisplay();
}

void Layer::setBounds(const QRectF& bounds) {
    bounds_ = bounds;
    setNeedsDisplay();
}

void Layer::setPosition(const QPointF& position) {
    position_ = position;
    setNeedsDisplay();
}

void Layer::setAnchorPoint(const QPointF& anchor) {
    anchorPoint_ = anchor;
    setNeedsDisplay();
}

void Layer::setBackgroundColor(const QColor& color) {
    // The same colour again (a row restyled as it is) leaves the host and its children unpainted.
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    setNeedsDisplay();
}

void Layer::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    setNeedsDisplay();
}

void Layer::setBorderColor(const QColor& color) {
    borderColor_ = color;
    setNeedsDisplay();
}

void Layer::setBorderWidth(qreal width) {
    borderWidth_ = width;
    setNeedsDisplay();
}

void Layer::setOpacity(qreal opacity) {
    opacity_ = opacity;
    setNeedsDisplay();
}

void Layer::setHidden(bool hidden) {
    hidden_ = hidden;
    setNeedsDisplay();
}

void Layer::setMasksToBounds(bool masks) {
    masksToBounds_ = masks;
    setNeedsDisplay();
}

void Layer::setContents(const QPixmap& contents) {
    contents_ = contents;
    setNeedsDisplay();
}

void Layer::addSublayer(const LayerPtr& layer) { insertSublayer(layer, sublayers_.size()); }

void Layer::insertSublayer(const LayerPtr& layer, size_t index) {
    // A null layer, or the layer itself, is ignored.
    if (!layer || layer.get() == this) {
        return;
    }
    // Leaves any earlier parent first, so a layer sits in one list only; re-adding it to the same
    // parent moves it.
    layer->removeFromSuperlayer();
    layer->superlayer_ = weak_from_this();
    // The index is clamped to the count, so a too-large index appends.
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(std::min(index, sublayers_.size())), layer);
    setNeedsDisplay();
}

void Layer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    if (!parent) {
        return;
    }
    // Holds a reference so that erasing the parent's entry cannot destroy this layer during the
    // call.
    auto keepAlive = shared_from_this();
    auto& siblings = parent->sublayers_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keepAlive), siblings.end());
    superlayer_.reset();
    // Repaints through the old parent, since this layer no longer reaches the host.
    parent->setNeedsDisplay();
}

QWidget* Layer::host() const {
    const Layer* layer = this;
    // Walks to the root: only the root's host_ is consulted, and a host set on a sublayer is never
    // used.
    while (auto parent = layer->superlayer_.lock()) {
        layer = parent.get();
    }
    return layer->host_.data();
}

void Layer::setNeedsDisplay() const {
    if (auto* widget = host()) {
        widget->update();
    }
}

QVariant Layer::modelValue(const QString& keyPath) const {
    if (keyPath == QLatin1String("opacity")) return opacity_;
    if (keyPath == QLatin1String("backgroundColor")) return backgroundColor_;
    if (keyPath == QLatin1String("position")) return position_;
    if (keyPath == QLatin1String("bounds")) return bounds_;
    if (keyPath == QLatin1String("cornerRadius")) return cornerRadius_;
    if (keyPath == QLatin1String("borderColor")) return borderColor_;
    if (keyPath == QLatin1String("borderWidth")) return borderWidth_;
    if (keyPath == QLatin1String("hidden")) return hidden_;
    // Both names read the same rotation, in radians (paint() converts it to degrees).
    if (keyPath == QLatin1String("transform.rotation.z") || keyPath == QLatin1String("transform.rotation")) {
        return rotation_;
    }
    if (keyPath == QLatin1String("transform.scale")) return scale_;
    return {};
}

bool Layer::setModelValue(const QString& keyPath, const QVariant& value) {
    if (keyPath == QLatin1String("opacity")) {
        setOpacity(value.toReal());
    } else if (keyPath == QLatin1String("backgroundColor")) {
        setBackgroundColor(value.value<QColor>());
    } else if (keyPath == QLatin1String("position")) {
        setPosition(value.toPointF());
    } else if (keyPath == QLatin1String("bounds")) {
        setBounds(value.toRectF());
    } else if (keyPath == QLatin1String("cornerRadius")) {
        setCornerRadius(value.toReal());
    } else if (keyPath == QLatin1String("borderColor")) {
        setBorderColor(value.value<QColor>());
    } else if (keyPath == QLatin1String("borderWidth")) {
        setBorderWidth(value.toReal());
    } else if (keyPath == QLatin1String("hidden")) {
        setHidden(value.toBool());
    } else if (keyPath == QLatin1String("transform.rotation.z") || keyPath == QLatin1String("transform.rotation")) {
        // Rotation and scale have no setters of their own, so this path stores them and requests a
        // repaint itself.
        rotation_ = value.toReal();
        setNeedsDisplay();
    } else if (keyPath == QLatin1String("transform.scale")) {
        scale_ = value.toReal();
        setNeedsDisplay();
    } else {
        // An unknown key path changes nothing and reports false, which subclasses can use before
        // handling their own keys.
        return false;
    }
    return true;
}

QVariant Layer::presentationValue(const QString& keyPath) const {
    const auto found = presented_.find(keyPath);
    // Without an animation presenting the key, the model value is what is on screen.
    return found == presented_.end() ? modelValue(keyPath) : found->second;
}

std::vector<QString> Layer::animationKeys() const {
    std::vector<QString> keys;
    for (const auto& [key, running] : animations_) {
        keys.push_back(key);
    }
    return keys;
}

const Animation* Layer::animation(const QString& key) const {
    const auto found = animations_.find(key);
    return found == animations_.end() ? nullptr : &found->second->animation;
}

bool Layer::isAnimationRunning(const QString& key) const {
    const auto found = animations_.find(key);
    return found != animations_.end() && !found->second->ended;
}

void Layer::addAnimation(Animation animation, const QString& key) {
    if (const auto existing = animations_.find(key); existing != animations_.end()) {
        detach(existing, false);
    }
    auto* context = AnimationContext::current();
    if (animation.durationMs < 0) {
        // A negative duration means inheriting from the current context, else 250 ms.
        animation.durationMs = context ? context->duration() : kDefaultDurationMs;
    }
    if (animation.timing == TimingFunction::Default && context) {
        animation.timing = context->timingFunction();
    }
    // A missing from value starts at what is on screen now, so replacing a running animation does
    // not jump. A missing to value is the model value, usually just set by the caller. A keyframe
    // list replaces both.
    if (!animation.fromValue.isValid() && animation.values.isEmpty()) {
        animation.fromValue = presentationValue(animation.keyPath);
    }
    if (!animation.toValue.isValid() && animation.values.isEmpty()) {
        animation.toValue = modelValue(animation.keyPath);
    }

    auto running = std::make_unique<Running>();
    running->generation = nextGeneration_++;
    running->animation = std::move(animation);
    if (context) {
        running->group = context->state();
        // Pairs with the release in releaseGroup().
        running->group->retain();
    }
    const Animation& a = running->animation;
    running->current = a.values.isEmpty() ? a.fromValue : a.values.first();

    auto driver = std::make_unique<QVariantAnimation>();
    driver->setStartValue(0.0);
    driver->setEndValue(1.0);
    // Autoreversing doubles the run: 250 ms out and back takes 500 ms. A negative duration is
    // clamped to 0.
    driver->setDuration(std::max(0, a.durationMs) * (a.autoreverses ? 2 : 1));
    // A repeat count of zero or less becomes -1, which Qt treats as looping forever.
    driver->setLoopCount(a.repeatCount <= 0 ? -1 : a.repeatCount);
    // The handlers capture a weak pointer, the key and the generation, not the record. A destroyed
    // layer or a replacement record under the same key is then left alone.
    const std::weak_ptr<Layer> weak = weak_from_this();
    const quint64 generation = running->generation;
    QObject::connect(driver.get(), &QVariantAnimation::valueChanged, [weak, key, generation](const QVariant& v) {
        auto layer = weak.lock();
        if (!layer) return;
        const auto found = layer->animations_.find(key);
        if (found == layer->animations_.end() || found->second->generation != generation) return;
        Running& r = *found->second;
        qreal t = v.toReal();
        if (r.animation.autoreverses) {
            // Folds t into 0→1→0: t = 0.25 and t = 0.75 both give 0.5.
            t = t < 0.5 ? t * 2 : 2 - t * 2;
        }
        t = applyTiming(r.animation.timing, t);
        if (r.animation.values.isEmpty()) {
            r.current = interpolateValue(r.animation.fromValue, r.animation.toValue, t);
        } else {
            const auto& values = r.animation.values;
            // Three keyframes at t = 0.75 give scaled = 1.5, index 1, next 2, fraction 0.5. At t =
            // 1, index and next are both 2, so the last value shows.
            const qreal scaled = t * static_cast<qreal>(values.size() - 1);
            const auto index = std::min<qsizetype>(static_cast<qsizetype>(std::floor(scaled)), values.size() - 1);
            const auto next = std::min<qsizetype>(index + 1, values.size() - 1);
            r.current = interpolateValue(values[index], values[next], scaled - static_cast<qreal>(index));
        }
        layer->presented_[r.animation.keyPath] = r.current;
        layer->setNeedsDisplay();
    });
    QObject::connect(driver.get(), &QAbstractAnimation::finished, [weak, key, generation] {
        if (auto layer = weak.lock()) layer->finish(key, generation);
    });
    running->driver = std::move(driver);
    // Presents the starting value before the first tick, so the next paint does not flash the
    // model value.
    presented_[running->animation.keyPath] = running->current;
    // Takes the raw driver before the record moves into the map.
    auto* started = running->driver.get();
    animations_[key] = std::move(running);
    setNeedsDisplay();
    // Starts only once the record is in the map, because the value handler looks it up by key and
    // generation.
    started->start();
}

void Layer::finish(const QString& key, quint64 generation) {
    const auto found = animations_.find(key);
    // Signals from a replaced driver, or a second finish, are ignored.
    if (found == animations_.end() || found->second->generation != generation || found->second->ended) {
        return;
    }
    Running& r = *found->second;
    r.ended = true;
    const Animation& a = r.animation;
    // An autoreversing run ends back at its start value.
    const QVariant last = a.autoreverses ? (a.values.isEmpty() ? a.fromValue : a.values.first())
                                         : (a.values.isEmpty() ? a.toValue : a.values.last());
    if (a.holdsFinalValue()) {
        r.current = last;
        presented_[a.keyPath] = last;
        // Cleared before calling, so a later detach of this held record calls no completion a
        // second time.
        auto completion = r.animation.completion;
        r.animation.completion = nullptr;
        r.releaseGroup();
        setNeedsDisplay();
        if (completion) completion(true);
        return;
    }
    detach(found, true);
}

void Layer::detach(std::map<QString, std::unique_ptr<Running>>::iterator it, bool finished) {
    std::unique_ptr<Running> running = std::move(it->second);
    animations_.erase(it);
    const QString keyPath = running->animation.keyPath;
    if (running->driver) {
        // Detaching may happen inside the driver's own finished() signal: delete it later.
        running->driver->disconnect();
        // Disconnected first, so stopping the driver reaches no handler.
        running->driver->stop();
        running->driver.release()->deleteLater();
    }
    // Drops the presented value, then hands the key path back to any other animation of that
    // property.
    presented_.erase(keyPath);
    // Another animation of the same property (under another key) keeps presenting its value.
    for (const auto& [otherKey, other] : animations_) {
        if (other->animation.keyPath == keyPath) {
            presented_[keyPath] = other->current;
        }
    }
    // The completion runs last, once the map and presented_ agree, so it may add a new animation
    // under the same key.
    auto completion = std::move(running->animation.completion);
    running->releaseGroup();
    setNeedsDisplay();
    if (completion) {
        completion(finished);
    }
}

void Layer::removeAnimation(const QString& key) {
    if (const auto found = animations_.find(key); found != animations_.end()) {
        detach(found, false);
    }
}

void Layer::removeAllAnimations() {
    while (!animations_.empty()) {
        detach(animations_.begin(), false);
    }
}

QRectF Layer::presentedFrame() const {
    const QRectF b = presented<QRectF>("bounds", bounds_);
    const QPointF p = presented<QPointF>("position", position_);
    // Same formula as frame(), but with the presented bounds and position, so moving or resizing
    // animations show.
    return {QPointF(p.x() - anchorPoint_.x() * b.width(), p.y() - anchorPoint_.y() * b.height()), b.size()};
}

void Layer::drawContent(QPainter& /*painter*/) const {}

void Layer::paintBackground(QPainter& painter) const {
    const QRectF rect(QPointF(0, 0), presented<QRectF>("bounds", bounds_).size());
    const qreal radius = presented<qreal>("cornerRadius", cornerRadius_);
    const QColor background = presented<QColor>("backgroundColor", backgroundColor_);
    // An invalid or fully transparent background is not filled at all.
    if (background.isValid() && background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        if (radius > 0) {
            painter.drawRoundedRect(rect, radius, radius);
        } else {
            painter.drawRect(rect);
        }
    }
}

void Layer::paintSublayers(QPainter& painter) const {
    for (const auto& sublayer : sublayers_) {
        sublayer->paint(painter);
    }
    // The border is drawn after the sublayers, so it stays on top of them.
    const qreal border = presented<qreal>("borderWidth", borderWidth_);
    if (border > 0) {
        const QRectF rect(QPointF(0, 0), presented<QRectF>("bounds", bounds_).size());
        const qreal radius = presented<qreal>("cornerRadius", cornerRadius_);
        QPen pen(presented<QColor>("borderColor", borderColor_), border);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Insets by half the stroke so the line lies inside the bounds: width 2 on 40x20 strokes
        // the rect (1, 1, 38, 18).
        const QRectF inset = rect.adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.drawRoundedRect(inset, radius, radius);
    }
}

void Layer::paint(QPainter& painter) const {
    // Being hidden, or having zero opacity, skips this layer together with all its sublayers.
    if (presented<bool>("hidden", hidden_)) {
        return;
    }
    const qreal opacity = presented<qreal>("opacity", opacity_);
    if (opacity <= 0) {
        return;
    }
    const QRectF frameRect = presentedFrame();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Multiplies with the opacity inherited from ancestors.
    painter.setOpacity(painter.opacity() * opacity);
    painter.translate(frameRect.topLeft());
    const qreal rotation = presented<qreal>("transform.rotation.z", rotation_);
    const qreal scale = presented<qreal>("transform.scale", scale_);
    // Rotates and scales around the anchor point by translating to it, transforming, and
    // translating back.
    if (rotation != 0 || scale != 1) {
        const QPointF anchor(anchorPoint_.x() * frameRect.width(), anchorPoint_.y() * frameRect.height());
        painter.translate(anchor);
        painter.rotate(rotation * 180.0 / M_PI);
        painter.scale(scale, scale);
        painter.translate(-anchor);
    }
    const QRectF local(QPointF(0, 0), frameRect.size());
    // The clip comes before the background, so it covers the background, contents, drawContent and
    // sublayers. IntersectClip keeps the clips of ancestors.
    if (masksToBounds_) {
        const qreal radius = presented<qreal>("cornerRadius", cornerRadius_);
        QPainterPath clip;
        clip.addRoundedRect(local, radius, radius);
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    paintBackground(painter);
    if (!contents_.isNull()) {
        painter.drawPixmap(local, contents_, QRectF(contents_.rect()));
    }
    // The bounds origin scrolls the content, as on the platform.
    const QRectF b = presented<QRectF>("bounds", bounds_);
    painter.translate(-b.topLeft());
    drawContent(painter);
    // Translates back before the sublayers, so the bounds origin shifts only drawContent, not the
    // sublayers.
    painter.translate(b.topLeft());
    paintSublayers(painter);
    painter.restore();
}

void clipToRootLayer(QPainter& painter, const Layer& root) {
    if (!root.masksToBounds()) {
        return;
    }
    // Uses presentation values, so animated bounds or an animated radius clip at their on-screen
    // size.
    const QRectF rect(QPointF(0, 0), root.presentationValue(QStringLiteral("bounds")).toRectF().size());
    const qreal radius = root.presentationValue(QStringLiteral("cornerRadius")).toReal();
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip, Qt::IntersectClip);
}

}  // namespace kit

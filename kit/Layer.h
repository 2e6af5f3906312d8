#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "kit/Animation.h"

class QPainter;
class QVariantAnimation;

namespace kit {

class Layer;
using LayerPtr = std::shared_ptr<Layer>;
class AnimationGroupState;

// A drawing layer painted by its host widget. Geometry follows the platform's model (position of the
// anchor point in the superlayer, bounds, anchor point, default centre) in Qt's coordinates, where y
// grows downwards: callers translate geometry written for a y-up space, the layer does not flip it.
// Properties set directly change at once; animations change only what is presented. Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static LayerPtr make() { return LayerPtr(new Layer()); }
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    QRectF frame() const;
    void setFrame(const QRectF& frame);
    QRectF bounds() const { return bounds_; }
    void setBounds(const QRectF& bounds);
    QPointF position() const { return position_; }
    void setPosition(const QPointF& position);
    QPointF anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(const QPointF& anchor);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    qreal borderWidth() const { return borderWidth_; }
    void setBorderWidth(qreal width);
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    // Drawn scaled into the bounds.
    const QPixmap& contents() const { return contents_; }
    void setContents(const QPixmap& contents);

    void addSublayer(const LayerPtr& layer);
    void insertSublayer(const LayerPtr& layer, size_t index);
    void removeFromSuperlayer();
    const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
    LayerPtr superlayer() const { return superlayer_.lock(); }

    // Replaces any animation under the same key (whose completion then gets false). An animation that
    // holds its final value stays listed after it ends and keeps presenting that value until removed.
    void addAnimation(Animation animation, const QString& key);
    void removeAnimation(const QString& key);
    void removeAllAnimations();
    bool hasAnimation(const QString& key) const { return animations_.count(key) != 0; }
    std::vector<QString> animationKeys() const;
    const Animation* animation(const QString& key) const;
    bool isAnimationRunning(const QString& key) const;

    // Property access by key path ("opacity", "backgroundColor", "position", "bounds", "cornerRadius",
    // "borderColor", "borderWidth", "hidden", "transform.rotation.z", "transform.scale", and the
    // subclasses' own). modelValue is what was set; presentationValue is what is on screen now.
    virtual QVariant modelValue(const QString& keyPath) const;
    virtual bool setModelValue(const QString& keyPath, const QVariant& value);
    QVariant presentationValue(const QString& keyPath) const;

    // Paints the layer and its sublayers with their presented values; `painter` is in the
    // superlayer's coordinates.
    void paint(QPainter& painter) const;
    // Paints only this layer's background and border (a host that draws its own content between them).
    void paintBackground(QPainter& painter) const;
    void paintSublayers(QPainter& painter) const;

    // The widget that paints the tree this layer belongs to (set on the root layer by its host).
    void setHost(QWidget* host) { host_ = host; }
    QWidget* host() const;
    void setNeedsDisplay() const;

protected:
    Layer();
    // Draws what this kind of layer shows over its background, in its own bounds coordinates.
    virtual void drawContent(QPainter& painter) const;

    template <class T>
    T presented(const char* keyPath, const T& model) const {
        const auto found = presented_.find(QString::fromLatin1(keyPath));
        return found == presented_.end() ? model : found->second.template value<T>();
    }

private:
    struct Running;
    void finish(const QString& key, quint64 generation);
    void detach(std::map<QString, std::unique_ptr<Running>>::iterator it, bool finished);
    QRectF presentedFrame() const;

    QPointF position_;
    QRectF bounds_;
    QPointF anchorPoint_{0.5, 0.5};
    QColor backgroundColor_;
    qreal cornerRadius_ = 0;
    QColor borderColor_{Qt::black};
    qreal borderWidth_ = 0;
    qreal opacity_ = 1;
    bool hidden_ = false;
    bool masksToBounds_ = false;
    qreal rotation_ = 0;
    qreal scale_ = 1;
    QPixmap contents_;
    std::vector<LayerPtr> sublayers_;
    std::weak_ptr<Layer> superlayer_;
    QPointer<QWidget> host_;

    std::map<QString, std::unique_ptr<Running>> animations_;
    std::map<QString, QVariant> presented_;  // key path → value an animation shows
    quint64 nextGeneration_ = 1;
};

// A widget that owns its root layer (the kit's views and buttons): ensureLayer answers that layer
// instead of attaching a generic host.
class LayerOwner {
public:
    virtual ~LayerOwner() = default;
    virtual LayerPtr layer() = 0;
    virtual bool wantsLayer() const = 0;
};

// A root layer that masks to its bounds clips what its widget paints to those bounds, rounded by the
// corner radius (nested layers clip themselves in paint()).
void clipToRootLayer(QPainter& painter, const Layer& root);

}  // namespace kit

/*
 * Gives code-built views a one-time chain of set-up hooks, appearance notifications that start at
 * the first show, and layered painting. Painting goes in this order: the optional root layer's
 * background, then the view's own drawing, then the layer's sublayers. The hooks run from make(),
 * or at polish for a view constructed directly; setupDone_ keeps them to one run. lastAppearance_
 * stays empty until the first show, and until then the appearance signal is ignored.
 */
#include "kit/View.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

#include "kit/Appearance.h"

namespace kit {

View::View(QWidget* parent) : QWidget(parent) {
    // Changes that arrive before the first show are ignored, because the Show event reads the
    // current appearance itself.
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        if (lastAppearance_) {
            viewDidChangeEffectiveAppearance();
        }
    });
}

void View::runSetupHooks() {
    if (setupDone_) {
        return;
    }
    setupDone_ = true;
    setupUI();
    setupLayout();
    setupDataSource();
    setupHandlers();
    setupDefaults();
}

void View::setBackgroundColor(std::optional<QColor> color) {
    backgroundColor_ = std::move(color);
    update(rect());
}

QRectF View::flipRect(const QRectF& r) const {
    if (isFlipped()) {
        return r;
    }
    // Mirrors y within the view's height. With height 100, a rectangle at y 10 with height 20
    // becomes y 70.
    return {r.x(), height() - r.y() - r.height(), r.width(), r.height()};
}

LayerPtr View::layer() {
    if (!layer_) {
        layer_ = Layer::make();
        // The new layer starts out covering the whole view, and event() keeps its frame in step on
        // later resizes.
        layer_->setFrame(QRectF(QPointF(0, 0), size()));
        layer_->setHost(this);
    }
    return layer_;
}

void View::draw(QPainter& painter, const QRect& dirty) {
    if (backgroundColor_) {
        // Source replaces pixels, alpha included, so a translucent colour is copied rather than
        // blended. SourceOver is restored for the sublayers painted afterwards.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(dirty, *backgroundColor_);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void View::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (layer_ && !layer_->isHidden()) {
        clipToRootLayer(painter, *layer_);
    }
    if (layer_ && !layer_->isHidden()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setOpacity(layer_->presentationValue(QStringLiteral("opacity")).toReal());
        layer_->paintBackground(painter);
        painter.restore();
    }
    draw(painter, event->rect());
    if (layer_ && !layer_->isHidden()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setOpacity(layer_->presentationValue(QStringLiteral("opacity")).toReal());
        layer_->paintSublayers(painter);
    }
}

bool View::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
            // A view constructed directly instead of through make() still gets its hooks, before it shows.
            runSetupHooks();
            break;
        case QEvent::Show:
            if (!lastAppearance_) {
                viewDidChangeEffectiveAppearance();
            }
            break;
        case QEvent::Resize:
            if (layer_) {
                layer_->setFrame(QRectF(QPointF(0, 0), size()));
            }
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void View::viewDidChangeEffectiveAppearance() {
    const SystemAppearance appearance = Appearance::shared().effectiveAppearance();
    if (lastAppearance_ == appearance) {
        return;
    }
    lastAppearance_ = appearance;
    setupAppearance(appearance);
}

}  // namespace kit

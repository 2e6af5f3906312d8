/*
 * Builds and drives the two-arc gauge. initial() adds one transparent, clipping child view whose
 * layer holds the outer download arc (radius 42, width 24) and the inner upload arc (radius 36,
 * width 12), both empty at first. Each setter stores its new fraction and animates that arc's
 * strokeEnd from the previous fraction to the new one.
 */
#include "View/NetworkStateView.h"

#include <QPainterPath>

#include "Util/UIInfo.h"

namespace app {

NetworkStateView::NetworkStateView(QWidget* parent) : kit::View(parent) {}

void NetworkStateView::initial() { drawProcessView(); }

void NetworkStateView::drawProcessView() {
    if (processBarView_ != nullptr) return;
    processBarView_ = kit::View::make<kit::View>(this);
    processBarView_->setGeometry(rect());
    const auto container = processBarView_->layer();
    container->setFrame(QRectF(QPointF(0, 0), QSizeF(size())));
    container->setBackgroundColor(QColor(0, 0, 0, 0));
    container->setMasksToBounds(true);
    // Download is added first, so the upload arc, whose band lies inside the download band, is
    // drawn over it.
    container->addSublayer(makeProcessBar(downStateAnimateProcessBar_, 42, QStringLiteral("NetworkReceiveColor"), 24));
    container->addSublayer(makeProcessBar(upStateAnimateProcessBar_, 36, QStringLiteral("NetworkSentColor"), 12));
    processBarView_->show();
}

std::shared_ptr<kit::ShapeLayer> NetworkStateView::makeProcessBar(const std::shared_ptr<kit::ShapeLayer>& caLayer,
                                                                  double radius, const QString& color,
                                                                  double lineWidth) {
    // Qt's arc angles are counter-clockwise on screen like the y-up angles of the design, so the arc
    // from 210° sweeping 240° clockwise runs from the lower left over the top to the lower right.
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    path.arcMoveTo(circle, 210);
    path.arcTo(circle, 210, -240);
    caLayer->setFrame(QRectF(QPointF(0, 0), QSizeF(size())));
    caLayer->setPath(path);
    caLayer->setStrokeColor(UIInfo::defaults().nsColor(color, -1));
    caLayer->setLineWidth(lineWidth);
    caLayer->setFillColor(QColor(0, 0, 0, 0));
    // With both ends at 0 the arc shows nothing until a setter animates it.
    caLayer->setStrokeStart(0);
    caLayer->setStrokeEnd(0);
    return caLayer;
}

void NetworkStateView::updatePercentage(double value, const std::shared_ptr<kit::ShapeLayer>& caLayer, bool flag) {
    // Any running animation is dropped, so each update starts from the previous stored fraction
    // rather than from where the arc is drawn at that moment.
    caLayer->removeAllAnimations();
    // value is the start; the end is read back from the member the caller has just stored, picked
    // by flag: true for download, false for upload.
    auto animation = kit::Animation::basic(QStringLiteral("strokeEnd"), value,
                                           flag ? downloadStatePercentage_ : uploadStatePercentage_,
                                           animationDurationMs);
    animation.timing = kit::TimingFunction::Linear;
    animation.holdingFinalValue();
    caLayer->addAnimation(std::move(animation), flag ? QStringLiteral("path-down") : QStringLiteral("path-up"));
}

void NetworkStateView::setUploadStatePercentage(double value) {
    const double previous = uploadStatePercentage_;
    uploadStatePercentage_ = value;
    updatePercentage(previous, upStateAnimateProcessBar_, false);
}

// Setting download to 0.3 and then to 0.7 animates strokeEnd from 0 to 0.3, then from 0.3 to 0.7,
// over 100 ms each.
void NetworkStateView::setDownloadStatePercentage(double value) {
    const double previous = downloadStatePercentage_;
    downloadStatePercentage_ = value;
    updatePercentage(previous, downStateAnimateProcessBar_, true);
}

}  // namespace app

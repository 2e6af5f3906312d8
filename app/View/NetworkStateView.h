#pragma once

#include <QString>

#include <memory>

#include "kit/ShapeLayer.h"
#include "kit/View.h"

namespace app {

// The network gauge: two concentric arcs open at the bottom, filled to the download (outer, wide) and
// upload (inner, narrow) rates as fractions of a maximum. Each new fraction animates its arc from
// the previous one. Shows no text.
class NetworkStateView : public kit::View {
    Q_OBJECT
public:
    explicit NetworkStateView(QWidget* parent = nullptr);

    // Draws the gauge once, over the view's bounds at that moment; later calls change nothing.
    void initial();

    double uploadStatePercentage() const { return uploadStatePercentage_; }
    void setUploadStatePercentage(double value);
    double downloadStatePercentage() const { return downloadStatePercentage_; }
    void setDownloadStatePercentage(double value);

    QWidget* processBarView() const { return processBarView_; }
    const std::shared_ptr<kit::ShapeLayer>& downStateAnimateProcessBar() const { return downStateAnimateProcessBar_; }
    const std::shared_ptr<kit::ShapeLayer>& upStateAnimateProcessBar() const { return upStateAnimateProcessBar_; }

    static constexpr int animationDurationMs = 100;

private:
    void drawProcessView();
    std::shared_ptr<kit::ShapeLayer> makeProcessBar(const std::shared_ptr<kit::ShapeLayer>& caLayer, double radius,
                                                    const QString& color, double lineWidth = 3);
    void updatePercentage(double value, const std::shared_ptr<kit::ShapeLayer>& caLayer, bool flag);

    kit::View* processBarView_ = nullptr;
    const std::shared_ptr<kit::ShapeLayer> downStateAnimateProcessBar_ = kit::ShapeLayer::make();
    const std::shared_ptr<kit::ShapeLayer> upStateAnimateProcessBar_ = kit::ShapeLayer::make();
    double uploadStatePercentage_ = 0;
    double downloadStatePercentage_ = 0;
};

}  // namespace app

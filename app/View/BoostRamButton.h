#pragma once

#include <QColor>
#include <QList>

#include <memory>

#include "Util/MyUI.h"
#include "kit/Button.h"
#include "kit/GradientLayer.h"

// A rounded button that doubles as a progress bar: a gradient grows from the left edge across a flat
// background to `processValue` of the width, each new value animated from the previous one's full
// width. Styles are resolved when the button is made; initial() builds the look.
class BoostRamButton : public kit::Button {
    Q_OBJECT
public:
    explicit BoostRamButton(QWidget* parent = nullptr);

    MyUI fontStyle;
    QColor bgColor;
    MyUI animationBgStyle;
    QList<QColor> gradientColors;
    const std::shared_ptr<kit::GradientLayer>& gradientLayer() const { return gradientLayer_; }

    double processValue() const { return processValue_; }
    void setProcessValue(double value);

    // Rebuilds the look with an empty bar; may be called again at any time.
    void initial(qreal radius = 5);
    // Empties the bar (animated) and shows "Boost RAM".
    void reset();

private:
    void boosting(double previous);

    const std::shared_ptr<kit::GradientLayer> gradientLayer_ = kit::GradientLayer::make();
    double processValue_ = 0;
};

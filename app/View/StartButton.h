#pragma once

#include <QString>

#include <memory>

#include "Util/MyUI.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/ShapeLayer.h"

// The rounded action button of the feature screens. awakeFromNib builds its look once, in the style
// table's mode of that moment: a flat background in the light mode, the "MainGradualColors" gradient
// from left to right in any other. Only a flat button inverts on hover, and only while `status` is true.
// Made in code and never awakened, it has no layer set-up.
class StartButton : public kit::Button, public kit::Awakable {
    Q_OBJECT
public:
    explicit StartButton(QWidget* parent = nullptr);

    bool status = true;
    qreal radius = 24;
    // Resolved when the button is made, in the mode of that moment.
    MyUI normalStyle;
    MyUI hoverStyle;
    std::shared_ptr<kit::ShapeLayer> bgLayer = kit::ShapeLayer::make();

    void awakeFromNib() override;
    // Shows `newTitle` in the rest look and always plays the leave fade.
    void updateTitle(const QString& newTitle);

    void mouseEntered();
    void mouseExited();

private:
    bool hoverRuns() const;
    void restyleTitle(const MyUI& style);
    void bgLayerAnimation(bool state);
};

#pragma once

#include <QColor>

#include <functional>
#include <memory>

#include "kit/Builder.h"
#include "kit/ShapeLayer.h"
#include "kit/View.h"

// The on/off switch: a rounded, bordered track whose colour fades between off and on while a round knob
// slides to the far end (the right, or the top of a switch taller than wide). It never changes its own
// state: every click goes to `clickAction`, and the owner assigns `status`, which plays the transition.
// awakeFromNib builds the look; border and knob colours are read there only.
class SliderSwitch : public kit::View, public kit::Awakable {
    Q_OBJECT
public:
    explicit SliderSwitch(QWidget* parent = nullptr);
    ~SliderSwitch() override;

    qreal borderWidth = 1;
    QColor borderColor;
    QColor sliderTrackColor;
    QColor sliderTrackActiveColor;
    kit::View* sliderKnob() const { return sliderKnob_; }
    QColor knobColor;
    bool status() const { return status_; }
    // Every assignment, of the same value too, plays that state's transition.
    void setStatus(bool status);
    std::function<void(QWidget*)> clickAction;

    // Stores the five values only: later transitions read the track colours.
    void initial(qreal borderWidth, const QColor& borderColor, const QColor& sliderTrackColor,
                 const QColor& sliderTrackActiveColor, const QColor& knobColor);
    void updateStatus();
    void awakeFromNib() override;

    // The knob's top-left corner for a state, in this switch's coordinates.
    QPoint knobOrigin(bool on) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    kit::View* sliderKnob_;
    bool status_ = false;
};

#pragma once

#include <QScrollBar>

// The review screens' vertical scroller: the slot in the window background colour and the knob a slim
// rounded bar in the hover text colour, both read from the style table at each paint so they follow
// the light or dark look at the next redraw.
class QVScrollerView : public QScrollBar {
    Q_OBJECT
public:
    explicit QVScrollerView(QWidget* parent = nullptr);

    // The rounded bar drawn for a knob rectangle: 3 points in from left and right, radius 3.
    static QRectF knobBar(const QRect& knob);

protected:
    void paintEvent(QPaintEvent* event) override;
};

#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

// The review screens' vertical scroller: the slot in the window background colour and the knob a slim
// rounded bar in the hover text colour, both read from the style table at each paint so they follow
// the light or dark look at the next redraw.
class QVScrollerView : public QScrollBar {
    Q_OBJECT
public:
    explicit QVScrollerView(QWidget* parent = nullptr);

    // The rounded bar drawn for a knob rectangle: 3 points in from left and right, radius 3.
    static QRectF knobBar(const QRect& knob);
    // A results screen's list: no background or frame of its own, and this scroller (put in once, so
    // a restyle keeps it).
    static void styleList(QAbstractScrollArea* list);

protected:
    void paintEvent(QPaintEvent* event) override;
};

#include "View/QVScrollerView.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

#include "Util/UIInfo.h"

QVScrollerView::QVScrollerView(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

QRectF QVScrollerView::knobBar(const QRect& knob) { return QRectF(knob).adjusted(3, 0, -3, 0); }

void QVScrollerView::styleList(QAbstractScrollArea* list) {
    list->viewport()->setAutoFillBackground(false);
    list->setFrameShape(QFrame::NoFrame);
    if (!qobject_cast<QVScrollerView*>(list->verticalScrollBar())) {
        list->setVerticalScrollBar(new QVScrollerView());
    }
}

void QVScrollerView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The slot: the whole scroller in the window background colour, over the style's own slot.
    painter.fillRect(rect(), UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")));
    // The style's knob, then the rounded bar over it (the style's knob is not erased first).
    option.subControls = QStyle::SC_ScrollBarSlider;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    const QRect knob = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (knob.isEmpty()) {
        return;
    }
    QPainterPath bar;
    bar.addRoundedRect(knobBar(knob), 3, 3);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(bar, UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor")));
}

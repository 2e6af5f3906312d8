#include "View/MaskView.h"

#include <QMouseEvent>
#include <QPainter>

MaskView::MaskView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setFocusPolicy(Qt::ClickFocus);
}

void MaskView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0, 0, 0, 51));
}

void MaskView::mousePressEvent(QMouseEvent* event) {
    // Accepted and never handed to the base: Qt passes an ignored press on to the widget below.
    event->accept();
    if (delegate) {
        delegate->maskViewClicked();
    }
    if (clickedAction) {
        clickedAction();
    }
}

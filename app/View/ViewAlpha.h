#pragma once

#include <QtGlobal>

class QWidget;

// A whole view's alpha value: below 1 the view and its subviews draw through one opacity effect; 1
// takes the effect away. Main thread only.
void setViewAlpha(QWidget* view, qreal alpha);
// 1 when the view draws without an opacity effect.
qreal viewAlpha(const QWidget* view);

/*
 * Paints the whole rect, not only the dirty area, without calling the base class's draw().
 */
#include "View/PopoverBackgroundView.h"

#include <QPainter>

#include "Util/UIInfo.h"

void PopoverBackgroundView::draw(QPainter& painter, const QRect& /*dirty*/) {
    painter.fillRect(rect(), UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")));
}

#include "View/LineView.h"

#include <QPainter>

#include "Util/UIInfo.h"

void LineView::draw(QPainter& painter, const QRect& dirty) {
    kit::View::draw(painter, dirty);
    const QColor colour = UIInfo::defaults().nsColor(QStringLiteral("LineViewColor"));
    const kit::LayerPtr root = layer();
    if (root->backgroundColor() != colour) {
        // The layer's background was painted before this pass in the old colour: fill the new one now.
        // Storing it asks for one more pass, which finds the colour unchanged.
        root->setBackgroundColor(colour);
        painter.fillRect(rect(), colour);
    }
}

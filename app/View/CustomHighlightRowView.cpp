/*
 * Stores a row's selection colour and paints it onto the row's backing layer, creating that layer
 * when needed.
 */
#include "View/CustomHighlightRowView.h"

#include "kit/Backgrounds.h"

CustomHighlightRowView::CustomHighlightRowView(QWidget* parent) : kit::TableRowView(parent) {}

void CustomHighlightRowView::setTableSelectColor(const QColor& color) {
    tableSelectColor = color;
    if (auto layer = kit::ensureLayer(this)) {
        layer->setBackgroundColor(color);
    }
}

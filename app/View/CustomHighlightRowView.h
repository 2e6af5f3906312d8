#pragma once

#include <QColor>

#include "kit/TableCellView.h"

// An older row view that colours its backing layer instead of drawing.
class CustomHighlightRowView : public kit::TableRowView {
    Q_OBJECT
public:
    explicit CustomHighlightRowView(QWidget* parent = nullptr);

    QColor tableSelectColor{255, 255, 255, 0};
    // Stores the colour, makes the view layer-backed and gives the layer the colour.
    void setTableSelectColor(const QColor& color);
};

#pragma once

#include <QColor>

#include "kit/TableCellView.h"

// The row view of the feature lists: a selected row is filled with `tableSelectColor`, an unselected
// one draws nothing, so rows stay transparent and cells draw their own selection.
class CustomHighlineRowView : public kit::TableRowView {
    Q_OBJECT
public:
    explicit CustomHighlineRowView(QWidget* parent = nullptr);

    QColor tableSelectColor{Qt::white};
    void setTableSelectColor(const QColor& color) { tableSelectColor = color; }
    bool takeLookOf(const kit::TableRowView& fresh) override;

protected:
    void draw(QPainter& painter, const QRect& dirty) override;
    void childEvent(QChildEvent* event) override;
};

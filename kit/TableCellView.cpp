#include "kit/TableCellView.h"

#include <QLabel>
#include <QPainter>
#include <QPaintEvent>

#include <typeinfo>

namespace kit {

TableCellView::TableCellView(QWidget* parent) : QWidget(parent) {}

TableRowView::TableRowView(QWidget* parent) : QWidget(parent) {}

// Repaints only when the state actually changes.
void TableRowView::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

bool TableRowView::takeLookOf(const TableRowView& fresh) {
    // Exact dynamic types are compared, so a subclass on either side answers false unless it
    // overrides this.
    return typeid(*this) == typeid(TableRowView) && typeid(fresh) == typeid(TableRowView);
}

void TableRowView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    draw(painter, event->rect());
}

void TableRowView::draw(QPainter& painter, const QRect& dirty) {
    if (selected_) {
        // Only the dirty rect is filled, so partial repaints stay inside the region being redrawn.
        painter.fillRect(dirty, palette().color(QPalette::Highlight));
    }
}

}  // namespace kit

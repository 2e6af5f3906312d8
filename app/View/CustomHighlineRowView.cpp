#include "View/CustomHighlineRowView.h"

#include <QChildEvent>
#include <QPainter>
#include <QWidget>

#include <typeinfo>

CustomHighlineRowView::CustomHighlineRowView(QWidget* parent) : kit::TableRowView(parent) {}

bool CustomHighlineRowView::takeLookOf(const kit::TableRowView& fresh) {
    // The lists give each row a new one that differs only in its selection colour.
    if (typeid(*this) != typeid(CustomHighlineRowView) || typeid(fresh) != typeid(CustomHighlineRowView)) return false;
    setTableSelectColor(static_cast<const CustomHighlineRowView&>(fresh).tableSelectColor);
    update();
    return true;
}

void CustomHighlineRowView::draw(QPainter& painter, const QRect& dirty) {
    // The fill replaces whatever lies under the row (a copy, not a blend); a clear fill leaves the
    // row transparent, which here means painting nothing over the list's background.
    if (isSelected() && tableSelectColor.alpha() > 0) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(dirty, tableSelectColor);
    }
}

void CustomHighlineRowView::childEvent(QChildEvent* event) {
    // A banner subview some row views get is hidden; every other subview keeps its frame.
    if (event->added() && event->child()->isWidgetType()) {
        auto* child = static_cast<QWidget*>(event->child());
        if (child->objectName() == QLatin1String("NSBannerView") ||
            qstrcmp(child->metaObject()->className(), "NSBannerView") == 0) {
            child->hide();
        }
    }
    kit::TableRowView::childEvent(event);
}

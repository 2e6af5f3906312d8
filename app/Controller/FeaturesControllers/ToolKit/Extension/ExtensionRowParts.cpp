/*
 * Sizes a table cell to a fixed 46-point row and adds the parts the extensions lists share, each
 * found later by its object name: a full-size backdrop panel, a 28-point icon and a title label,
 * returned together for the caller to fill.
 */
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionRowParts.h"

namespace extensionrows {

Parts make(kit::TableCellView* cell, const char* identifier, int width, int titleWidth, kit::LineBreakMode titleBreak) {
    cell->setIdentifier(QString::fromLatin1(identifier));
    cell->resize(width, 46);
    Parts parts;
    parts.panel = new QWidget(cell);
    parts.panel->setObjectName(QStringLiteral("bgView"));
    parts.panel->setGeometry(0, 0, width, 46);
    // Made first, so the icon and title stack above it, and clicks on it pass through to the cell.
    parts.panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    parts.icon = new kit::ImageView(cell);
    parts.icon->setObjectName(QStringLiteral("iconView"));
    parts.icon->setGeometry(14, 9, 28, 28);
    parts.icon->setImageScaling(kit::ImageScaling::ProportionallyDown);
    parts.title = new kit::TextField(cell);
    parts.title->setObjectName(QStringLiteral("titleLabel"));
    parts.title->setGeometry(52, 13, titleWidth, 20);
    parts.title->setLineBreakMode(titleBreak);
    return parts;
}

}  // namespace extensionrows

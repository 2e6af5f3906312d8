/*
 * Customises the outline list: frameOfCell() passes the base class's frame through pulledFrame(),
 * and makeView() gives the disclosure button the bundle arrows.
 */
#include "View/MyOutlineView.h"

#include <algorithm>

MyOutlineView::MyOutlineView(QWidget* parent) : kit::OutlineView(parent) {}

QRect MyOutlineView::pulledFrame(const QRect& base, int column) const {
    // Other columns and null frames pass through unchanged.
    if (column != 0 || base.isNull()) {
        return base;
    }
    int pull = outlineCellWidth;
    // The full pull is cut where it would leave less than the margin: a cell at x 10 is pulled 4
    // to x 6, and one at x 4 is not pulled at all.
    if (base.x() - outlineCellWidth < outlineMinLeftMargin) {
        pull = std::max(0, base.x() - outlineMinLeftMargin);
    }
    // The left edge moves, the right edge stays.
    return base.adjusted(-pull, 0, 0, 0);
}

QRect MyOutlineView::frameOfCell(int column, int row) const {
    return pulledFrame(kit::OutlineView::frameOfCell(column, row), column);
}

QWidget* MyOutlineView::makeView(const QString& identifier, const void* owner) {
    QWidget* view = kit::OutlineView::makeView(identifier, owner);
    auto* button = identifier == DisclosureButtonKey ? qobject_cast<kit::DisclosureButton*>(view) : nullptr;
    if (!button) {
        return view;
    }
    button->image = kit::Image::named(QStringLiteral("RightArrow"));
    button->alternateImage = kit::Image::named(QStringLiteral("DownArrow"));
    // A size is set only on an image that was found: the right arrow 5 wide and 8 high, the down
    // arrow 8 by 5.
    if (!button->image.isNull()) {
        button->image.setSize(QSize(5, 8));
    }
    if (!button->alternateImage.isNull()) {
        button->alternateImage.setSize(QSize(8, 5));
    }
    button->scaleProportionallyDown = true;
    button->update();
    return view;
}

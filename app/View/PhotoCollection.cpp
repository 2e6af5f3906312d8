/*
 * Records the item under a context-menu press before the base class builds the menu, clearing it
 * first so that empty space leaves none.
 */
#include "View/PhotoCollection.h"

#include <QContextMenuEvent>

PhotoCollection::PhotoCollection(QWidget* parent) : kit::CollectionView(parent) {}

QMenu* PhotoCollection::menuForEvent(QContextMenuEvent* event) {
    clickedIndex.reset();
    if (event) {
        const int index = indexAtPoint(event->pos());
        if (index >= 0) clickedIndex = index;
    }
    return kit::CollectionView::menuForEvent(event);
}

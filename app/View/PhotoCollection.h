#pragma once

#include "kit/CollectionView.h"

#include <optional>

// The similar-image review screen's thumbnail grid: remembers the item under the pointer at the last
// context-menu request, so the menu's commands act on that picture. Main thread only.
class PhotoCollection : public kit::CollectionView {
    Q_OBJECT
public:
    explicit PhotoCollection(QWidget* parent = nullptr);

    // The item under the pointer at the last context-menu request; none over empty space.
    std::optional<int> clickedIndex;

    QMenu* menuForEvent(QContextMenuEvent* event) override;
};

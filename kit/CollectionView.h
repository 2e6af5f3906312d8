#pragma once

#include <QAbstractScrollArea>
#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QSize>

#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

#include "kit/ViewController.h"



namespace kit {

class CollectionView;

// One cell of a grid: a controller whose view shows one item. Items are made by a registered factory,
// pooled by identifier and handed out again (with awakeFromNib()); their views' show events give
// viewWillAppear/viewDidAppear as for any controller.
class CollectionViewItem : public ViewController {
    Q_OBJECT
public:
    explicit CollectionViewItem(QObject* parent = nullptr);

    QString identifier() const { return identifier_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    // A press on the item's view (after the grid's own click handling).
    virtual void mouseDown(QMouseEvent* /*event*/) {}

    QWidget* imageView = nullptr;  // optional outlets, set by the builder
    QWidget* textField = nullptr;

private:
    friend class CollectionView;
    QString identifier_;
    bool selected_ = false;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItems(CollectionView& collectionView) = 0;
    // Usually collectionView.makeItem(identifier, index) filled for the index.
    virtual CollectionViewItem* item(CollectionView& collectionView, int index) = 0;
};

class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    // The grid is uniform: the size of item 0 applies to all.
    virtual QSize sizeForItem(CollectionView& collectionView, int index);
    virtual bool shouldSelectItem(CollectionView& /*collectionView*/, int /*index*/) { return true; }
    virtual void didSelectItem(CollectionView& /*collectionView*/, int /*index*/) {}
};

// A grid of equal items in rows, left to right then top to bottom, with fixed spacing and insets.
// Only items inside the viewport have a live item. Main thread only.
class CollectionView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using ItemFactory = std::function<CollectionViewItem*()>;

    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    void setDataSource(CollectionViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(CollectionViewDelegate* delegate) { delegate_ = delegate; }

    void registerItem(const QString& identifier, ItemFactory factory);
    CollectionViewItem* makeItem(const QString& identifier, int index);

    QSize itemSize() const { return itemSize_; }
    void setItemSize(const QSize& size) { itemSize_ = size; }
    int minimumInteritemSpacing() const { return interitem_; }
    void setMinimumInteritemSpacing(int spacing) { interitem_ = spacing; }
    int minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(int spacing) { lineSpacing_ = spacing; }
    QMargins sectionInset() const { return inset_; }
    void setSectionInset(const QMargins& inset) { inset_ = inset; }

    int numberOfItems() const { return count_; }
    int columns() const;
    // Content coordinates (unscrolled).
    QRect frameForItem(int index) const;
    // The item whose frame holds the viewport point (lowest index first), or -1.
    int indexAtPoint(const QPoint& viewportPoint) const;
    // The live item at an index, or null off screen.
    CollectionViewItem* itemAtIndex(int index) const;
    int indexForItem(const CollectionViewItem* item) const;

    void reloadData();
    void reloadItems(const std::vector<int>& indexes);
    void scrollToItem(int index);

    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    void setAllowsEmptySelection(bool allows) { allowsEmptySelection_ = allows; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    const std::set<int>& selectionIndexes() const { return selection_; }
    void selectItem(int index);
    void deselectAll();

    // The context menu shown on a right click; subclasses may note what lies under the pointer first.
    void setMenu(QMenu* menu) { menu_ = menu; }
    virtual QMenu* menuForEvent(QContextMenuEvent* event);

    int liveItemCount() const { return static_cast<int>(live_.size()); }
    int pooledItemCount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QSize cellSize() const;
    void updateGeometry();
    void layoutItems();
    void recycle(CollectionViewItem* item);

    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* delegate_ = nullptr;
    std::unordered_map<QString, ItemFactory> factories_;
    std::unordered_map<QString, std::vector<CollectionViewItem*>> pools_;
    std::unordered_map<int, CollectionViewItem*> live_;
    QSize itemSize_{150, 150};
    int interitem_ = 10;
    int lineSpacing_ = 10;
    QMargins inset_;
    int count_ = 0;
    QSize cachedCell_;
    bool selectable_ = false;
    bool allowsEmptySelection_ = true;
    bool allowsMultipleSelection_ = false;
    std::set<int> selection_;
    QPointer<QMenu> menu_;
};

}  // namespace kit

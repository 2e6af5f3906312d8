#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "View/PhotoCollectionView.h"
#include "engine/core/FileInformation.h"
#include "kit/CollectionView.h"

// Data source and delegate of the similar-image review screen's thumbnail grid: one 150 × 150 item per
// picture of the chosen group, sorted by name, date or size in a copy of its own (the group's first
// picture stays the first of the group's children); equal keys keep their order. Each item gets the
// owner's check callback. Never changes a record. Main thread only.
class PhotoCollectionInfoDD : public kit::CollectionViewDataSource, public kit::CollectionViewDelegate {
public:
    static constexpr const char* itemIdentifier = "photoItemIdentifier";

    PhotoCollectionInfoDD(std::vector<kelvra::FileInformationPtr> data, FilterDataDelegate* filterDataDelegate);

    std::vector<kelvra::FileInformationPtr> data;
    FilterDataDelegate* filterDataDelegate;
    QString keyword;
    QString sortDirection = QStringLiteral("Descending");
    QString sortBy = QStringLiteral("Size");
    std::function<void(QObject*)> detailCheckAction;
    std::map<int, QPointer<PhotoCollectionView>> rowCells;

    // Empties the item map; takes `newData` when it is not empty or `flag` is set; sorts again.
    void reloadData(std::vector<kelvra::FileInformationPtr> newData = {}, bool flag = false);
    void eraseData();
    // "name", "date" or "size" (any case); ascending only for exactly "Ascending". Remembers both.
    void sortData(const QString& direction, const QString& by);
    void setView(PhotoCollectionView* cell, const kelvra::FileInformationPtr& info);

    int numberOfItems(kit::CollectionView& collectionView) override;
    kit::CollectionViewItem* item(kit::CollectionView& collectionView, int index) override;
    QSize sizeForItem(kit::CollectionView& collectionView, int index) override;
};

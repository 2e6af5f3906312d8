#pragma once

#include "Controller/FeatureCellClickedDelegate.h"
#include "Controller/FeatureModel.h"
#include "kit/TableView.h"

#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class FeatureCellView;

// Data source and delegate of the sidebar: one 94-point row per feature, each row view rebuilt when
// it is handed out and drawn selected when its row is `selectedIndex`. Main thread only.
class FeaturesObject : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    FeaturesObject(std::vector<std::shared_ptr<FeatureModel>> data, QString cellName,
                   FeatureCellClickedDelegate* delegate);
    virtual ~FeaturesObject() = default;

    std::vector<std::shared_ptr<FeatureModel>> data;
    QString cellName;
    FeatureCellClickedDelegate* delegate;  // not owned: the main window content outlives the sidebar
    // The row view last handed out per row. The kit reuses row views while the list scrolls, so an
    // entry may show another row by now: cellShowing() answers only a view that still shows its row.
    std::map<int, QPointer<FeatureCellView>> rowCell;
    int selectedIndex = 0;

    // Replaces the rows and forgets the handed-out views; the owner reloads the table.
    virtual void reloadData(std::vector<std::shared_ptr<FeatureModel>> newData);
    FeatureCellView* cellShowing(int row) const;

    int numberOfRows(kit::TableView& tableView) override;
    int heightOfRow(kit::TableView& tableView, int row) override;
    bool shouldSelectRow(kit::TableView& /*tableView*/, int /*row*/) override { return true; }
    QWidget* viewFor(kit::TableView& tableView, const kit::TableColumn* column, int row) override;
};

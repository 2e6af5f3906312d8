/*
 * Feeds the sidebar table from a list of feature models. It remembers which row view it handed out
 * for each row, so the main view can restyle a visible row without reloading the table.
 */
#include "Controller/FeaturesObject.h"

#include "View/FeatureCellView.h"

FeaturesObject::FeaturesObject(std::vector<std::shared_ptr<FeatureModel>> data, QString cellName,
                               FeatureCellClickedDelegate* delegate)
    : data(std::move(data)), cellName(std::move(cellName)), delegate(delegate) {}

void FeaturesObject::reloadData(std::vector<std::shared_ptr<FeatureModel>> newData) {
    data = std::move(newData);
    // The old views may now stand for other features, so every entry is dropped.
    rowCell.clear();
}

FeatureCellView* FeaturesObject::cellShowing(int row) const {
    const auto found = rowCell.find(row);
    // A null entry means the view was deleted; a different index means the table reused the view
    // for another row.
    if (found == rowCell.end() || !found->second || found->second->index != row) {
        return nullptr;
    }
    return found->second;
}

int FeaturesObject::numberOfRows(kit::TableView& /*tableView*/) {
    return static_cast<int>(data.size());
}

int FeaturesObject::heightOfRow(kit::TableView& /*tableView*/, int /*row*/) {
    return 94;
}

QWidget* FeaturesObject::viewFor(kit::TableView& tableView, const kit::TableColumn* /*column*/, int row) {
    if (row < 0 || row >= static_cast<int>(data.size())) {
        return nullptr;
    }
    auto* cell = qobject_cast<FeatureCellView*>(tableView.makeView(cellName, this));
    if (!cell) {
        return nullptr;
    }
    // These fields are set before awakeFromNib runs, so it sees this row's model, index and
    // delegate.
    cell->data = data[static_cast<size_t>(row)];
    cell->index = row;
    cell->delegate = delegate;
    cell->awakeFromNib();
    cell->setIsSelected(row == selectedIndex);
    rowCell[row] = cell;
    return cell;
}

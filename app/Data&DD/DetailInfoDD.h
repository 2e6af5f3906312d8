#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Service/ScanService/RootScanService/DetailCheckDelegate.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "View/DetailInfoCellView.h"
#include "engine/core/FileInformation.h"
#include "kit/OutlineView.h"

// Data source and delegate of a results screen's detail outline: the chosen category's file records,
// shown as the top-level records of non-zero size that match the keyword, sorted by name or size, with
// their visible children (state −2 left out) in stored order. The outline never selects a row: a click
// goes to `selectAction`, and the owner keeps the current row in `currentIndex`.
//
// Every operation calls the others through their virtual slots, so a derived list's filter, sort or
// cell filling applies. Main thread only.
class DetailInfoDD : public kit::OutlineViewDataSource, public kit::OutlineViewDelegate {
public:
    DetailInfoDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight, FilterDataDelegate* delegate,
                 DetailCheckDelegate* detailCheckDelegate);
    ~DetailInfoDD() override = default;

    std::vector<kelvra::FileInformationPtr> data;
    std::vector<kelvra::FileInformationPtr> filteredData;
    QString keyword;
    QString sortDirection = QStringLiteral("Descending");
    QString sortBy = QStringLiteral("Size");
    QString cellName = QStringLiteral("DetailInfoCell");
    int rowHeight;
    FilterDataDelegate* delegate;
    DetailCheckDelegate* detailCheckDelegate;
    std::function<void(CheckButton*)> detailCheckAction;
    int currentIndex = 0;
    std::vector<QPointer<DetailInfoCellView>> cells;  // the outline owns the cells
    std::function<void(const kelvra::FileInformationPtr&)> selectAction;

    // A results screen's list, made at the first call: rows `rowHeight` high, no check delegate, a click
    // going to `select` and a box to `check`, shown by `outline`. Later calls give the list as it is.
    static DetailInfoDD& attach(std::unique_ptr<DetailInfoDD>& list, kit::OutlineView* outline, int rowHeight,
                                FilterDataDelegate* delegate,
                                std::function<void(const kelvra::FileInformationPtr&)> select,
                                std::function<void(CheckButton*)> check);

    // With both defaults: filter and sort the current records again; `flag` true takes `details` even empty.
    virtual void reloadData(std::vector<kelvra::FileInformationPtr> details = {}, bool flag = false);
    virtual void eraseData();
    virtual void filterData(const QString& word);
    virtual void sortData(const QString& direction, const QString& by);
    virtual void updateCellView(DetailInfoCellView* cell, const kelvra::FileInformationPtr& info,
                                kit::OutlineView& outlineView, const kit::OutlineItem& item);

    int numberOfChildren(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    kit::OutlineItem child(kit::OutlineView& outlineView, int index, const kit::OutlineItem& item) override;
    bool isItemExpandable(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    QWidget* viewFor(kit::OutlineView& outlineView, const kit::TableColumn* column,
                     const kit::OutlineItem& item) override;
    int heightOfRowByItem(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    int uniformHeightOfRows(kit::OutlineView& outlineView) override;
    bool shouldSelectItem(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    kit::TableRowView* rowViewForItem(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    bool isGroupItem(kit::OutlineView&, const kit::OutlineItem&) override { return false; }
    bool shouldShowOutlineCellForItem(kit::OutlineView&, const kit::OutlineItem&) override { return true; }

    // The rows `filterData` and `sortData` would list for `records`: those of non-zero size whose raw title
    // holds `word`, in the given order. Touches nothing shared, so a large list can be prepared off the
    // GUI thread.
    static std::vector<kelvra::FileInformationPtr> listedRecords(const std::vector<kelvra::FileInformationPtr>& records,
                                                                 const QString& word, const QString& direction,
                                                                 const QString& by);
    // Takes `records` and their prepared `listed` rows as `data` and `filteredData` and tells the
    // delegate, as `reloadData` does after filtering and sorting; the lists replaced are handed back
    // so the caller can let them go where it likes.
    std::pair<std::vector<kelvra::FileInformationPtr>, std::vector<kelvra::FileInformationPtr>> takeListed(
        std::vector<kelvra::FileInformationPtr> records, std::vector<kelvra::FileInformationPtr> listed);

    // The children the outline shows: `childrens` without those of state −2, in stored order.
    const std::vector<kelvra::FileInformationPtr>& visibleChildren(const kelvra::FileInformationPtr& record);

    static kelvra::FileInformationPtr recordOf(const kit::OutlineItem& item);
    static kit::OutlineItem itemOf(const kelvra::FileInformationPtr& record);

private:
    // Worked out when the outline asks for a count and reused for its child() calls; dropped at reload.
    std::unordered_map<const kelvra::FileInformation*, std::vector<kelvra::FileInformationPtr>> visible_;
};

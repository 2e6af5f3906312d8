#pragma once

#include "Data&DD/DetailInfoDD.h"

// The kinds and records of one browser in the privacy results: kinds with records, searched by their
// own titles only, sorted by title or record count; a kind shows "<n> Items", a record no size.
class PrivacyDetailInfoDD : public DetailInfoDD {
public:
    PrivacyDetailInfoDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight, FilterDataDelegate* delegate,
                        DetailCheckDelegate* detailCheckDelegate);

    void filterData(const QString& word) override;
    void sortData(const QString& direction, const QString& by) override;
    void updateCellView(DetailInfoCellView* cell, const kelvra::FileInformationPtr& info, kit::OutlineView& outlineView,
                        const kit::OutlineItem& item) override;
    bool isItemExpandable(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    // A kind's rows are its records as they stand: privacy records are never marked removed, so the
    // outline asks the kind's own list and no copy of a long history is made at each reload.
    int numberOfChildren(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    kit::OutlineItem child(kit::OutlineView& outlineView, int index, const kit::OutlineItem& item) override;
    // Records have no children (category, kind, record): an open kind's rows are placed by number.
    bool childrenAreLeaves(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& /*item*/) override { return true; }
};

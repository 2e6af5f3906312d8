#pragma once

#include "Data&DD/DetailInfoDD.h"

// The duplicate finder's group outline: groups at the top level, their copies below. A group row has
// no reveal button (a group has no place of its own); copy rows have one. Each row's check box is
// named after the row's title for assistive technology. Main thread only.
class DuplicateDetailInfoDD : public DetailInfoDD {
public:
    DuplicateDetailInfoDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight, FilterDataDelegate* delegate,
                          DetailCheckDelegate* detailCheckDelegate);

    QWidget* viewFor(kit::OutlineView& outlineView, const kit::TableColumn* column,
                     const kit::OutlineItem& item) override;
};

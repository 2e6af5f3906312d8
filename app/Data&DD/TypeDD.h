#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "kit/OutlineView.h"

// Data source and delegate of the large and old files review screen's left outline: three fixed
// groups ("By Type", "By Date", "By Size") of fixed rows, each row bound by the screen to the scan
// result's child category of the same title. The outline never selects a row: a click on a category
// row goes to `rowSelectAction` with its outline row (group rows count), and the screen keeps the
// chosen row in `currentIndex`. Main thread only.
class TypeDD : public kit::OutlineViewDataSource, public kit::OutlineViewDelegate {
public:
    static inline const QString typeCellName = QStringLiteral("TypeCell");
    static inline const QString detailCellName = QStringLiteral("DetailCell");

    // One category row.
    class TypeDetailModel {
    public:
        explicit TypeDetailModel(std::string name);

        std::string name;
        std::int64_t size = 0;
        kelvra::CategoryInformationPtr categoryInfo;
        std::vector<kelvra::FileInformationPtr> fileInformation;

        // The bound category's state from its files (1 all ticked, 0 none, -1 otherwise, also for no
        // files) and the row's size from the category; nothing without a category.
        void updateCategoryInfo();
    };
    using TypeDetailModelPtr = std::shared_ptr<TypeDetailModel>;

    // One group; held by pointer so the outline can tell groups apart by identity.
    struct TypeModel {
        std::string typeName;
        std::vector<TypeDetailModelPtr> details;
    };
    using TypeModelPtr = std::shared_ptr<TypeModel>;

    explicit TypeDD(int rowHeight);
    ~TypeDD() override = default;

    std::vector<TypeModelPtr> data;
    int rowHeight;
    std::function<void(int)> rowSelectAction;
    int currentIndex = 0;

    // Refreshes every row, then calls `completion` once with 0, before returning.
    virtual void updateData(const std::function<void(std::int64_t)>& completion);

    int numberOfChildren(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    kit::OutlineItem child(kit::OutlineView& outlineView, int index, const kit::OutlineItem& item) override;
    bool isItemExpandable(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    QWidget* viewFor(kit::OutlineView& outlineView, const kit::TableColumn* column,
                     const kit::OutlineItem& item) override;
    int heightOfRowByItem(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    bool shouldSelectItem(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    kit::TableRowView* rowViewForItem(kit::OutlineView& outlineView, const kit::OutlineItem& item) override;
    bool isGroupItem(kit::OutlineView&, const kit::OutlineItem&) override { return false; }

    // The group or row an outline item stands for; null for anything else.
    TypeModelPtr groupOf(const kit::OutlineItem& item) const;
    TypeDetailModelPtr rowOf(const kit::OutlineItem& item) const;

private:
    std::vector<std::string> typeList_;
    std::vector<std::vector<std::string>> lists_;
};

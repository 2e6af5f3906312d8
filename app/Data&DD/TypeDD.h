#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/CategoryInformation.h"
#include "kit/OutlineView.h"

// Data source and delegate of the large and old files review screen's left outline: three fixed
// groups ("By Type", "By Date", "By Size") of fixed rows, each row bound by the screen to the scan
// result's child category of the same title. The outline never selects a row: a click on a category
// row goes to `rowSelectAction` with its outline row (group rows count), and the screen keeps the
// chosen row in `currentIndex`.
//
// A row keeps running counts of its category's ticked and unticked files, so a tick re-derives the
// twelve states without walking their files. The counts follow the changes reported through
// `fileStateChanged`; a state written behind the source's back is seen once the rows are bound and
// counted again. Main thread only, but for `tally`.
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
        // files) and the row's size from the category; nothing without a category. Counts the files.
        void updateCategoryInfo();

    private:
        friend class TypeDD;
        // The state and size from the counts kept for `countedFor`.
        void applyCounts();

        const kelvra::CategoryInformation* countedFor = nullptr;  // the category the counts are of
        std::int64_t ticked = 0;
        std::int64_t unticked = 0;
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

    // Refreshes every row, then calls `completion` once with 0, before returning. Rows counted for their
    // category take their running counts; the others count their files.
    virtual void updateData(const std::function<void(std::int64_t)>& completion);

    // A file's state was changed from `before` to its current one: the counts of the rows listing it follow.
    void fileStateChanged(const kelvra::FileInformation& file, std::int64_t before);
    // How many changes were reported so far; a tally made meanwhile is out of date.
    std::uint64_t stateChanges() const { return stateChanges_; }

    static constexpr std::size_t rowCount = 12;
    // The files of the rows' categories counted by state, and the rows each file is listed in.
    struct Tally {
        std::array<kelvra::CategoryInformationPtr, rowCount> categories;  // by row, groups in order
        std::array<std::pair<std::int64_t, std::int64_t>, rowCount> counts{};  // ticked, unticked
        std::unordered_map<const kelvra::FileInformation*, std::uint16_t> rowsOfFile;  // bit i: row i
    };
    // The categories the rows are bound to, in row order.
    std::array<kelvra::CategoryInformationPtr, rowCount> boundCategories() const;
    // Any thread: reads the files' states and touches nothing shared.
    static Tally tally(const std::array<kelvra::CategoryInformationPtr, rowCount>& categories);
    // Rows still bound to the tallied categories take the counts and derive their state and size, as at
    // binding. The tally replaced is handed back so the caller can let it go where it likes.
    Tally takeTally(Tally tally);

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
    Tally tally_;  // of the last binding; its counts live on in the rows
    std::uint64_t stateChanges_ = 0;
};

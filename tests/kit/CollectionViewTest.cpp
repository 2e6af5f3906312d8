/*
 * Exercises a grid collection view through a fixture that is both its data source and delegate,
 * hands out Thumb items registered under "photo", and lays them out as 150x150 cells with 12-pixel
 * spacing and insets. The tests check the grid arithmetic and hit testing, that only visible items
 * exist and are recycled with a fresh awake, and how mouse clicks drive single selection. Each
 * Fixture resets the static Thumb::made counter, so counts of built items hold per test.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <vector>

#include "kit/CollectionView.h"

namespace {

// Counts how often the view awakes, shows and presses the item, so tests can detect reuse; made is
// static and counts factory calls across all Thumbs.
class Thumb : public kit::CollectionViewItem {
public:
    void loadView() override {
        auto* view = new QWidget();
        label = new QLabel(view);
        setView(view);
    }
    void awakeFromNib() override { ++awakened; }
    void viewWillAppear() override { ++appearances; }
    void mouseDown(QMouseEvent*) override { ++presses; }
    QLabel* label = nullptr;
    int awakened = 0;
    int appearances = 0;
    int presses = 0;
    static inline int made = 0;
};

struct Grid : kit::CollectionViewDataSource, kit::CollectionViewDelegate {
    int count = 0;
    int numberOfItems(kit::CollectionView&) override { return count; }
    // Calls view() before touching label, which stays null until loadView has run, then labels the
    // item with its index so tests can read which index a reused item shows.
    kit::CollectionViewItem* item(kit::CollectionView& grid, int index) override {
        auto* thumb = static_cast<Thumb*>(grid.makeItem("photo", index));
        thumb->view();
        thumb->label->setText(QString::number(index));
        return thumb;
    }
    QSize sizeForItem(kit::CollectionView&, int) override { return {150, 150}; }
};

struct Fixture {
    Grid grid;
    kit::CollectionView view;
    explicit Fixture(int count) {
        Thumb::made = 0;
        grid.count = count;
        view.setFrameShape(QFrame::NoFrame);
        view.setDataSource(&grid);
        view.setDelegate(&grid);
        // Counting in the factory lets tests bound how many Thumbs were built, apart from reuse.
        view.registerItem("photo", [] {
            ++Thumb::made;
            return new Thumb();
        });
        view.setMinimumInteritemSpacing(12);
        view.setMinimumLineSpacing(12);
        view.setSectionInset(QMargins(12, 12, 12, 12));
        view.setSelectable(true);
        // Three columns: 12 + 3 * 150 + 2 * 12 + 12 = 498.
        view.resize(500, 340);
        view.show();
        view.reloadData();
    }
};

}  // namespace

TEST(CollectionView, FixedSizeGridAndHitTest) {
    Fixture f(10);
    EXPECT_EQ(f.view.columns(), 3);
    EXPECT_EQ(f.view.frameForItem(0), QRect(12, 12, 150, 150));
    // Item 4 is row 1, column 1 of three columns: each step is 150 + 12 = 162 pixels beyond the
    // 12-pixel inset.
    EXPECT_EQ(f.view.frameForItem(4), QRect(12 + 162, 12 + 162, 150, 150));
    // Index 10 is past the last of 10 items and yields an empty rect.
    EXPECT_EQ(f.view.frameForItem(10), QRect());
    struct Case {
        QPoint at;
        int index;
    };
    // With 10 items the last row holds only item 9 at column 0, so a point in column 1 of that row
    // (x 180) hits nothing.
    for (const auto& c : std::vector<Case>{{{20, 20}, 0},
                                           {{170, 170}, -1},  // the gap between items
                                           {{5, 5}, -1},      // the inset
                                           {{12 + 162 + 1, 12 + 162 + 1}, 4},
                                           {{490, 20}, -1},   // right of the last column
                                           {{20, 12 + 3 * 162 + 5}, 9},
                                           {{180, 12 + 3 * 162 + 5}, -1}}) {  // no item 10
        SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        EXPECT_EQ(f.view.indexAtPoint(c.at), c.index);
    }
}

TEST(CollectionView, OnlyVisibleItemsLiveAndReuseAwakesAgain) {
    Fixture f(300);
    // Rows 0 and 1 (and the top of row 2) are visible: 9 items.
    EXPECT_EQ(f.view.liveItemCount(), 9);
    auto* first = static_cast<Thumb*>(f.view.itemAtIndex(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->awakened, 1);
    EXPECT_EQ(f.view.indexForItem(first), 0);
    EXPECT_EQ(f.view.itemAtIndex(40), nullptr);

    // Scrolling 20 rows of 162 pixels puts row 20, index 60, at the top, so the object formerly at
    // index 0 must now show an index of 60 or more.
    f.view.verticalScrollBar()->setValue(162 * 20);
    EXPECT_EQ(f.view.itemAtIndex(0), nullptr);
    // Four rows of three at most may ever be built for 300 items.
    EXPECT_LE(Thumb::made, 12);
    EXPECT_EQ(first->awakened, 2);
    EXPECT_EQ(first->label->text().toInt() >= 60, true);
    EXPECT_GE(first->appearances, 2);  // shown again for its new index
}

TEST(CollectionView, ClicksSelectOneItemAndReachTheItem) {
    Fixture f(5);
    // (20, 20) lies inside item 0, (180, 20) inside item 1 and (168, 20) in the 12-pixel gap
    // between them.
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    auto* thumb = static_cast<Thumb*>(f.view.itemAtIndex(0));
    EXPECT_EQ(f.view.selectionIndexes(), std::set<int>{0});
    EXPECT_TRUE(thumb->isSelected());
    EXPECT_EQ(thumb->presses, 1);
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(180, 20));
    EXPECT_EQ(f.view.selectionIndexes(), std::set<int>{1});
    EXPECT_FALSE(thumb->isSelected());
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(168, 20));  // a gap
    EXPECT_TRUE(f.view.selectionIndexes().empty());
    // With empty selection disallowed, a click in the gap leaves item 2 selected instead of
    // clearing it.
    f.view.setAllowsEmptySelection(false);
    f.view.selectItem(2);
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(168, 20));
    EXPECT_EQ(f.view.selectionIndexes(), std::set<int>{2});
}

/*
 * Tests Popover's placement arithmetic, its show and close cycle with a transient behaviour, and
 * the small rectangle helpers from CGRectExtension.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "kit/CGRectExtension.h"
#include "kit/Popover.h"
#include "kit/ViewController.h"

TEST(Popover, PlacedAgainstItsEdgeOrTheOppositeOneWhenTheScreenLacksRoom) {
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 100);
    struct Case {
        QRect anchor;
        kit::RectEdge edge;
        QPoint origin;
        kit::RectEdge used;
    };
    // Each case uses a 1000×800 screen and a 200×100 popover. Case 1: the anchor's centre x is
    // 420, so x = 420 − 100 = 320, and MinY puts the top at the anchor's bottom, 30. Case 2: 770 +
    // 100 would pass 800, so it flips above to 750 − 100 = 650. Case 4: 30 − 100 is below 0, so it
    // flips below to 50. Case 7: the centred x of 890 would end at 1090, so x is clamped to 1000 −
    // 200 = 800.
    for (const auto& c : std::vector<Case>{
             {{400, 10, 40, 20}, kit::RectEdge::MinY, {320, 30}, kit::RectEdge::MinY},
             {{400, 750, 40, 20}, kit::RectEdge::MinY, {320, 650}, kit::RectEdge::MaxY},
             {{400, 300, 40, 20}, kit::RectEdge::MaxY, {320, 200}, kit::RectEdge::MaxY},
             {{400, 30, 40, 20}, kit::RectEdge::MaxY, {320, 50}, kit::RectEdge::MinY},
             {{10, 300, 40, 20}, kit::RectEdge::MinX, {50, 260}, kit::RectEdge::MaxX},
             {{900, 300, 40, 20}, kit::RectEdge::MaxX, {700, 260}, kit::RectEdge::MinX},
             {{980, 10, 20, 20}, kit::RectEdge::MinY, {800, 30}, kit::RectEdge::MinY},
         }) {
        SCOPED_TRACE(testing::Message() << c.anchor.x() << "," << c.anchor.y() << " edge " << int(c.edge));
        kit::RectEdge used{};
        EXPECT_EQ(kit::Popover::placement(c.anchor, size, c.edge, screen, &used), c.origin);
        EXPECT_EQ(used, c.used);
    }
}

TEST(Popover, TransientPopoverClosesAndReportsIt) {
    kit::ViewController content;
    content.setView(new QLabel("figures"));
    content.view()->resize(120, 60);
    kit::Popover popover;
    // Showing before any content controller is set creates no frame view.
    popover.show(QRect(10, 10, 20, 20), nullptr, kit::RectEdge::MinY);
    EXPECT_EQ(popover.frameView(), nullptr) << "no view";
    popover.setContentViewController(&content);
    popover.setBehavior(kit::PopoverBehavior::Transient);
    int closed = 0;
    QObject::connect(&popover, &kit::Popover::didClose, [&] { ++closed; });
    popover.show(QRect(10, 10, 20, 20), kit::RectEdge::MinY);
    ASSERT_TRUE(popover.isShown());
    // The transient behaviour shows as a Qt::Popup frame. The content view is reparented into that
    // frame, and the frame takes the content's 120×60 size.
    EXPECT_TRUE(popover.frameView()->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(content.view()->parentWidget(), popover.frameView());
    EXPECT_EQ(popover.frameView()->size(), QSize(120, 60));
    popover.close();
    EXPECT_FALSE(popover.isShown());
    // Closing emits didClose exactly once and clears isShown.
    EXPECT_EQ(closed, 1);
}

TEST(CGRectExtension, ConstructorsAndInsets) {
    // Insets apply as top 1, left 2, bottom 3, right 4: x 10+2, y 20+1, width 100−2−4, height
    // 50−1−3.
    EXPECT_EQ(kit::insetBy(QRectF(10, 20, 100, 50), {1, 2, 3, 4}), QRectF(12, 21, 94, 46));
    EXPECT_EQ(kit::rectWithDimension(9), QRectF(0, 0, 9, 9));
    EXPECT_EQ(kit::rectWithSize(3, 4), QRectF(0, 0, 3, 4));
    EXPECT_EQ(kit::rectWithSize(QSizeF(5, 6)), QRectF(0, 0, 5, 6));
    // Insetting a 4×4 rectangle by 3 on every side leaves a width and height of −2, kept as they
    // are.
    EXPECT_EQ(kit::insetBy(QRectF(0, 0, 4, 4), {3, 3, 3, 3}), QRectF(3, 3, -2, -2)) << "not normalised";
}

/*
 * Checks the list chrome: how the outline view adjusts frames and builds disclosure buttons, how
 * the two row view classes paint selection, and the knob geometry and colours of the vertical
 * scroller. Row views are painted inside a host filled with an opaque colour, so any transparent
 * area shows the host's (10, 20, 30).
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include "KelvraVersion.h"
#include "TempDir.h"
#include "platform/foundation/Bundle.h"
#include "View/CustomHighlightRowView.h"
#include "View/CustomHighlineRowView.h"
#include "View/MyOutlineView.h"
#include "View/QVScrollerView.h"
#include "Util/UIInfo.h"
#include "kit/Backgrounds.h"
#include "kit/Image.h"

namespace {

// Renders a row view over an opaque background, as the list shows it.
QColor rowPixel(QWidget& row) {
    // The host fills with its palette colour, so a row that paints nothing yields exactly (10, 20,
    // 30) at the centre pixel (30, 10).
    QWidget host;
    host.resize(60, 20);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    host.setPalette(palette);
    row.setParent(&host);
    row.setGeometry(0, 0, 60, 20);
    row.show();
    const QColor colour = host.grab().toImage().pixelColor(30, 10);
    // Detaching the row before the host is destroyed matters, since a QWidget deletes its children
    // and the row belongs to the caller.
    row.setParent(nullptr);
    return colour;
}

}  // namespace

TEST(MyOutlineView, ColumnZeroIsPulledLeftButNotPastTheMargin) {
    MyOutlineView outline;
    struct Case {
        int x, column, expectedX, expectedExtraWidth;
    };
    // For column 0 the left edge moves left by up to 11 but not past x = 6, and the width grows by
    // the same amount so the right edge stays: 30 goes to 19 (+11), 17 to 6 (+11), 10 to 6 (+4),
    // and 3 stays at 3. Other columns are untouched.
    for (const auto& c : std::vector<Case>{{30, 0, 19, 11}, {17, 0, 6, 11}, {10, 0, 6, 4}, {3, 0, 3, 0}, {30, 1, 30, 0}, {3, 1, 3, 0}}) {
        SCOPED_TRACE(std::to_string(c.x) + " column " + std::to_string(c.column));
        const QRect base(c.x, 40, 100, 46);
        const QRect pulled = outline.pulledFrame(base, c.column);
        EXPECT_EQ(pulled.x(), c.expectedX);
        EXPECT_EQ(pulled.width(), 100 + c.expectedExtraWidth);
        EXPECT_EQ(pulled.right(), base.right());
        EXPECT_EQ(pulled.y(), 40);
        EXPECT_EQ(pulled.height(), 46);
    }
}

TEST(MyOutlineView, DisclosureArrowsFromTheBundleWithTheirSizes) {
    testsupport::TempDir bundle;
    QImage arrow(20, 20, QImage::Format_ARGB32);
    arrow.fill(Qt::black);
    // The file is 20×20, yet the button must report 5×8, so the size comes from the view and not
    // from the picture.
    ASSERT_TRUE(arrow.save(QString::fromStdString((bundle.path() / "RightArrow.png").string())));

    // The temporary folder is the only image search directory, so RightArrow resolves there and
    // DownArrow resolves nowhere.
    kit::Image::setSearchDirectories({QString::fromStdString(bundle.path().string())});
    MyOutlineView outline;
    auto* button = qobject_cast<kit::DisclosureButton*>(outline.makeView(kit::OutlineView::DisclosureButtonKey, nullptr));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->image.name(), "RightArrow");
    EXPECT_FALSE(button->image.isNull());
    EXPECT_EQ(button->image.size(), QSize(5, 8));
    // "DownArrow" is missing: no alternate image and no size for it, scaling still set.
    EXPECT_EQ(button->alternateImage.name(), "DownArrow");
    EXPECT_TRUE(button->alternateImage.isNull());
    EXPECT_FALSE(button->alternateImage.size().isValid());
    EXPECT_TRUE(button->scaleProportionallyDown);

    // Any other identifier is answered as the list made it.
    outline.registerCellFactory("Other", [] { return new QLabel("plain"); });
    auto* other = qobject_cast<QLabel*>(outline.makeView("Other", nullptr));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->text(), "plain");
    // makeView hands ownership to the caller, so both views are deleted here.
    delete other;
    delete button;
    // Clears the search list so later tests do not look in this test's folder.
    kit::Image::setSearchDirectories({});
}

// When unselected, the row paints nothing whatever its colour. When selected, it fills with
// tableSelectColor. A default row fills white when selected.
TEST(CustomHighlineRowView, TransparentUnlessSelected) {
    CustomHighlineRowView row;
    row.setTableSelectColor(QColor(Qt::red));
    EXPECT_EQ(rowPixel(row), QColor(10, 20, 30));  // unselected: whatever the colour
    row.setSelected(true);
    EXPECT_EQ(rowPixel(row), QColor(Qt::red));
    row.setTableSelectColor(Qt::transparent);  // what every list gives it
    EXPECT_EQ(rowPixel(row), QColor(10, 20, 30));

    CustomHighlineRowView fresh;
    fresh.setSelected(true);
    EXPECT_EQ(rowPixel(fresh), QColor(Qt::white));
}

TEST(CustomHighlineRowView, StandsInOnlyForAnotherOfItsKindAndTakesItsColour) {
    CustomHighlineRowView released;
    released.setTableSelectColor(QColor(Qt::red));
    released.setSelected(true);
    CustomHighlineRowView other;
    other.setTableSelectColor(Qt::transparent);
    // takeLookOf succeeds only between two CustomHighlineRowViews and copies the select colour,
    // here transparent, so the selected row now shows the host colour. Every other pairing returns
    // false.
    ASSERT_TRUE(released.takeLookOf(other));
    EXPECT_EQ(released.tableSelectColor, QColor(Qt::transparent));
    EXPECT_EQ(rowPixel(released), QColor(10, 20, 30));

    kit::TableRowView plain;
    CustomHighlightRowView older;
    EXPECT_FALSE(released.takeLookOf(plain));
    EXPECT_FALSE(released.takeLookOf(older));
    EXPECT_FALSE(plain.takeLookOf(released));
}

TEST(CustomHighlineRowView, HidesOnlyTheBannerAndKeepsFrames) {
    CustomHighlineRowView row;
    row.resize(200, 46);
    // The row must hide a child whose object name is "NSBannerView" when it is shown; any other
    // child keeps its visibility and geometry.
    auto* banner = new QWidget();
    banner->setObjectName("NSBannerView");
    banner->setParent(&row);
    auto* cell = new QLabel("cell");
    cell->setGeometry(20, 3, 100, 40);
    cell->setParent(&row);
    row.show();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_TRUE(cell->isVisible());
    EXPECT_EQ(cell->geometry(), QRect(20, 3, 100, 40));
}

// The default colour is transparent white, and no layer exists until setTableSelectColor creates
// one with that background.
TEST(CustomHighlightRowView, ColourReachesTheLayerOnlyThroughTheSetter) {
    CustomHighlightRowView row;
    EXPECT_EQ(row.tableSelectColor, QColor(255, 255, 255, 0));
    EXPECT_EQ(kit::layerOf(&row), nullptr);
    row.setTableSelectColor(QColor(Qt::blue));
    ASSERT_NE(kit::layerOf(&row), nullptr);
    EXPECT_EQ(kit::layerOf(&row)->backgroundColor(), QColor(Qt::blue));
    EXPECT_EQ(row.tableSelectColor, QColor(Qt::blue));
}

TEST(QVScrollerView, KnobBarIsInsetThreeOnEachSide) {
    // A 15-wide scroller gives a knob from x = 3 to 12, 9 wide, with y and height unchanged.
    EXPECT_EQ(QVScrollerView::knobBar(QRect(0, 40, 15, 100)), QRectF(3, 40, 9, 100));
}

TEST(QVScrollerView, PaintsTheSlotAndKnobInTheStyleColours) {
    platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
    QVScrollerView scroller;
    scroller.setRange(0, 100);
    // With range 0–100 and a page step of 50, the knob fills about half the track from the top, so
    // it lies within y < 150 and the bottom rows show only slot.
    scroller.setPageStep(50);
    scroller.resize(15, 300);
    const QImage image = scroller.grab().toImage();
    const QColor slot = UIInfo::defaults().nsColor("MainWindowBackgroundColor");
    const QColor knob = UIInfo::defaults().nsColor("MainTextHoverColor");
    ASSERT_NE(slot.rgb(), knob.rgb()) << "the shipped style table gives the two keys different colours";
    // Rows near the bottom are slot; the middle column at the top is the knob bar.
    EXPECT_EQ(image.pixelColor(1, 290).rgb(), slot.rgb());
    bool knobSeen = false;
    for (int y = 0; y < 150; ++y) knobSeen = knobSeen || image.pixelColor(7, y).rgb() == knob.rgb();
    EXPECT_TRUE(knobSeen);
    // Clears the bundle root so later tests do not load this style table.
    platform::foundation::Bundle::setMainBundleRootForTesting("");
}

/*
 * Tests for kit::View and its helpers: the order and timing of the setup hooks, the background
 * colour and flip overrides, the appearance hook, the raw SystemAppearance mapping and
 * kit::setBackground. RecordingView overrides every hook to log what it was called with, and pixel
 * reads rendered output, so colour checks look at what the widget actually paints.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <optional>
#include <vector>

#include "kit/Appearance.h"
#include "kit/Backgrounds.h"
#include "kit/View.h"

namespace {

// Each setup hook appends its name to calls, so a test can compare the exact sequence;
// setupAppearance records the appearance it was given instead.
class RecordingView : public kit::View {
public:
    std::vector<std::string> calls;
    // Starts as green, not empty, so reading std::nullopt afterwards proves setupUI ran and saw no
    // background colour yet.
    std::optional<QColor> colourDuringSetup{QColor(Qt::green)};
    std::vector<kit::SystemAppearance> appearances;

protected:
    void setupUI() override {
        calls.push_back("setupUI");
        colourDuringSetup = backgroundColor();
    }
    void setupLayout() override { calls.push_back("setupLayout"); }
    void setupDataSource() override { calls.push_back("setupDataSource"); }
    void setupHandlers() override { calls.push_back("setupHandlers"); }
    void setupDefaults() override { calls.push_back("setupDefaults"); }
    void setupAppearance(kit::SystemAppearance appearance) override { appearances.push_back(appearance); }
};

// Renders the whole widget to an image and reads one pixel, so the result reflects painting rather
// than a stored property.
QColor pixel(QWidget& widget, QPoint at) { return widget.grab().toImage().pixelColor(at); }

}  // namespace

TEST(View, HooksRunOnceInTheFixedOrderBeforeTheColourArrives) {
    std::unique_ptr<RecordingView> view(kit::View::makeWithBackground<RecordingView>(Qt::red));
    const std::vector<std::string> expected{"setupUI", "setupLayout", "setupDataSource", "setupHandlers",
                                            "setupDefaults"};
    EXPECT_EQ(view->calls, expected);
    // makeWithBackground applies the colour only after all five hooks returned, so setupUI
    // replaced the green with nullopt.
    EXPECT_EQ(view->colourDuringSetup, std::nullopt);
    EXPECT_EQ(view->backgroundColor(), QColor(Qt::red));
    EXPECT_TRUE(view->appearances.empty());  // no appearance until the view shows

    view->show();
    // Showing polishes the widget; the count staying at five shows the hooks are not run a second
    // time.
    EXPECT_EQ(view->calls.size(), expected.size());  // polish does not run them twice

    // A view built directly still gets its hooks before it is shown.
    RecordingView direct;
    // Plain construction defers the hooks: the list stays empty until show.
    EXPECT_TRUE(direct.calls.empty());
    direct.show();
    EXPECT_EQ(direct.calls, expected);
}

TEST(View, BackgroundColourAndFlipOverride) {
    std::unique_ptr<kit::View> view(kit::View::make());
    view->resize(20, 20);
    view->setBackgroundColor(QColor(Qt::red));
    EXPECT_EQ(pixel(*view, {10, 10}), QColor(Qt::red));
    view->setBackgroundColor(std::nullopt);
    // Clearing the override falls back to the default background, which the test only requires to
    // differ from red.
    EXPECT_NE(pixel(*view, {10, 10}), QColor(Qt::red));

    EXPECT_FALSE(view->isFlipped());
    // Unflipped, a rect is mirrored vertically in the 20-high view: y 0 with height 5 becomes 20 -
    // 0 - 5 = 15.
    EXPECT_EQ(view->flipRect(QRectF(0, 0, 5, 5)), QRectF(0, 15, 5, 5));
    view->setIsFlipped(true);
    EXPECT_TRUE(view->isFlipped());
    EXPECT_EQ(view->flipRect(QRectF(0, 0, 5, 5)), QRectF(0, 0, 5, 5));
    // nullopt removes the override, and the default reads as not flipped.
    view->setIsFlipped(std::nullopt);
    EXPECT_FALSE(view->isFlipped());
}

TEST(View, AppearanceHookFollowsTheMode) {
    // The appearance object is shared by the whole process, so the test sets Light itself before
    // the view exists and ends on Light again.
    auto& appearance = kit::Appearance::shared();
    appearance.setMode(kit::AppearanceMode::Light);
    std::unique_ptr<RecordingView> view(kit::View::make<RecordingView>());
    view->show();
    appearance.setMode(kit::AppearanceMode::Dark);
    appearance.setMode(kit::AppearanceMode::Light);
    const std::vector<kit::SystemAppearance> expected{kit::SystemAppearance::light, kit::SystemAppearance::dark,
                                                      kit::SystemAppearance::light};
    // One entry on show for the current mode, then one per mode change.
    EXPECT_EQ(view->appearances, expected);
}

TEST(SystemAppearance, RawValuesAndFlags) {
    struct Case {
        int raw;
        std::optional<kit::SystemAppearance> appearance;
        bool dark, highContrast;
    };
    // The table gives raw = 2 when dark plus 1 when high contrast, so 3 is dark high contrast; 4
    // and -1 lie outside and give nullopt.
    for (const auto& c : std::vector<Case>{{0, kit::SystemAppearance::light, false, false},
                                           {1, kit::SystemAppearance::lightHighContrast, false, true},
                                           {2, kit::SystemAppearance::dark, true, false},
                                           {3, kit::SystemAppearance::darkHighContrast, true, true},
                                           {4, std::nullopt, false, false},
                                           {-1, std::nullopt, false, false}}) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(kit::systemAppearanceFromRaw(c.raw), c.appearance);
        if (c.appearance) {
            EXPECT_EQ(kit::isDark(*c.appearance), c.dark);
            EXPECT_EQ(kit::isHighContrast(*c.appearance), c.highContrast);
            // makeSystemAppearance must invert the two flag queries for each valid value.
            EXPECT_EQ(kit::makeSystemAppearance(c.dark, c.highContrast), *c.appearance);
        }
    }
}

TEST(Backgrounds, ColourWithAndWithoutRadiusOnPlainWidgetsAndViews) {
    QWidget plain;
    std::unique_ptr<kit::View> view(kit::View::make());
    // The same checks run on a plain QWidget and on a View, so setBackground must work without
    // View's own background handling.
    for (QWidget* widget : {&plain, static_cast<QWidget*>(view.get())}) {
        SCOPED_TRACE(widget->metaObject()->className());
        widget->resize(40, 40);
        // No layer exists until setBackground attaches one.
        EXPECT_EQ(kit::layerOf(widget), nullptr);
        kit::setBackground(widget, QColor(Qt::blue), 0);
        ASSERT_NE(kit::layerOf(widget), nullptr);
        EXPECT_EQ(pixel(*widget, {0, 0}), QColor(Qt::blue));  // square corner
        EXPECT_EQ(pixel(*widget, {20, 20}), QColor(Qt::blue));
        kit::setBackground(widget, QColor(Qt::blue), 15);
        // With radius 15 the corner pixel lies outside the rounded shape and stays unpainted,
        // while the centre is still blue.
        EXPECT_NE(pixel(*widget, {0, 0}), QColor(Qt::blue));
        EXPECT_EQ(pixel(*widget, {20, 20}), QColor(Qt::blue));
        EXPECT_EQ(kit::layerOf(widget)->cornerRadius(), 15);
        // Rounding the corners does not turn on masksToBounds.
        EXPECT_FALSE(kit::layerOf(widget)->masksToBounds());
    }
}

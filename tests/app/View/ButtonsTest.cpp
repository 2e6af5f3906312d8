/*
 * Tests the buttons driven by hover and state. HoverButton and StartButton swap their title colour
 * and cross-fade their background layer under the key kFade. ImageHoverButton swaps its image by
 * look mode and pointer, and PaddingButton widens its size hint. CheckButton maps states to six
 * images and localized select-all titles. Colours come from UIInfo::defaults(), and setLook or
 * setMode runs before each build, because some controls read the mode when built and others at
 * each hover.
 */
#include "ControlsFixture.h"

#include <QCursor>

#include "Util/LocalizationInfo.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/UIUtil.h"
#include "View/CheckButton.h"
#include "View/HoverButton.h"
#include "View/ImageHoverButton.h"
#include "View/PaddingButton.h"
#include "View/StartButton.h"
#include "kit/Backgrounds.h"
#include "kit/GradientLayer.h"

namespace {

const QString kFade = QStringLiteral("bgLayerBackgroundColorAnimation");

// This gives the foreground colour of the title's first run, or an invalid colour when none is
// set.
QColor titleColour(const kit::Button& button) {
    return button.attributedTitle().attributesAt(0).foregroundColor.value_or(QColor());
}

// This gives the fade's from or to colour, or an invalid colour when no fade is present.
QColor animationEnd(const kit::Layer& layer, bool from) {
    const kit::Animation* animation = layer.animation(kFade);
    if (!animation) return {};
    return (from ? animation->fromValue : animation->toValue).value<QColor>();
}

}  // namespace

TEST_F(ControlsTest, HoverButtonCrossesItsLooksAtRestAndHovered) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(look(dark).toStdString());
        setLook(dark);
        HoverButton button;
        button.setTitle(QStringLiteral("Rescan"));
        place(button, QRect(10, 10, 120, 36));
        button.initial(QStringLiteral("MainTextHoverColor"), QStringLiteral("MainWindowBackgroundColor"), 12);
        const QColor normal = UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor"));
        const QColor hover = UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor"));
        // The two colours must differ clearly, or the pixel checks could not tell rest from hover.
        ASSERT_FALSE(screengrab::near(normal, hover, 30));

        // Rest: normal background, the hover look's title colour.
        EXPECT_EQ(button.bgLayer()->backgroundColor(), normal);
        EXPECT_EQ(titleColour(button), hover);
        QImage image = grab("HoverButton-" + look(dark) + "-rest");
        // (16, 28) lies inside the button, and (10, 10) is its corner, outside the radius of 12.
        EXPECT_TRUE(screengrab::near(image.pixelColor(16, 28), normal, 2));
        EXPECT_TRUE(screengrab::near(image.pixelColor(10, 10), kBackdrop, 2)) << "corner outside the radius";

        button.mouseEntered();
        EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
        // On entry the cursor and the title colour change at once, while the background fades
        // toward the hover colour.
        EXPECT_EQ(titleColour(button), normal);
        ASSERT_TRUE(waitForEnd(*button.bgLayer(), kFade));
        image = grab("HoverButton-" + look(dark) + "-hovered");
        EXPECT_TRUE(screengrab::near(image.pixelColor(16, 28), hover, 2));
        EXPECT_TRUE(screengrab::near(image.pixelColor(10, 10), kBackdrop, 2));
        // The model keeps the first colour; the held animation shows the hover one.
        EXPECT_EQ(button.bgLayer()->backgroundColor(), normal);

        button.mouseExited();
        EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
        // On exit the cursor and the title colour return to their rest values.
        EXPECT_EQ(titleColour(button), hover);
    }
}

TEST_F(ControlsTest, HoverButtonTransitionsStartFromTheirOwnLookAndRebuildCleanly) {
    const MyUI blue = UIInfo::defaults().nsMyUI(QStringLiteral("Font#16"), QStringLiteral("MainTextHoverColor"));
    const MyUI white = UIInfo::defaults().nsMyUI(QStringLiteral("Font#16"), QStringLiteral("WhiteColor"));
    HoverButton button;
    button.setTitle(QStringLiteral("Go"));
    button.resize(80, 30);

    // Unstyled: hovering changes the cursor only.
    button.mouseEntered();
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(button.bgLayer()->hasAnimation(kFade));
    EXPECT_TRUE(button.attributedTitle().runs().front().attributes == kit::TextAttributes{});
    button.mouseExited();

    // A second initial replaces the background layer rather than adding one, so exactly one
    // sublayer remains.
    button.initial(blue, white);
    button.initial(blue, white);
    const auto& sublayers = kit::layerOf(&button)->sublayers();
    EXPECT_EQ(std::count(sublayers.begin(), sublayers.end(), button.bgLayer()), 1);
    EXPECT_EQ(sublayers.size(), 1u);
    EXPECT_EQ(button.bgLayer()->cornerRadius(), 8) << "default radius";
    EXPECT_EQ(button.bgLayer()->bounds(), QRectF(0, 0, 80, 30));

    // Leaving mid-fade jumps to the hover colour and fades back from there.
    button.mouseEntered();
    // On entry the fade runs from the normal (blue) to the hover (white) colour. On exit it is
    // reversed.
    EXPECT_EQ(animationEnd(*button.bgLayer(), true), blue.color());
    EXPECT_EQ(animationEnd(*button.bgLayer(), false), white.color());
    button.mouseExited();
    EXPECT_EQ(animationEnd(*button.bgLayer(), true), white.color());
    EXPECT_EQ(animationEnd(*button.bgLayer(), false), blue.color());
    // Each transition replaces the previous fade under the same key, so one animation remains. It
    // holds its end value and lasts 300 ms.
    EXPECT_EQ(button.bgLayer()->animationKeys(), std::vector<QString>{kFade});
    EXPECT_TRUE(button.bgLayer()->animation(kFade)->holdsFinalValue());
    EXPECT_EQ(button.bgLayer()->animation(kFade)->durationMs, 300);

    // Names given once win over later records: transitions keep reading the table.
    button.initial(QStringLiteral("MainTextColor"), QStringLiteral("MainWindowBackgroundColor"));
    button.initial(white, blue);
    // The background comes from initial's own records, but the hover fade below targets the colour
    // named earlier.
    EXPECT_EQ(button.bgLayer()->backgroundColor(), white.color()) << "initial builds from its own arguments";
    button.mouseEntered();
    EXPECT_EQ(animationEnd(*button.bgLayer(), false),
              UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")));
}

TEST_F(ControlsTest, StartButtonFlatInvertsOnHoverOnlyWhileItsStatusHolds) {
    StartButton button;
    button.setTitle(QStringLiteral("Scan"));
    place(button, QRect(10, 10, 200, 48));
    button.awakeFromNib();
    const QColor normal = button.normalStyle.color();
    const QColor hover = button.hoverStyle.color();
    EXPECT_EQ(normal, UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor")));
    // At rest the title shows the hover style's colour over the normal background.
    EXPECT_EQ(titleColour(button), hover);
    QImage image = grab("StartButton-Light-rest");
    EXPECT_TRUE(screengrab::near(image.pixelColor(30, 34), normal, 2));
    EXPECT_TRUE(screengrab::near(image.pixelColor(11, 11), kBackdrop, 2));

    button.mouseEntered();
    EXPECT_EQ(titleColour(button), normal);
    // StartButton's fade lasts 250 ms, against HoverButton's 300.
    EXPECT_EQ(button.bgLayer->animation(kFade)->durationMs, 250);
    ASSERT_TRUE(waitForEnd(*button.bgLayer, kFade));
    image = grab("StartButton-Light-hovered");
    EXPECT_TRUE(screengrab::near(image.pixelColor(30, 34), hover, 2));

    // Frozen: leaving keeps the hovered look.
    button.status = false;
    // With status false, leaving fades to the hover colour and keeps the normal title colour; only
    // the cursor returns to the arrow.
    button.mouseExited();
    EXPECT_EQ(animationEnd(*button.bgLayer, false), hover);
    EXPECT_EQ(titleColour(button), normal);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);

    // A new title always plays the leave fade, from the hover colour.
    button.updateTitle(QStringLiteral("Stop"));
    // updateTitle plays the leave fade although status is still false.
    EXPECT_EQ(button.title(), "Stop");
    EXPECT_EQ(titleColour(button), hover);
    EXPECT_EQ(animationEnd(*button.bgLayer, true), hover);
    EXPECT_EQ(animationEnd(*button.bgLayer, false), normal);
}

TEST_F(ControlsTest, StartButtonBuiltOutsideTheLightModeHasTheGradientAndNoHover) {
    setLook(true);
    StartButton button;
    button.setTitle(QStringLiteral("Scan"));
    place(button, QRect(10, 10, 200, 48));
    button.awakeFromNib();
    // Built in the dark look, the background holds one gradient sublayer spanning the whole 200x48
    // button.
    ASSERT_EQ(button.bgLayer->sublayers().size(), 1u);
    auto gradient = std::dynamic_pointer_cast<kit::GradientLayer>(button.bgLayer->sublayers().front());
    ASSERT_TRUE(gradient);
    const QList<QColor> colours = UIInfo::defaults().nsGradualColor(QStringLiteral("MainGradualColors"));
    ASSERT_GE(colours.size(), 2);
    EXPECT_EQ(gradient->frame(), QRectF(0, 0, 200, 48));

    const QImage image = grab("StartButton-Dark-gradient");
    // Pixels near either end sample the first and last MainGradualColors entries, within a
    // tolerance of 6.
    EXPECT_TRUE(screengrab::near(image.pixelColor(13, 34), colours.front(), 6));
    EXPECT_TRUE(screengrab::near(image.pixelColor(206, 34), colours.back(), 6));

    button.mouseEntered();
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    // In this mode hovering changes only the cursor, and the title stays in the hover colour.
    EXPECT_FALSE(button.bgLayer->hasAnimation(kFade));
    EXPECT_EQ(titleColour(button), button.hoverStyle.color());
    // The mode is read at each hover: back in Light, the built gradient button inverts its title.
    setLook(false);
    button.mouseExited();
    EXPECT_TRUE(button.bgLayer->hasAnimation(kFade));
}

TEST_F(ControlsTest, StartButtonMadeInCodeHasNoLayerSetUp) {
    StartButton button;
    button.resize(100, 40);
    // Without awakeFromNib the widget has no layer, but bgLayer exists and hover still records a
    // fade on it, with no superlayer.
    EXPECT_EQ(kit::layerOf(&button), nullptr);
    button.mouseEntered();
    EXPECT_TRUE(button.bgLayer->hasAnimation(kFade));
    EXPECT_EQ(button.bgLayer->superlayer(), nullptr);
}

TEST_F(ControlsTest, ImageHoverButtonPicksImagesByModeAndPointer) {
    struct Case {
        QString mode;
        QString normal, hover;
        QString rest, hovered;
        bool artwork;
    };
    // Dark and Automatic both add a "Dark" suffix. Empty names in Dark give a null image named
    // "Dark", and an unknown name gives a null image under that name.
    for (const auto& c : std::vector<Case>{
             {"Light", "CheckedUnselect", "CheckedSelected", "CheckedUnselect", "CheckedSelected", true},
             {"Dark", "CheckedUnselect", "CheckedSelected", "CheckedUnselectDark", "CheckedSelectedDark", true},
             {"Automatic", "MixedUnselect", "MixedSelected", "MixedUnselectDark", "MixedSelectedDark", true},
             {"Dark", "", "", "Dark", "Dark", false},
             {"Light", "NoSuchImage", "NoSuchImage", "NoSuchImage", "NoSuchImage", false}}) {
        SCOPED_TRACE((c.mode + " " + c.normal).toStdString());
        UIInfo::defaults().setMode(c.mode);
        ImageHoverButton button;
        button.initial(c.normal, c.hover);
        EXPECT_EQ(button.imagePosition(), kit::ImagePosition::ImageOnly);
        EXPECT_EQ(button.image().name(), c.rest);
        EXPECT_EQ(button.image().isNull(), !c.artwork);
        button.mouseEntered();
        EXPECT_EQ(button.image().name(), c.hovered);
        EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
        button.mouseExited();
        EXPECT_EQ(button.image().name(), c.rest);
    }

    for (const bool dark : {false, true}) {
        setLook(dark);
        ImageHoverButton button;
        place(button, QRect(10, 10, 24, 24));
        button.initial(QStringLiteral("UncheckUnselect"), QStringLiteral("CheckedUnselect"));
        // The rest image is not one flat colour, and the hover image fills the tick's box.
        EXPECT_FALSE(screengrab::isOneFlatColour(grab("ImageHoverButton-" + look(dark) + "-rest").copy(10, 10, 24, 24)));
        button.mouseEntered();
        const QImage hovered = grab("ImageHoverButton-" + look(dark) + "-hovered");
        EXPECT_FALSE(screengrab::near(hovered.pixelColor(22, 22), kBackdrop, 10)) << "the tick's box is filled";
    }
}

TEST_F(ControlsTest, PaddingButtonAddsItsPaddingsOnceToTheContentSize) {
    QImage art(60, 22, QImage::Format_ARGB32);
    art.fill(Qt::red);
    PaddingButton button;
    button.setImagePosition(kit::ImagePosition::ImageOnly);
    button.setImage(kit::Image::fromPixmap(QPixmap::fromImage(art)));
    EXPECT_EQ(button.sizeHint(), QSize(60, 22));
    button.horizontalPadding = 20;
    button.verticalPadding = 8;
    // The paddings are added once to the 60x22 image: 60 + 20 and 22 + 8.
    EXPECT_EQ(button.sizeHint(), QSize(80, 30));
}

TEST_F(ControlsTest, CheckButtonShowsTheImageOfEachOperation) {
    struct Case {
        std::string name;
        QString mode;
        std::function<void(CheckButton&)> operation;
        QString image;
        int state;
    };
    // Calling kit::Button::setState directly seeds state 7 without CheckButton's handling.
    // CheckButton::setState with an int changes only the image and leaves state 7; it never adds
    // the dark suffix, and any other value falls back to CheckedUnselect. The string and bool
    // overloads set no image. changeImage also stores the state, with true as 1 and false as 0,
    // and only the Dark mode adds the suffix.
    const std::vector<Case> cases{
        {"setState mixed", "Light", [](CheckButton& b) { b.setState(-1); }, "MixedUnselect", 7},
        {"setState checked selected", "Light", [](CheckButton& b) { b.setState(1, true); }, "CheckedSelected", 7},
        {"setState other value", "Light", [](CheckButton& b) { b.setState(5, true); }, "CheckedUnselect", 7},
        {"setState never dark", "Dark", [](CheckButton& b) { b.setState(-1, true); }, "MixedSelected", 7},
        {"setState string", "Light", [](CheckButton& b) { b.setState(QStringLiteral("1")); }, "", 7},
        {"setState bool", "Light", [](CheckButton& b) { b.setState(true); }, "", 7},
        {"changeImage mixed dark", "Dark", [](CheckButton& b) { b.changeImage(true, -1); }, "MixedSelectedDark", -1},
        {"changeImage 2 unchecked", "Light", [](CheckButton& b) { b.changeImage(false, 2); }, "UncheckUnselect", 2},
        {"changeImage checked", "Light", [](CheckButton& b) { b.changeImage(true, 1); }, "CheckedSelected", 1},
        {"changeImage bool checked", "Light", [](CheckButton& b) { b.changeImage(false, true); }, "CheckedUnselect", 1},
        {"changeImage bool unchecked dark", "Dark", [](CheckButton& b) { b.changeImage(true, false); },
         "UncheckSelectedDark", 0},
        {"dark only in the mode Dark", "Automatic", [](CheckButton& b) { b.changeImage(false, -1); }, "MixedUnselect",
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIInfo::defaults().setMode(c.mode);
        CheckButton button;
        button.kit::Button::setState(7);
        c.operation(button);
        EXPECT_EQ(button.image().name(), c.image);
        EXPECT_EQ(button.image().isNull(), c.image.isEmpty());
        EXPECT_EQ(button.state(), c.state);
    }
}

TEST_F(ControlsTest, CheckButtonDrawsItsSixImagesAndTheSelectAllTitle) {
    for (const bool dark : {false, true}) {
        setLook(dark);
        for (const int state : {0, 1, -1}) {
            for (const bool selected : {false, true}) {
                CheckButton button;
                button.awakeFromNib();
                place(button, QRect(10, 10, 20, 20));
                button.changeImage(selected, state);
                const QString name = button.image().name();
                // In the dark look the screenshot label drops the four-character "Dark" suffix, so
                // both looks share one label for each image.
                const QImage image = grab("CheckButton-" + look(dark) + "-" + name.chopped(dark ? 4 : 0));
                SCOPED_TRACE(name.toStdString());
                const QRect box = button.imageRect().translated(10, 10);
                ASSERT_EQ(box.size(), QSize(16, 16));
                int painted = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        painted += screengrab::near(image.pixelColor(x, y), kBackdrop, 3) ? 0 : 1;
                // Each of the six images must paint more than 100 of the 256 pixels in its 16x16
                // box.
                EXPECT_GT(painted, 100);
            }
        }
        CheckButton button;
        place(button, QRect(10, 10, 120, 20));
        button.changeImage(false, 1);
        button.setSelectAllButtonState(true);
        // In select-all mode no image rect remains, and the left 20x20 of the button stays
        // unpainted.
        EXPECT_EQ(button.imageRect(), QRect());
        const QImage image = grab("CheckButton-" + look(dark) + "-SelectAll");
        int painted = 0;
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 30; ++x) painted += screengrab::near(image.pixelColor(x, y), kBackdrop, 3) ? 0 : 1;
        EXPECT_EQ(painted, 0) << "no image, and the title sits at the right edge";
    }
}

TEST_F(ControlsTest, CheckButtonTitlesAreLocalized) {
    testsupport::TempDir config;
    // Pointing XDG_CONFIG_HOME at a temporary folder keeps the chosen language out of the real
    // user settings.
    testsupport::ScopedEnv home("XDG_CONFIG_HOME", config.path().string());
    ASSERT_TRUE(SwitchLanguageUtil::setUserLanguage("fr"));
    CheckButton button;
    button.changeImage(false, 1);
    button.changeState(true);
    // changeState(true) shows the deselect-all title, right-aligned in MainTextColor, and keeps
    // the image.
    EXPECT_EQ(button.title(), QStringLiteral("Tout désélectionner"));
    EXPECT_FALSE(button.image().isNull()) << "changeState keeps the image";
    EXPECT_EQ(button.attributedTitle().paragraphStyle()->alignment, kit::TextAlignment::Right);
    EXPECT_EQ(titleColour(button), UIInfo::defaults().nsColor(QStringLiteral("MainTextColor")));

    button.setSelectAllButtonState(true);
    EXPECT_EQ(button.title(), QStringLiteral("Tout sélectionner"));
    EXPECT_TRUE(button.image().isNull());
    // Select-all mode drops the image and sets the image position to NoImage. Leaving that mode
    // restores the title only.
    EXPECT_EQ(button.imagePosition(), kit::ImagePosition::NoImage);
    button.setSelectAllButtonState(false);
    EXPECT_EQ(button.title(), QStringLiteral("Tout désélectionner"));
    // Nothing restores the image position: a later image is not drawn.
    button.changeImage(false, 1);
    EXPECT_FALSE(button.image().isNull());
    EXPECT_EQ(button.imageRect(), QRect());
}

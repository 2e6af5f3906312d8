/*
 * Tests kit::Button and root layers by rendering widgets to images and checking pixels. A Button
 * holds its own root layer, created by ensureLayer and dropped by setWantsLayer(false). It keeps
 * any integer state and paints its background and layer tree under an attributed title. The title
 * is drawn as plain text in its own colours, ignoring the palette, and is centred, so repaints
 * follow title, font and width. The last test checks that a rounded root layer clips its sublayers
 * only after setMasksToBounds, whether the host is a Button, a View or a plain QWidget.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include <algorithm>
#include <utility>

#include "kit/Backgrounds.h"
#include "kit/Button.h"
#include "kit/TextField.h"
#include "kit/View.h"

namespace {

// grab() paints the widget and its children into a pixmap, so the image shows what is on screen.
QImage render(QWidget& widget) { return widget.grab().toImage(); }

}  // namespace

TEST(Button, OwnsItsRootLayerAndKeepsAnyIntegerState) {
    kit::Button button;
    // A button has no layer until one is asked for.
    EXPECT_EQ(kit::layerOf(&button), nullptr);
    const kit::LayerPtr layer = kit::ensureLayer(&button);
    EXPECT_EQ(layer, button.layer());
    EXPECT_EQ(kit::layerOf(&button), layer);
    // Asking for the button's layer creates no child object named "kit.LayerHost".
    EXPECT_EQ(button.findChild<QObject*>(QStringLiteral("kit.LayerHost")), nullptr);
    button.setWantsLayer(false);
    EXPECT_EQ(kit::layerOf(&button), nullptr);

    // Negative and large states are kept as given, with no clamping to on and off.
    for (const int state : {-1, 0, 1, 2, -2}) {
        button.setState(state);
        EXPECT_EQ(button.state(), state);
    }
    button.click();
    EXPECT_EQ(button.state(), -2) << "a click never changes the state";
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

TEST(Button, PaintsTheLayerTreeUnderATitleInItsOwnColoursOnly) {
    kit::Button button;
    button.resize(80, 30);
    QPalette palette = button.palette();
    // The palette text colours are green, so any green pixel would mean the palette, not the
    // title's red, was used.
    palette.setColor(QPalette::ButtonText, Qt::green);
    palette.setColor(QPalette::WindowText, Qt::green);
    button.setPalette(palette);
    kit::setBackground(&button, Qt::blue);
    kit::AttributedString title(QStringLiteral("<b>IIIIII</b>"), kit::TextAttributes{QColor(Qt::red), {}, {}});
    button.setAttributedTitle(title);
    EXPECT_EQ(button.title(), "<b>IIIIII</b>");

    const QImage image = render(button);
    // The corner pixel lies outside the title, so it shows the blue background.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::blue));
    bool red = false;
    bool green = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The thresholds count antialiased red and green pixels while excluding blue and mixed
            // pixels.
            red = red || (c.red() > 200 && c.blue() < 60);
            green = green || (c.green() > 200 && c.red() < 60);
        }
    }
    EXPECT_TRUE(red);
    EXPECT_FALSE(green);
    // Plain text: the markup characters are measured too.
    EXPECT_GT(button.sizeHint().width(), kit::attributedStringWidth(kit::AttributedString("IIIIII"), button.font()));
}

namespace {

// The columns holding ink of the title's colour, leftmost to rightmost.
std::pair<int, int> inkSpan(const QImage& image) {
    // first starts at the width and last at -1, so an image without red ink gives last < first.
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Picks red ink on a white background, including reddish antialiased edge pixels.
            if (c.red() > 150 && c.green() < 120) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

}  // namespace

TEST(Button, RepaintsFollowTheTitleTheFontAndTheWidth) {
    kit::Button button;
    button.resize(200, 30);
    kit::setBackground(&button, Qt::white);
    const auto titled = [&](const QString& text) {
        button.setAttributedTitle(kit::AttributedString(text, kit::TextAttributes{QColor(Qt::red), {}, {}}));
    };
    titled(QStringLiteral("II"));
    const auto narrow = inkSpan(render(button));
    // Guards against an empty span, which would make the width comparisons below meaningless.
    ASSERT_GE(narrow.second, narrow.first);
    titled(QStringLiteral("WWWWWW"));
    const auto wide = inkSpan(render(button));
    // "W" is much wider than "I", so six Ws must span more than three times two Is.
    EXPECT_GT(wide.second - wide.first, 3 * (narrow.second - narrow.first));
    // The same title set again draws the same.
    titled(QStringLiteral("WWWWWW"));
    EXPECT_EQ(inkSpan(render(button)), wide);

    QFont larger = button.font();
    larger.setPixelSize(26);
    // Changing the font alone must make the button repaint with the larger text.
    button.setFont(larger);
    const auto enlarged = inkSpan(render(button));
    EXPECT_GT(enlarged.second - enlarged.first, wide.second - wide.first);
    // A centred title moves with the width it is centred in.
    button.resize(300, 30);
    const auto moved = inkSpan(render(button));
    // Widening by 100 pixels shifts a centred title by about 50, so more than 30 is expected.
    EXPECT_GT(moved.first, enlarged.first + 30);
}

TEST(RootLayer, MasksToItsRoundedBoundsInEveryHost) {
    QWidget parent;
    parent.resize(60, 40);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    kit::Button button(&parent);
    auto* view = kit::View::make(&parent);
    auto* plain = new QWidget(&parent);
    // The same checks run for a Button, a View and a plain QWidget, all covering the same
    // rectangle of a white parent.
    for (QWidget* host : std::vector<QWidget*>{&button, view, plain}) {
        host->setGeometry(0, 0, 60, 40);
        const kit::LayerPtr root = kit::ensureLayer(host);
        root->setCornerRadius(10);
        auto child = kit::Layer::make();
        child->setFrame(QRectF(0, 0, 60, 40));
        child->setBackgroundColor(Qt::black);
        root->addSublayer(child);

        QImage image = render(parent);
        // Pixel (0, 0) is inside the rounded corner, so it is black before masking and shows the
        // parent's white after.
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black)) << "no clip until asked";
        root->setMasksToBounds(true);
        image = render(parent);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::black));
        // Hiding the host keeps its black layer out of the next host's renders, since every host
        // covers the same spot.
        host->hide();
    }
}

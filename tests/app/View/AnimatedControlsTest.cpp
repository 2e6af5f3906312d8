/*
 * Drives the animated controls placed on the ControlsFixture backdrop: the slider switch, the
 * inset panel, the animated check, the progress bar, the RAM boost button and a GIF view. A
 * typical test sets a light or dark look, places and builds a control, triggers a change, and
 * waits for the named layer animation with waitForEnd. It then compares animation endpoints, or
 * samples a grabbed screenshot with screengrab::near. PaintRecorder watches paint events to prove
 * that animations repaint only their own area.
 */
#include "ControlsFixture.h"

#include <QMouseEvent>
#include <QPaintEvent>

#include "View/AniCheck.h"
#include "View/AnimateView.h"
#include "View/BoostRamButton.h"
#include "View/CustomProcessBar.h"
#include "View/SliderSwitch.h"
#include "kit/Backgrounds.h"
#include "kit/GifView.h"

namespace {

// Counts paint events of the widgets it watches and unites their regions.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(std::vector<QWidget*> widgets) {
        for (QWidget* widget : widgets) widget->installEventFilter(this);
    }
    std::map<QObject*, QRegion> painted;
    std::map<QObject*, int> count;

protected:
    // Returning false lets every event through, so the watched widgets paint as usual while their
    // regions and counts are recorded.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted[watched] += static_cast<QPaintEvent*>(event)->region();
            ++count[watched];
        }
        return false;
    }
};

// Pixels of `colour` on row `y` (the rounded ends' blended pixels do not count).
int runLength(const QImage& image, int y, const QColor& colour) {
    int length = 0;
    // This counts every matching pixel in the row, contiguous or not, each within a tolerance of
    // 3.
    for (int x = 0; x < image.width(); ++x) length += screengrab::near(image.pixelColor(x, y), colour, 3) ? 1 : 0;
    return length;
}

qreal presentedKnobWidth(const CustomProcessBar& bar) {
    // The presentation value is the path drawn at this moment of the animation, so sampling it
    // mid-animation shows intermediate widths.
    return bar.processKnob()->presentationValue("path").value<QPainterPath>().boundingRect().width();
}

}  // namespace

TEST_F(ControlsTest, SliderSwitchSlidesItsKnobToTheEndOfItsShape) {
    struct Case {
        QString name;
        QSize size;
        QPoint off, on;
    };
    for (const bool dark : {false, true}) {
        setLook(dark);
        // The knob is a square with the shorter side. For "wide" (60x24) it moves from x 0 to 60 -
        // 24 = 36. "tall" keeps the knob at the bottom when off and at the top when on, and
        // "square" leaves no room to move.
        for (const auto& c : std::vector<Case>{{"wide", {60, 24}, {0, 0}, {36, 0}},
                                               {"tall", {24, 60}, {0, 36}, {0, 0}},
                                               {"square", {30, 30}, {0, 0}, {0, 0}}}) {
            SCOPED_TRACE((look(dark) + " " + c.name).toStdString());
            SliderSwitch slider;
            place(slider, QRect(QPoint(10, 10), c.size));
            // awakeFromNib builds the knob in its off position and starts no track animation.
            slider.awakeFromNib();
            const int side = std::min(c.size.width(), c.size.height());
            EXPECT_EQ(slider.sliderKnob()->geometry(), QRect(c.off, QSize(side, side)));
            EXPECT_FALSE(slider.layer()->hasAnimation("sliderTrackAnimation")) << "awakening plays nothing";
            for (const bool on : {true, false}) {
                slider.setStatus(on);
                const QPoint end = on ? c.on : c.off;
                // The knob position and the track colour animate separately, so the test waits for
                // both before grabbing.
                ASSERT_TRUE(QTest::qWaitFor([&] { return slider.sliderKnob()->pos() == end; }, 3000));
                ASSERT_TRUE(waitForEnd(*slider.layer(), "sliderTrackAnimation"));
                const QImage image = grab("SliderSwitch-" + look(dark) + "-" + c.name + (on ? "-on" : "-off"));
                // The centre is in backdrop coordinates: the placement offset, plus the knob
                // position, plus half the knob. For "wide" when on this is (10 + 36 + 12, 10 + 12)
                // = (58, 22).
                const QPoint knobCentre = QPoint(10, 10) + end + QPoint(slider.sliderKnob()->width() / 2,
                                                                        slider.sliderKnob()->height() / 2);
                EXPECT_TRUE(screengrab::near(image.pixelColor(knobCentre), slider.knobColor, 2));
                const QColor track = on ? slider.sliderTrackActiveColor : slider.sliderTrackColor;
                EXPECT_EQ(slider.layer()->presentationValue("backgroundColor").value<QColor>(), track);
            }
        }
    }
}

TEST_F(ControlsTest, SliderSwitchReplaysFromTheOtherColourAndLeavesClicksToItsOwner) {
    SliderSwitch slider;
    place(slider, QRect(10, 10, 60, 24));
    slider.awakeFromNib();
    const QColor border = slider.borderColor;
    // The border stays at the value read in awakeFromNib, while the fade for turning off runs from
    // yellow to blue.
    slider.initial(3, Qt::red, Qt::blue, Qt::yellow, Qt::black);
    EXPECT_EQ(slider.layer()->borderColor(), border) << "border read at awakeFromNib only";
    slider.setStatus(false);
    const kit::Animation* fade = slider.layer()->animation("sliderTrackAnimation");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->fromValue.value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(fade->toValue.value<QColor>(), QColor(Qt::blue));

    // Without clickAction a click does nothing. With one, the click passes the slider to it and
    // leaves the status unchanged.
    QTest::mouseClick(&slider, Qt::LeftButton);  // no owner: nothing happens
    std::vector<QWidget*> clicked;
    slider.clickAction = [&](QWidget* sender) { clicked.push_back(sender); };
    QTest::mouseClick(&slider, Qt::LeftButton);
    EXPECT_EQ(clicked, std::vector<QWidget*>{&slider});
    EXPECT_FALSE(slider.status());

    // Without awakeFromNib the knob has no parent and no layer is requested, yet setStatus still
    // runs.
    SliderSwitch unawakened;
    unawakened.resize(60, 24);
    unawakened.setStatus(true);
    EXPECT_EQ(unawakened.sliderKnob()->parentWidget(), nullptr);
    EXPECT_FALSE(unawakened.wantsLayer());
}

TEST_F(ControlsTest, AnimateViewGrowsIntoItsInsetsFollowsAndLeavesWithItsParent) {
    auto* overlay = new QWidget(&backdrop_);
    place(*overlay, QRect(0, 0, 200, 150));
    int overlayClicks = 0;
    struct ClickCounter : QObject {
        int* clicks;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++*clicks;
            return false;
        }
    } counter;
    counter.clicks = &overlayClicks;
    overlay->installEventFilter(&counter);

    AnimateView panel;
    // Insets {10, 20, 30, 40} on a 200x150 overlay give the final frame (20, 10, 200-20-40,
    // 150-10-30) = (20, 10, 140, 110). The start frame is (20, 150-30) with no size.
    panel.initProperties(overlay, QColor(Qt::white), 8, {10, 20, 30, 40});
    int shown = 0;
    panel.show([&] { ++shown; });
    EXPECT_EQ(panel.geometry(), QRect(20, 120, 0, 0)) << "starts at the inset bottom-left corner";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown > 0; }, 3000));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(panel.geometry(), QRect(20, 10, 140, 110));
    const QImage image = grab("AnimateView-Light-shown");
    EXPECT_TRUE(screengrab::near(image.pixelColor(90, 60), Qt::white, 1));
    EXPECT_FALSE(screengrab::near(image.pixelColor(20, 10), Qt::white, 1)) << "rounded corner";

    // While shown, the panel follows its parent: at 300x200 it becomes (20, 10, 240, 160).
    overlay->resize(300, 200);
    EXPECT_EQ(panel.geometry(), QRect(20, 10, 240, 160));
    QTest::mouseClick(&panel, Qt::LeftButton);
    // The panel takes the click, so no press reaches the overlay below.
    EXPECT_EQ(overlayClicks, 0);

    int dismissed = 0;
    panel.dismiss([&] { ++dismissed; });
    // After dismiss the panel no longer follows, so this resize does not give 250x170.
    overlay->resize(310, 210);
    EXPECT_NE(panel.geometry(), QRect(20, 10, 250, 170)) << "released before the shrink";
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed > 0; }, 3000));
    // A short wait after the completion lets the removal finish before the parents are checked.
    QTest::qWait(20);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(panel.parentWidget(), nullptr);
    // Both the panel and the overlay leave the view tree, while parentView keeps pointing at the
    // overlay until it is deleted, and then it becomes null.
    EXPECT_EQ(overlay->parentWidget(), nullptr);
    EXPECT_EQ(panel.parentView, overlay);
    delete overlay;
    EXPECT_EQ(panel.parentView, nullptr);

    AnimateView orphan;
    int calls = 0;
    // With no parent view, show and dismiss both call their completions at once, without waiting.
    orphan.show([&] { ++calls; });
    orphan.dismiss([&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST_F(ControlsTest, AniCheckMarksTheLowerLeftCornerOncePerChange) {
    for (const bool dark : {false, true}) {
        setLook(dark);
        AniCheck check;
        place(check, QRect(10, 10, 24, 24));
        check.awakeFromNib();
        QImage image = grab("AniCheck-" + look(dark) + "-off");
        // (12, 31) lies near the lower-left corner of the 24x24 check placed at (10, 10). It shows
        // the backdrop when off and the TextFontHover colour when on, while the upper-right (32,
        // 12) stays backdrop.
        EXPECT_TRUE(screengrab::near(image.pixelColor(12, 31), kBackdrop, 2));

        int completions = 0;
        check.setState(true);
        // animation() returns a const pointer, hence the const_cast to attach a completion. A
        // second setState(true) must not replace this animation, so the completion runs once.
        const_cast<kit::Animation*>(check.shapeLayer()->animation("pathAnimation"))->completion = [&](bool) {
            ++completions;
        };
        check.setState(true);
        ASSERT_TRUE(waitForEnd(*check.shapeLayer(), "pathAnimation"));
        EXPECT_EQ(completions, 1) << "the second true replaced nothing";
        image = grab("AniCheck-" + look(dark) + "-on");
        const QColor mark = UIInfo::defaults().nsColor("TextFontHover");
        EXPECT_TRUE(screengrab::near(image.pixelColor(12, 31), mark, 2));
        EXPECT_TRUE(screengrab::near(image.pixelColor(32, 12), kBackdrop, 2));

        check.setState(false);
        ASSERT_TRUE(waitForEnd(*check.shapeLayer(), "pathAnimation"));
        EXPECT_TRUE(screengrab::near(grab("AniCheck-" + look(dark) + "-off").pixelColor(12, 31), kBackdrop, 2));

        // A second awakeFromNib swaps in a new animateView, still leaves two direct child views,
        // and rehosts the shape layer on the new one.
        QPointer<kit::View> first = check.animateView;
        check.awakeFromNib();
        EXPECT_EQ(check.findChildren<kit::View*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
        EXPECT_NE(check.animateView, first);
        EXPECT_EQ(check.shapeLayer()->host(), check.animateView.data());
    }
}

TEST_F(ControlsTest, ProgressBarGrowsFromTheStoredFractionAndClipsOverflow) {
    const QColor knob(200, 40, 40);
    for (const bool dark : {false, true}) {
        setLook(dark);
        CustomProcessBar bar;
        place(bar, QRect(10, 10, 200, 10));
        bar.initial(5, knob);
        // At 0 the middle of the track shows the empty-track colour.
        EXPECT_TRUE(screengrab::near(grab("CustomProcessBar-" + look(dark) + "-0").pixelColor(110, 15), QColor(242, 244, 244), 1));

        std::set<int> widths;
        bar.setPercentage(0.5);
        // Widths are sampled every 5 ms while the move runs, and at least one must lie strictly
        // between the end widths.
        while (bar.processKnob()->isAnimationRunning("ProcessChangeAnimation")) {
            widths.insert(int(presentedKnobWidth(bar)));
            QTest::qWait(5);
        }
        EXPECT_TRUE(std::any_of(widths.begin(), widths.end(), [](int w) { return w > 5 && w < 95; }))
            << "the knob grows through intermediate widths";
        QImage image = grab("CustomProcessBar-" + look(dark) + "-0.5");
        // Half of the 200-pixel track gives about 100 knob-coloured pixels on the centre row.
        EXPECT_NEAR(runLength(image, 15, knob), 100, 2);

        bar.setPercentage(1.2);
        ASSERT_TRUE(waitForEnd(*bar.processKnob(), "ProcessChangeAnimation"));
        image = grab("CustomProcessBar-" + look(dark) + "-1.2");
        // 1.2 stops at the track's end, and the rounded corner keeps (209, 10) at the backdrop
        // colour.
        EXPECT_GE(runLength(image, 15, knob), 197);
        EXPECT_TRUE(screengrab::near(image.pixelColor(208, 15), knob, 3)) << "ends at the track's end";
        EXPECT_TRUE(screengrab::near(image.pixelColor(209, 10), kBackdrop, 2)) << "corner clipped";
    }

    CustomProcessBar bar;
    bar.resize(100, 10);
    bar.initial(5, knob);
    bar.setPercentage(0.3);
    // The second move starts from the stored 0.3, which is 30 px of 100, and runs to 80 px.
    bar.setPercentage(0.8);
    const kit::Animation* move = bar.processKnob()->animation("ProcessChangeAnimation");
    EXPECT_NEAR(move->fromValue.value<QPainterPath>().boundingRect().width(), 30, 0.01);
    EXPECT_NEAR(move->toValue.value<QPainterPath>().boundingRect().width(), 80, 0.01);
    // setPercentageValue moves only the animation's start to 10 px; percentage() still reports
    // 0.8.
    bar.setPercentageValue(0.1);
    EXPECT_DOUBLE_EQ(bar.percentage(), 0.8);
    EXPECT_NEAR(bar.processKnob()->animation("ProcessChangeAnimation")->fromValue.value<QPainterPath>().boundingRect().width(), 10, 0.01);
}

TEST(CustomProcessBar, KnobPathsOfEveryWidthHaveTheSameElements) {
    const QPainterPath reference = CustomProcessBar::knobPath(100, 10, 5);
    for (const qreal width : {0.0, 3.0, 9.9, 250.0, -40.0}) {
        SCOPED_TRACE(width);
        const QPainterPath path = CustomProcessBar::knobPath(width, 10, 5);
        // Every width, including 0 and negative ones, yields the same element count and types. Any
        // two knob paths therefore line up element by element, and the bounding width is |width|.
        ASSERT_EQ(path.elementCount(), reference.elementCount());
        for (int i = 0; i < path.elementCount(); ++i) EXPECT_EQ(path.elementAt(i).type, reference.elementAt(i).type);
        EXPECT_NEAR(path.boundingRect().width(), std::abs(width), 0.01);
    }
}

TEST_F(ControlsTest, AnimatingControlsRepaintOnlyThemselves) {
    backdrop_.resize(300, 120);
    QWidget sibling(&backdrop_);
    sibling.setGeometry(10, 80, 100, 20);
    CustomProcessBar bar;
    place(bar, QRect(10, 10, 200, 10));
    bar.initial(5, Qt::red);
    BoostRamButton boost;
    place(boost, QRect(10, 40, 120, 24));
    boost.initial();
    kit::GifView gif;
    ASSERT_TRUE(gif.setGifFile(QStringLiteral(KELVRA_SOURCE_DIR "/tests/fixtures/kit/three-frames-forever.gif")));
    place(gif, QRect(150, 40, 30, 30));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop_));
    // The 50 ms wait lets the first exposure paints finish before recording starts.
    QTest::qWait(50);

    PaintRecorder recorder({&backdrop_, &sibling});
    bar.setPercentage(0.7);
    boost.setProcessValue(0.6);
    gif.start();
    ASSERT_TRUE(waitForEnd(*bar.processKnob(), "ProcessChangeAnimation"));
    ASSERT_TRUE(waitForEnd(*boost.gradientLayer(), "Animation"));
    // The GIF has three frames and loops forever, so one completed loop shows that it has
    // animated.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gif.loopsCompleted() >= 1; }, 3000));
    gif.stop();
    QTest::qWait(30);
    EXPECT_GT(recorder.count[&backdrop_], 0);
    // The sibling is never repainted, and everything the backdrop repaints falls inside the three
    // controls' frames.
    EXPECT_EQ(recorder.count[&sibling], 0);
    const QRegion allowed = QRegion(bar.geometry()) + QRegion(boost.geometry()) + QRegion(gif.geometry());
    EXPECT_TRUE((recorder.painted[&backdrop_] - allowed).isEmpty());
}

TEST_F(ControlsTest, BoostButtonGrowsItsGradientFromThePreviousWidth) {
    for (const bool dark : {false, true}) {
        setLook(dark);
        BoostRamButton boost;
        boost.setTitle("Boost");
        place(boost, QRect(10, 10, 200, 30));
        boost.initial();
        // Calling initial twice still leaves one sublayer, and the gradient starts with zero
        // width.
        boost.initial();
        ASSERT_EQ(kit::layerOf(&boost)->sublayers().size(), 1u);
        EXPECT_EQ(boost.gradientLayer()->bounds(), QRectF(0, 0, 0, 30));
        EXPECT_EQ(boost.gradientLayer()->startPoint(), QPointF(0.5, 0)) << "bottom to top";

        boost.setProcessValue(0.4);
        const kit::Animation* grow = boost.gradientLayer()->animation("Animation");
        EXPECT_EQ(grow->fromValue.toRectF(), QRectF(0, 0, 0, 30));
        // 0.4 of the 200-pixel button gives 80 px, grown over 300 ms.
        EXPECT_EQ(grow->toValue.toRectF(), QRectF(0, 0, 80, 30));
        EXPECT_EQ(grow->durationMs, 300);
        ASSERT_TRUE(waitForEnd(*boost.gradientLayer(), "Animation"));
        const QImage image = grab("BoostRamButton-" + look(dark) + "-0.4");
        // (180, 25) is beyond the gradient and keeps bgColor, while (40, 25) shows the gradient
        // over the backdrop.
        EXPECT_TRUE(screengrab::near(image.pixelColor(180, 25), boost.bgColor, 2));
        EXPECT_FALSE(screengrab::near(image.pixelColor(40, 25), boost.bgColor, 2));
        EXPECT_FALSE(screengrab::near(image.pixelColor(40, 25), kBackdrop, 2));

        boost.setProcessValue(0.4);
        // Setting the same value again starts the new animation from the current 80 px.
        EXPECT_EQ(boost.gradientLayer()->animation("Animation")->fromValue.toRectF(), QRectF(0, 0, 80, 30));
        boost.setProcessValue(1.5);
        ASSERT_TRUE(waitForEnd(*boost.gradientLayer(), "Animation"));
        EXPECT_TRUE(screengrab::near(grab("BoostRamButton-" + look(dark) + "-1.5").pixelColor(10, 10), kBackdrop, 2))
            << "the rounded mask cuts the overflow";

        boost.reset();
        EXPECT_EQ(boost.title(), "Boost RAM");
        // reset restores the default title and animates the gradient back to zero width.
        EXPECT_EQ(boost.gradientLayer()->animation("Animation")->toValue.toRectF(), QRectF(0, 0, 0, 30));
        boost.setProcessValue(-0.5);
        ASSERT_TRUE(waitForEnd(*boost.gradientLayer(), "Animation"));
        // A negative value grows nothing visible, so (40, 25) keeps bgColor.
        EXPECT_TRUE(screengrab::near(grab("BoostRamButton-" + look(dark) + "-negative").pixelColor(40, 25), boost.bgColor, 2));
    }
}

/*
 * Tests layer animations keyed by name, group completion through AnimationContext, value
 * interpolation for several property kinds, and painting of shape and gradient layers. Animations
 * replace one another per key, report a finished flag to their completion once, and either
 * disappear at the end or hold their final value in the presentation value while the model value
 * stays put. The render helper paints a layer into a transparent premultiplied image so tests can
 * probe pixel alpha and colour.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <vector>

#include "kit/AnimationContext.h"
#include "kit/Backgrounds.h"
#include "kit/Layer.h"
#include "kit/ShapeLayer.h"

using kit::Animation;
using kit::Layer;

namespace {

// Short enough to finish well inside the two seconds the tests give qWaitFor.
constexpr int kShortMs = 20;

// Paints only the given layer; pixels the layer does not touch keep zero alpha.
QImage render(const Layer& layer, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    layer.paint(painter);
    return image;
}

}  // namespace

TEST(LayerAnimation, ReplacingUnderOneKeyEndsTheOldOneAndHoldsTheFinalValue) {
    auto layer = Layer::make();
    layer->setBackgroundColor(Qt::white);
    std::vector<bool> first;
    std::vector<bool> second;

    // Ten seconds long, so it is still running when b replaces it under the same key.
    auto a = Animation::basic("backgroundColor", QColor(Qt::white), QColor(Qt::red), 10'000).holdingFinalValue();
    a.completion = [&](bool finished) { first.push_back(finished); };
    layer->addAnimation(a, "colour");
    auto b = Animation::basic("backgroundColor", QColor(Qt::white), QColor(Qt::blue), kShortMs).holdingFinalValue();
    b.completion = [&](bool finished) { second.push_back(finished); };
    layer->addAnimation(b, "colour");

    // Replacing reports the old animation's completion at once, with finished false.
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_EQ(layer->animationKeys(), std::vector<QString>{"colour"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.empty(); }, 2000));
    EXPECT_EQ(second, std::vector<bool>{true});
    // Held: still listed, presenting the end value, while the model keeps its first setting.
    EXPECT_TRUE(layer->hasAnimation("colour"));
    EXPECT_FALSE(layer->isAnimationRunning("colour"));
    // presentationValue reports the held blue that is drawn; backgroundColor() is the model value
    // set before animating.
    EXPECT_EQ(layer->presentationValue("backgroundColor").value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(layer->backgroundColor(), QColor(Qt::white));

    // Removing the held animation returns the presentation to the model's white and does not call
    // its completion a second time.
    layer->removeAllAnimations();
    EXPECT_EQ(layer->presentationValue("backgroundColor").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(second.size(), 1u);  // a held animation completes once only
}

TEST(LayerAnimation, AnimationRemovedOnCompletionShowsTheModelValueAgain) {
    auto layer = Layer::make();
    layer->setOpacity(0.25);
    bool done = false;
    // Without holdingFinalValue the animation is dropped when it completes.
    auto a = Animation::basic("opacity", 0.0, 1.0, kShortMs);
    a.completion = [&](bool finished) { done = finished; };
    layer->addAnimation(a, "fade");
    EXPECT_TRUE(layer->isAnimationRunning("fade"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_FALSE(layer->hasAnimation("fade"));
    // The presentation falls back to the model's 0.25, not the animation's end value 1.0.
    EXPECT_DOUBLE_EQ(layer->presentationValue("opacity").toReal(), 0.25);
}

TEST(LayerAnimation, DestroyingTheLayerReportsUnfinishedAnimations) {
    std::vector<bool> results;
    {
        // The layer is destroyed at the closing brace while its 10-second animation still runs, so
        // its completion gets false.
        auto layer = Layer::make();
        auto a = Animation::basic("opacity", 0.0, 1.0, 10'000);
        a.completion = [&](bool finished) { results.push_back(finished); };
        layer->addAnimation(a, "fade");
    }
    EXPECT_EQ(results, std::vector<bool>{false});
}

TEST(AnimationContext, CompletionRunsOnceAfterEveryAnimationOfTheGroup) {
    auto layer = Layer::make();
    int completions = 0;
    kit::AnimationContext::runAnimationGroup(
        [&](kit::AnimationContext& context) {
            // Animations added in the block without their own duration take the context's 20 ms,
            // while b keeps its explicit 60 ms.
            context.setDuration(kShortMs);
            layer->addAnimation(Animation::basic("opacity", 0.0, 1.0), "a");
            layer->addAnimation(Animation::basic("cornerRadius", 0.0, 4.0, 3 * kShortMs), "b");
            EXPECT_EQ(layer->animation("a")->durationMs, kShortMs);
        },
        [&] {
            ++completions;
            // The group completion waits for its longest member, so b is already gone when it
            // runs.
            EXPECT_FALSE(layer->hasAnimation("b"));
        });
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, 2000));
    // Waiting past b's 60 ms shows the completion is not called again.
    QTest::qWait(3 * kShortMs);
    EXPECT_EQ(completions, 1);
}

TEST(AnimationContext, EmptyGroupCompletesOnALaterTurnAndRemovalCounts) {
    int emptyDone = 0;
    // A group that adds nothing still completes, though not inside runAnimationGroup itself.
    kit::AnimationContext::runAnimationGroup([](kit::AnimationContext&) {}, [&] { ++emptyDone; });
    EXPECT_EQ(emptyDone, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return emptyDone == 1; }, 1000));

    auto layer = Layer::make();
    int removedDone = 0;
    kit::AnimationContext::runAnimationGroup(
        [&](kit::AnimationContext&) { layer->addAnimation(Animation::basic("opacity", 0.0, 1.0, 60'000), "slow"); },
        [&] { ++removedDone; });
    // Removing the only animation before its end still counts as its end for the group.
    layer->removeAnimation("slow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return removedDone == 1; }, 1000));
}

TEST(AnimationValues, InterpolationOfPropertyKinds) {
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(10, 0);
    QPainterPath longer;
    longer.moveTo(0, 10);
    longer.lineTo(30, 10);
    QPainterPath threePoints = longer;
    threePoints.lineTo(40, 40);

    // 0 + (10 - 0) * 0.25 = 2.5; colour channels mix the same way, 255 * 0.5 giving 128.
    EXPECT_DOUBLE_EQ(kit::interpolateValue(0.0, 10.0, 0.25).toReal(), 2.5);
    EXPECT_EQ(kit::interpolateValue(QColor(0, 0, 0), QColor(255, 255, 255), 0.5).value<QColor>().red(), 128);
    EXPECT_EQ(kit::interpolateValue(QPointF(0, 0), QPointF(4, 8), 0.5).toPointF(), QPointF(2, 4));
    EXPECT_EQ(kit::interpolateValue(QRectF(0, 0, 10, 10), QRectF(0, 0, 30, 10), 0.5).toRectF(), QRectF(0, 0, 20, 10));
    // Paths with matching elements mix point by point: element 1 goes from (10, 0) to (30, 10), so
    // halfway is (20, 5).
    const auto mid = kit::interpolateValue(QVariant::fromValue(line), QVariant::fromValue(longer), 0.5).value<QPainterPath>();
    EXPECT_EQ(mid.elementAt(1).x, 20);
    EXPECT_EQ(mid.elementAt(1).y, 5);
    // Paths of different shape cannot be mixed: they jump at the end.
    EXPECT_EQ(kit::interpolateValue(QVariant::fromValue(line), QVariant::fromValue(threePoints), 0.5).value<QPainterPath>(), line);
    EXPECT_EQ(kit::interpolateValue(QVariant::fromValue(line), QVariant::fromValue(threePoints), 1.0).value<QPainterPath>(),
              threePoints);
    // Lists interpolate element by element, each element by its own kind.
    const auto colors = kit::interpolateValue(QVariantList{QColor(Qt::black), 0.0}, QVariantList{QColor(Qt::white), 1.0}, 1.0);
    EXPECT_EQ(colors.toList().at(0).value<QColor>(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(colors.toList().at(1).toReal(), 1.0);
}

TEST(ShapeLayer, DefaultsAndPartialStroke) {
    auto shape = kit::ShapeLayer::make();
    EXPECT_EQ(shape->fillColor(), QColor(Qt::black));
    // A new shape layer has no valid stroke colour.
    EXPECT_FALSE(shape->strokeColor().isValid());

    QPainterPath line;
    line.moveTo(0, 5);
    line.lineTo(100, 5);
    shape->setFrame(QRectF(0, 0, 100, 10));
    shape->setPath(line);
    shape->setFillColor(Qt::transparent);
    shape->setStrokeColor(Qt::red);
    shape->setLineWidth(4);

    struct Case {
        qreal start, end;
        bool at10, at50, at90;
    };
    // Stroke start and end are fractions of the 100-pixel line: 0.4..0.6 covers x 40 to 60, so
    // only the probe at 50 is painted, and 0.5..0.5 paints nothing.
    for (const auto& c : std::vector<Case>{{0, 1, true, true, true},
                                           {0, 0.3, true, false, false},
                                           {0.4, 0.6, false, true, false},
                                           {0.7, 1, false, false, true},
                                           {0.5, 0.5, false, false, false}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        shape->setStrokeStart(c.start);
        shape->setStrokeEnd(c.end);
        // The frame and the image are both 100x10, so frame coordinates are pixel coordinates.
        const QImage image = render(*shape, QSize(100, 10));
        EXPECT_EQ(qAlpha(image.pixel(10, 5)) > 0, c.at10);
        EXPECT_EQ(qAlpha(image.pixel(50, 5)) > 0, c.at50);
        EXPECT_EQ(qAlpha(image.pixel(90, 5)) > 0, c.at90);
    }
}

TEST(Gradients, MadeWithTheDefaultsAndNoSuperlayer) {
    const auto layer = kit::makeGradientLayer(QRectF(5, 6, 40, 20), {Qt::red, Qt::blue});
    EXPECT_EQ(layer->frame(), QRectF(5, 6, 40, 20));
    EXPECT_EQ(layer->colors(), (QList<QColor>{Qt::red, Qt::blue}));
    // Two colours with no locations get three default stops, 0, 0.5 and 1.
    EXPECT_EQ(layer->locations(), (QList<qreal>{0.0, 0.5, 1.0}));
    EXPECT_EQ(layer->startPoint(), QPointF(0, 0));
    EXPECT_EQ(layer->endPoint(), QPointF(0, 1));
    // The factory returns a layer not attached to any superlayer.
    EXPECT_EQ(layer->superlayer(), nullptr);

    // Explicit locations and points replace the defaults as given.
    const auto full = kit::makeGradientLayer(QRectF(0, 0, 10, 10), {Qt::red}, {0.3}, QPointF(1, 1), QPointF(0, 0));
    EXPECT_EQ(full->locations(), QList<qreal>{0.3});
    EXPECT_EQ(full->startPoint(), QPointF(1, 1));
}

TEST(Gradients, UnitSpaceRunsUpwardsFromTheBottomEdge) {
    // Two colours over the three default stops: red at the bottom edge, blue from the middle up.
    const auto layer = kit::makeGradientLayer(QRectF(0, 0, 10, 100), {Qt::red, Qt::blue});
    const QImage image = render(*layer, QSize(10, 100));
    // Red is checked with a margin, not equality, since row 98 is two pixels above the edge where
    // the colour starts to blend.
    EXPECT_GT(QColor(image.pixel(5, 98)).red(), 200);
    EXPECT_EQ(QColor(image.pixel(5, 10)), QColor(Qt::blue));
}

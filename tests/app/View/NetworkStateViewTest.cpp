/*
 * Checks that the network state view builds its two arc layers once and animates each arc's
 * strokeEnd from the fraction it last showed. The helper `animated` checks the settings every
 * animation here must share and returns only the from/to pair, so each test compares plain
 * numbers. The first test covers creation, layer order, widths, colours and arc geometry around
 * the view's centre. The second covers download and upload fractions moving independently while
 * the layers' own strokeEnd stays put.
 */
#include <gtest/gtest.h>

#include <QLineF>

#include "Util/UIInfo.h"
#include "View/NetworkStateView.h"

using app::NetworkStateView;

namespace {

// From/to of the animation under `key`, or nothing.
std::optional<std::pair<double, double>> animated(const std::shared_ptr<kit::ShapeLayer>& layer, const char* key) {
    // A missing animation gives nullopt, so an EXPECT_EQ against a pair fails instead of reading
    // through a null pointer.
    const kit::Animation* animation = layer->animation(QString::fromLatin1(key));
    if (animation == nullptr) return std::nullopt;
    // These are EXPECTs, not ASSERTs: a wrong key path, duration, timing or fill mode is reported,
    // but the from/to pair is still returned for the caller's check.
    EXPECT_EQ(animation->keyPath, QStringLiteral("strokeEnd"));
    EXPECT_EQ(animation->durationMs, NetworkStateView::animationDurationMs);
    EXPECT_EQ(animation->timing, kit::TimingFunction::Linear);
    EXPECT_TRUE(animation->holdsFinalValue());
    return std::make_pair(animation->fromValue.toDouble(), animation->toValue.toDouble());
}

}  // namespace

TEST(NetworkStateView, InitialDrawsTwoEmptyArcsOnceAroundTheCentre) {
    auto* view = kit::View::make<NetworkStateView>();
    view->resize(120, 120);
    EXPECT_EQ(view->processBarView(), nullptr);
    // The container only exists after initial(). A second call must hand back the same container
    // and add no second child view.
    view->initial();
    ASSERT_NE(view->processBarView(), nullptr);
    QWidget* container = view->processBarView();
    view->initial();
    EXPECT_EQ(view->processBarView(), container);
    EXPECT_EQ(view->findChildren<kit::View*>().size(), 1);

    const auto& down = view->downStateAnimateProcessBar();
    const auto& up = view->upStateAnimateProcessBar();
    const auto sublayers = static_cast<kit::View*>(container)->layer()->sublayers();
    ASSERT_EQ(sublayers.size(), 2u);
    // Sublayer 0 is drawn first, so the upload arc at index 1 is painted over the download arc.
    EXPECT_EQ(sublayers[0], down);  // the upload arc is drawn over the download arc
    EXPECT_EQ(sublayers[1], up);
    EXPECT_EQ(down->strokeEnd(), 0);
    EXPECT_EQ(up->strokeEnd(), 0);
    EXPECT_EQ(down->lineWidth(), 24);
    EXPECT_EQ(up->lineWidth(), 12);
    EXPECT_EQ(down->strokeColor(), UIInfo::defaults().nsColor(QStringLiteral("NetworkReceiveColor")));
    EXPECT_EQ(up->strokeColor(), UIInfo::defaults().nsColor(QStringLiteral("NetworkSentColor")));

    // Arcs centred at (60, 60): from the lower left (210°) over the top to the lower right (330°).
    const QPointF centre(60, 60);
    const QPainterPath& path = down->path();
    // In a 120x120 view the download arc has radius 42 around (60, 60). It starts at 210°, so x =
    // 60 − 42·cos(30°) ≈ 23.63, and y is below the centre because screen y grows downward.
    EXPECT_NEAR(QLineF(centre, path.pointAtPercent(0)).length(), 42, 0.01);
    EXPECT_NEAR(path.pointAtPercent(0).x(), 60 - 42 * std::cos(M_PI / 6), 0.01);
    EXPECT_GT(path.pointAtPercent(0).y(), 60);  // below the centre on screen
    // Halfway along the path is the top of the arc: (60, 60 − 42) = (60, 18).
    EXPECT_NEAR(path.pointAtPercent(0.5).x(), 60, 0.01);
    EXPECT_NEAR(path.pointAtPercent(0.5).y(), 60 - 42, 0.01);
    EXPECT_NEAR(path.pointAtPercent(1).x(), 60 + 42 * std::cos(M_PI / 6), 0.01);
    // The upload arc runs on a smaller radius, 36.
    EXPECT_NEAR(QLineF(centre, up->path().pointAtPercent(0.5)).length(), 36, 0.01);
    delete view;
}

TEST(NetworkStateView, EachFractionAnimatesItsOwnArcFromThePreviousOne) {
    auto* view = kit::View::make<NetworkStateView>();
    view->resize(120, 120);
    view->initial();
    const auto& down = view->downStateAnimateProcessBar();
    const auto& up = view->upStateAnimateProcessBar();

    view->setDownloadStatePercentage(0.5);
    // The first call animates from 0 because nothing was shown yet. The second starts from the
    // previous target, 0.5, and replaces the animation under the same key instead of adding one.
    EXPECT_EQ(animated(down, "path-down"), std::make_pair(0.0, 0.5));
    view->setDownloadStatePercentage(0.25);
    EXPECT_EQ(animated(down, "path-down"), std::make_pair(0.5, 0.25));
    EXPECT_EQ(down->animationKeys().size(), 1u);
    EXPECT_FALSE(up->hasAnimation(QStringLiteral("path-up")));

    view->setUploadStatePercentage(0.75);
    EXPECT_EQ(animated(up, "path-up"), std::make_pair(0.0, 0.75));
    // Even with from equal to to, an animation is installed again.
    view->setUploadStatePercentage(0.75);  // the same value still animates
    EXPECT_EQ(animated(up, "path-up"), std::make_pair(0.75, 0.75));
    EXPECT_EQ(animated(down, "path-down"), std::make_pair(0.5, 0.25));
    // Neither call changed the layer's strokeEnd; the fraction lives only in the animation, which
    // holds its final value.
    EXPECT_EQ(down->strokeEnd(), 0);  // only the presentation moves
    delete view;
}

#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "KelvraVersion.h"
#include "ScreenGrab.h"
#include "TempDir.h"
#include "Util/UIInfo.h"
#include "kit/Image.h"
#include "kit/Layer.h"
#include "platform/foundation/Bundle.h"

// Controls drawn with the shipped style table and artwork: the built bundle is the main bundle, the
// look starts Light, and every control sits on a backdrop of a colour no style uses, so a pixel the
// control leaves alone is told apart.
class ControlsTest : public ::testing::Test {
protected:
    static inline const QColor kBackdrop{12, 200, 40};

    void SetUp() override {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        kit::Image::setSearchDirectories({QStringLiteral(KELVRA_BUNDLE_DIR "/Contents/Resources")});
        UIInfo::defaults().setMode(QStringLiteral("Light"));
        backdrop_.resize(1, 1);
        backdrop_.setAutoFillBackground(true);
        QPalette palette = backdrop_.palette();
        palette.setColor(QPalette::Window, kBackdrop);
        backdrop_.setPalette(palette);
    }
    void TearDown() override {
        UIInfo::defaults().setMode(QStringLiteral("Light"));
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }

    static QString look(bool dark) { return dark ? QStringLiteral("Dark") : QStringLiteral("Light"); }
    static void setLook(bool dark) { UIInfo::defaults().setMode(look(dark)); }

    // Places `control` at `geometry` on the backdrop, shown.
    void place(QWidget& control, const QRect& geometry) {
        backdrop_.resize(std::max(backdrop_.width(), geometry.right() + 11),
                         std::max(backdrop_.height(), geometry.bottom() + 11));
        control.setParent(&backdrop_);
        control.setGeometry(geometry);
        backdrop_.show();
        control.show();
    }
    // Grabs the backdrop to controls/<name>.png; the image is in backdrop coordinates.
    QImage grab(const QString& name) { return screengrab::grab(backdrop_, QStringLiteral("app_tests/controls"), name); }

    static bool waitForEnd(const kit::Layer& layer, const QString& key) {
        return QTest::qWaitFor([&] { return !layer.isAnimationRunning(key); }, 3000);
    }

    QWidget backdrop_;
};

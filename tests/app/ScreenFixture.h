/*
 * Base fixture for screen tests. SetUp points the bundle at the built one and saves the
 * application palette. TearDown restores the palette, resets UIInfo to Light and clears the bundle
 * override. Members are built in declaration order before SetUp, so temp_ exists before the two
 * ScopedEnv members point XDG_CONFIG_HOME and XDG_DATA_HOME into it; they are destroyed in reverse
 * order after TearDown. Static helpers store the theme, fake a dark or light desktop through the
 * Window palette colour, and pump events.
 */
#pragma once

#include "KelvraVersion.h"
#include "ScreenGrab.h"
#include "TempDir.h"
#include "Util/PreferenceService.h"
#include "Util/SwitchThemeUtil.h"
#include "Util/UIInfo.h"
#include "kit/Appearance.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPalette>

#include <functional>
#include <optional>

// Screens over the built bundle (style table, localization), with the settings suite in a temporary
// folder. The desktop's look is driven through the application palette.
class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        savedPalette_ = QApplication::palette();
    }
    void TearDown() override {
        QApplication::setPalette(savedPalette_);
        UIInfo::defaults().setMode(QStringLiteral("Light"));
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }

    // Stores the theme without posting "changeTheme"; nothing removes the key.
    static void storeTheme(std::optional<std::int64_t> value) {
        if (value) {
            PreferenceService::def().set(SwitchThemeUtil::userThemeKey(), *value);
        } else {
            PreferenceService::def().remove(SwitchThemeUtil::userThemeKey());
        }
        // std::optional compares its held value, so 2 selects Automatic and 1 selects Dark; any
        // other value, or none, selects Light.
        kit::Appearance::shared().setMode(value == 2   ? kit::AppearanceMode::Automatic
                                          : value == 1 ? kit::AppearanceMode::Dark
                                                       : kit::AppearanceMode::Light);
    }
    // Only the Window role changes: (30,30,30) for a dark desktop, (240,240,240) for a light one.
    static void setDesktopDark(bool dark) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        QApplication::setPalette(palette);
    }
    // Processes events in batches of up to 20 ms until done returns true or the deadline passes;
    // the last check catches a result that arrived in the final batch.
    static bool pumpUntil(const std::function<bool()>& done, int milliseconds = 3000) {
        for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (done()) return true;
        }
        return done();
    }
    // Five passes give events posted by earlier events a chance to run.
    static void pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    testsupport::TempDir temp_;
    // Declared after temp_ so that its path already exists when these are constructed.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
    QPalette savedPalette_;
};

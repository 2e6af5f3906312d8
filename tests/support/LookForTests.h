#pragma once

// Screen tests of the application only: it needs the application's palette and style table.

#include "Util/ThemePalette.h"
#include "Util/UIInfo.h"

#include <QApplication>
#include <QPalette>

#include <optional>

// Switches a screen's look as the application's theme change does: the style table's mode and the
// application palette (editors and outline arrows take their colours from it, not from the table).
// Back to Light puts the palette the test started with back.
inline void useLook(bool dark) {
    static std::optional<QPalette> before;
    if (dark) {
        if (!before) before = QApplication::palette();
        QApplication::setPalette(ThemePalette::paletteFor(true));
    } else if (before) {
        QApplication::setPalette(*before);
        before.reset();
    }
    UIInfo::defaults().setMode(dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
}

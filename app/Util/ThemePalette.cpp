/*
 * Builds the application palette from the style table's colours and applies it again whenever the
 * kit's appearance changes. follow() switches to Fusion, saves the desktop's palette once and
 * connects apply(). apply() chooses between that saved palette and paletteFor() for the current
 * dark or light mode.
 */
#include "Util/ThemePalette.h"

#include "Util/UIInfo.h"
#include "kit/Appearance.h"
#include "kit/TextField.h"

#include <QApplication>
#include <QStyleFactory>

#include <optional>

namespace {

std::optional<QPalette>& desktopPalette() {
    static std::optional<QPalette> palette;
    return palette;
}

QColor opaque(QColor color) {
    // Palette roles receive the table colours at full opacity, whatever alpha the table gives.
    color.setAlphaF(1);
    return color;
}

}  // namespace

QPalette ThemePalette::paletteFor(bool dark) {
    UIInfo& info = UIInfo::defaults();
    const auto colour = [&](const char* key) { return opaque(info.record(QString::fromLatin1(key), dark).color()); };
    const QColor window = colour("MainWindowBackgroundColor");
    const QColor card = colour("CardBackgroundColor");
    // Main text goes through kit::readableColor against the window colour with 4.5; selected text
    // further down goes against the accent with 3.0.
    const QColor text = kit::readableColor(colour("MainTextColor"), window, 4.5);
    const QColor accent = colour("MainTextHoverColor");
    const QColor line = colour("LineViewColor");

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::AlternateBase, card);
    palette.setColor(QPalette::Button, card);
    palette.setColor(QPalette::ToolTipBase, card);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
        palette.setColor(role, text);
    }
    palette.setColor(QPalette::PlaceholderText, colour("SecondaryTextColor"));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, kit::readableColor(colour("WhiteColor"), accent, 3.0));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    palette.setColor(QPalette::BrightText, colour("ErrorColor"));
    // The bevel shades come from the line colour, with the larger darker() factor giving the
    // darker shade. A light theme uses plain white for the light role.
    palette.setColor(QPalette::Light, dark ? line.lighter(130) : QColor(Qt::white));
    palette.setColor(QPalette::Midlight, line);
    palette.setColor(QPalette::Mid, line.darker(120));
    palette.setColor(QPalette::Dark, line.darker(150));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, 80));
    const QColor disabled = colour("SecondaryTextColor");
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    return palette;
}

void ThemePalette::apply() {
    if (!qApp) return;
    const kit::Appearance& appearance = kit::Appearance::shared();
    // The appearance falls back on the palette's lightness when the desktop gives no colour scheme;
    // a palette of our own would then decide the theme it was made from, so the desktop's stays.
    const bool desktopSilent = appearance.mode() == kit::AppearanceMode::Automatic &&
                               !appearance.portalColorScheme().value_or(0);
    const QPalette wanted = desktopSilent && desktopPalette() ? *desktopPalette() : paletteFor(appearance.isDarkMode());
    // An equal palette is not set again, so an appearance change that leaves the colours alone
    // does not resend the palette to every widget.
    if (QApplication::palette() != wanted) QApplication::setPalette(wanted);
}

void ThemePalette::follow() {
    // The saved desktop palette also marks that follow() has run, so a second call connects
    // nothing twice.
    if (!qApp || desktopPalette()) return;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    // It is taken after the style switch, so the kept desktop palette is the one the application
    // has under Fusion.
    desktopPalette() = QApplication::palette();
    QObject::connect(&kit::Appearance::shared(), &kit::Appearance::changed, qApp, [] { apply(); });
    apply();
}

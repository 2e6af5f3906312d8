#pragma once

#include <QDBusVariant>
#include <QObject>

#include <chrono>
#include <optional>

#include "kit/SystemAppearance.h"

namespace kit {

// How the screens are to be drawn: forced Light or Dark by the theme setting, or following the desktop.
enum class AppearanceMode : int { Light = 0, Dark = 1, Automatic = 2 };

// The application's effective appearance. Automatic follows the desktop portal's colour scheme
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance") and its contrast
// setting, watched live over the session bus; without a portal answer it falls back to the lightness
// of the application palette's window colour. Main thread only.
class Appearance : public QObject {
    Q_OBJECT
public:
    static Appearance& shared();

    // The theme setting itself is stored by the preferences; they push it here.
    void setMode(AppearanceMode mode);
    AppearanceMode mode() const { return mode_; }

    // True when screens draw their dark variant now (computed on every call).
    bool isDarkMode() const;
    SystemAppearance effectiveAppearance() const;
    // What the desktop prefers, whatever the mode.
    bool systemPrefersDark() const;

    // Asks the portal again (blocking at most `timeout`) and subscribes to its change signal once.
    void refreshFromPortal(std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
    // The last colour scheme the portal gave: 0 no preference, 1 prefer dark, 2 prefer light.
    std::optional<int> portalColorScheme() const { return colorScheme_; }

signals:
    // The effective appearance may have changed (mode set, portal signal, palette change).
    void changed();

private:
    Appearance();
    bool eventFilter(QObject* watched, QEvent* event) override;
    Q_SLOT void onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
    void applyPortalValue(const QString& key, const QVariant& value);

    AppearanceMode mode_ = AppearanceMode::Light;
    std::optional<int> colorScheme_;
    bool highContrast_ = false;
    bool subscribed_ = false;
};

}  // namespace kit

/*
 * Works out whether the application draws dark or light by combining the stored mode with the
 * desktop settings portal's preferences, read over the session bus. refreshFromPortal reads both
 * keys with blocking calls, stores them through applyPortalValue, and subscribes once to
 * SettingChanged, whose handler applies each new value and emits changed. An application event
 * filter also emits changed on palette changes, but only while the portal gives no colour
 * preference. Every query recomputes its answer from mode_, colorScheme_ and highContrast_.
 */
#include "kit/Appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>

namespace kit {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kContrastKey = QStringLiteral("contrast");

// Settings.Read wraps the value in one variant more than ReadOne does; unwrap every layer.
QVariant unwrap(QVariant value) {
    // Example: Read returns a QDBusVariant holding another QDBusVariant holding a uint; two passes
    // leave the plain uint.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

// Returns nullopt without a session bus, on an error reply or timeout, or on a reply with no
// arguments, so callers keep their previous value.
std::optional<QVariant> readSetting(const QString& key, std::chrono::milliseconds timeout) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    message << kAppearanceNamespace << key;
    const auto reply = bus.call(message, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return unwrap(reply.arguments().first());
}

}  // namespace

Appearance& Appearance::shared() {
    static Appearance* instance = new Appearance();  // lives as long as the application's widgets
    return *instance;
}

Appearance::Appearance() {
    // Without an application object no filter is installed, so palette changes are never reported
    // for this instance.
    if (qApp) {
        qApp->installEventFilter(this);
    }
}

void Appearance::setMode(AppearanceMode mode) {
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    // Only the first switch into Automatic reads the portal (blocking) and subscribes; later
    // switches rely on the live signal.
    if (mode_ == AppearanceMode::Automatic && !subscribed_) {
        refreshFromPortal();
    }
    emit changed();
}

bool Appearance::systemPrefersDark() const {
    if (colorScheme_ == 1) {
        return true;
    }
    if (colorScheme_ == 2) {
        return false;
    }
    // Reached when the portal gave no answer, 0, or any other number; QColor lightness runs 0 to
    // 255, so a window colour below the midpoint counts as dark.
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool Appearance::isDarkMode() const {
    switch (mode_) {
        case AppearanceMode::Light:
            return false;
        case AppearanceMode::Dark:
            return true;
        case AppearanceMode::Automatic:
            break;
    }
    return systemPrefersDark();
}

SystemAppearance Appearance::effectiveAppearance() const {
    return makeSystemAppearance(isDarkMode(), highContrast_);
}

void Appearance::refreshFromPortal(std::chrono::milliseconds timeout) {
    if (const auto scheme = readSetting(kColorSchemeKey, timeout)) {
        applyPortalValue(kColorSchemeKey, *scheme);
    }
    if (const auto contrast = readSetting(kContrastKey, timeout)) {
        applyPortalValue(kContrastKey, *contrast);
    }
    // subscribed_ stays false when connect fails, so the next refresh tries again.
    if (!subscribed_) {
        auto bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            subscribed_ = bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                                      this, SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
        }
    }
}

void Appearance::applyPortalValue(const QString& key, const QVariant& value) {
    bool ok = false;
    const uint number = value.toUInt(&ok);
    // A value that is not a number is dropped, leaving the previous setting.
    if (!ok) {
        return;
    }
    if (key == kColorSchemeKey) {
        colorScheme_ = static_cast<int>(number);
    } else if (key == kContrastKey) {
        // Only contrast value 1 turns high contrast on; any other number clears it.
        highContrast_ = number == 1;
    }
}

void Appearance::onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (nameSpace != kAppearanceNamespace || (key != kColorSchemeKey && key != kContrastKey)) {
        return;
    }
    applyPortalValue(key, unwrap(value.variant()));
    // Emitted even when the value could not be parsed and nothing changed.
    emit changed();
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    // The palette decides the result only while the portal gave no preference (absent or 0), so
    // other palette changes are not reported. The event is never consumed.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && mode_ == AppearanceMode::Automatic &&
        !colorScheme_.value_or(0)) {
        emit changed();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kit

/*
 * Puts a QSystemTrayIcon behind the TrayIcon interface. Each SystemTrayIcon holds its
 * QSystemTrayIcon by value, so the tray icon lives and dies with that object. TrayIcon::make()
 * hands the request to whatever factory TrayIconFactory::shared() returns.
 */
#include "kit/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace kit {

namespace {

class SystemTrayIcon : public TrayIcon {
public:
    SystemTrayIcon() {
        QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain click (Trigger) reaches onActivated. Double clicks, middle clicks and
            // context-menu requests are dropped, and an unset callback is skipped.
            if (reason == QSystemTrayIcon::Trigger && onActivated) onActivated();
        });
    }
    void setImage(const Image& image) override { icon_.setIcon(image.icon()); }
    void setToolTip(const QString& text) override { icon_.setToolTip(text); }
    void setMenu(QMenu* menu) override { icon_.setContextMenu(menu); }
    void setVisible(bool visible) override { icon_.setVisible(visible); }
    bool isVisible() const override { return icon_.isVisible(); }
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    QRect geometry() const override { return icon_.geometry(); }

private:
    QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<TrayIcon> SystemTrayIconFactory::make() { return std::make_unique<SystemTrayIcon>(); }

std::unique_ptr<TrayIcon> TrayIcon::make() { return TrayIconFactory::shared().make(); }

}  // namespace kit

#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "kit/Image.h"
#include "kit/Injectable.h"

class QMenu;

namespace kit {

// The tray application's status icon. Made through TrayIcon::make() so tests see a FakeTrayIcon.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void setImage(const Image& image) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(QMenu* menu) = 0;  // not owned
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual bool isAvailable() const = 0;  // the desktop has a tray
    // The icon's rectangle on screen; empty where the tray does not tell.
    virtual QRect geometry() const = 0;
    std::function<void()> onActivated;     // a click on the icon

    static std::unique_ptr<TrayIcon> make();
};

class SystemTrayIconFactory;

class TrayIconFactory : public Injectable<TrayIconFactory, SystemTrayIconFactory> {
public:
    virtual ~TrayIconFactory() = default;
    virtual std::unique_ptr<TrayIcon> make() = 0;
};

class SystemTrayIconFactory : public TrayIconFactory {
public:
    std::unique_ptr<TrayIcon> make() override;
};

class FakeTrayIcon : public TrayIcon {
public:
    void setImage(const Image& i) override { image = i; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(QMenu* m) override { menu = m; }
    void setVisible(bool v) override { visible = v; }
    bool isVisible() const override { return visible; }
    bool isAvailable() const override { return available; }
    QRect geometry() const override { return rect; }
    void click() {
        if (onActivated) onActivated();
    }

    Image image;
    QString toolTip;
    QMenu* menu = nullptr;
    bool visible = false;
    bool available = true;
    QRect rect;
};

// Makes FakeTrayIcons and keeps a pointer to each (valid while the caller keeps the icon).
class FakeTrayIconFactory : public TrayIconFactory {
public:
    std::unique_ptr<TrayIcon> make() override {
        auto icon = std::make_unique<FakeTrayIcon>();
        made.push_back(icon.get());
        return icon;
    }
    std::vector<FakeTrayIcon*> made;
};

}  // namespace kit

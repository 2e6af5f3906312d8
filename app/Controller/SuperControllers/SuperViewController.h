#pragma once

#include "kit/ViewController.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMetaObject>
#include <QString>

#include <map>

namespace kit {
class PopUpButton;
}

// The base of the application's screens. It picks the style table's look when the view loads,
// forwards "changeTheme" and "changeLanguage" to the screen (its updateView() when it adopts
// SwitchThemeDelegate or LocalizationDelegate), and under the Automatic theme restyles the screen on
// the first layout pass after the desktop's appearance changed. Main thread only.
class SuperViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit SuperViewController(QObject* parent = nullptr);
    ~SuperViewController() override;

    // Whether the screens draw their dark look now: the stored theme, read on every call; under
    // Automatic, what the desktop prefers.
    virtual bool isDarkMode() const;
    virtual bool oldValueOfIsDarkMode() const { return oldValueOfIsDarkMode_; }
    virtual void setOldValueOfIsDarkMode(bool value) { oldValueOfIsDarkMode_ = value; }
    virtual void changeLanguage();
    // Leaves oldValueOfIsDarkMode alone: the next Automatic layout pass that finds it stale runs
    // changeTheme() once more.
    virtual void changeTheme();
    // Translates the pop-up's items from the English titles kept in `sortDict` (tag to title, filled
    // on first sight of a tag and never replaced); with `isFirstTime` ticks exactly the items titled
    // "Descending" or "Size" before translation.
    virtual void setSort(kit::PopUpButton* popup, std::map<int, QString>& sortDict, bool isFirstTime);
    void setSort(kit::PopUpButton* popup, std::map<int, QString>& sortDict) {
        setSort(popup, sortDict, false);
    }

    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillLayout() override;

private:
    bool oldValueOfIsDarkMode_ = false;
    platform::foundation::NotificationCenter::Token themeObserver_ = 0;
    platform::foundation::NotificationCenter::Token languageObserver_ = 0;
    QMetaObject::Connection appearanceConnection_;
};

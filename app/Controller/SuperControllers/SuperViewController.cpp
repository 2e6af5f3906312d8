/*
 * Base controller that keeps a view in step with the theme and the interface language. viewDidLoad
 * sets UIInfo's mode and remembers whether the theme is dark. Once per controller it subscribes to
 * the theme and language notifications and to kit::Appearance changes, and the destructor removes
 * the notification observers. changeTheme and changeLanguage call updateView only in subclasses
 * that adopt the matching delegate. Under the Automatic theme, viewWillLayout turns a change in
 * the desktop's darkness into changeTheme.
 */
#include "Controller/SuperControllers/SuperViewController.h"

#include "Util/LocalizationInfo.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "Util/UIInfo.h"
#include "kit/Appearance.h"
#include "kit/PopUpButton.h"

#include <QCoreApplication>
#include <QEvent>

using platform::foundation::Notification;
using platform::foundation::NotificationCenter;

SuperViewController::SuperViewController(QObject* parent) : kit::ViewController(parent) {}

SuperViewController::~SuperViewController() {
    // The observer blocks capture this, so they are removed before the controller is freed. The
    // appearance connection uses this as its context, and Qt drops it on destruction.
    if (themeObserver_) {
        NotificationCenter::default_().removeObserver(themeObserver_);
    }
    if (languageObserver_) {
        NotificationCenter::default_().removeObserver(languageObserver_);
    }
}

bool SuperViewController::isDarkMode() const {
    // An explicit Light or Dark setting wins; only Automatic asks the desktop.
    const ThemeSetting theme = SwitchThemeUtil::getCurrentTheme().theme;
    if (theme != ThemeSetting::Automatic) {
        return theme == ThemeSetting::Dark;
    }
    return kit::Appearance::shared().systemPrefersDark();
}

void SuperViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // A parentless widget is its own window: only a view placed in another widget sits in a window.
    if (view()->parentWidget()) {
        QWidget* window = view()->window();
        // Qt fixes a window's pixel format when it is first shown; translucency is only taken before.
        if (!window->testAttribute(Qt::WA_WState_Created)) {
            window->setAttribute(Qt::WA_TranslucentBackground);
            window->setAutoFillBackground(false);
        }
    }
    UIInfo::defaults().setMode(isDarkMode() ? QStringLiteral("Dark") : QStringLiteral("Light"));
    // The remembered value is what viewWillLayout compares against to detect a change.
    setOldValueOfIsDarkMode(isDarkMode());

    // Keyed on themeObserver_, all three subscriptions are made together and only once, even if
    // viewDidLoad runs again.
    if (!themeObserver_) {
        themeObserver_ =
            NotificationCenter::default_().addObserver(SwitchThemeUtil::changeThemeNotification, nullptr,
                                                       [this](const Notification&) { changeTheme(); });
        languageObserver_ = NotificationCenter::default_().addObserver(
            SwitchLanguageUtil::changeLanguageNotification, nullptr,
            [this](const Notification&) { changeLanguage(); });
        // Qt does not lay windows out again when the desktop's look changes; ask for the pass in which
        // viewWillLayout() notices it.
        appearanceConnection_ = connect(&kit::Appearance::shared(), &kit::Appearance::changed, this, [this] {
            if (isViewLoaded()) {
                // The event is posted, not sent, so the layout pass happens later in the event
                // loop. The isViewLoaded check avoids loading a view just for this.
                QCoreApplication::postEvent(view(), new QEvent(QEvent::LayoutRequest));
            }
        });
    }
}

void SuperViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
}

void SuperViewController::viewWillLayout() {
    kit::ViewController::viewWillLayout();
    // With a fixed theme, desktop changes are ignored; the user's own switches arrive through the
    // theme notification instead.
    if (SwitchThemeUtil::getCurrentTheme().theme != ThemeSetting::Automatic) {
        return;
    }
    // Example: Automatic theme, remembered light, desktop turns dark. changeTheme repaints and the
    // remembered value becomes dark, so later layouts do nothing until it flips back.
    if (oldValueOfIsDarkMode() != isDarkMode()) {
        changeTheme();
        setOldValueOfIsDarkMode(isDarkMode());
    }
}

void SuperViewController::changeTheme() {
    UIInfo::defaults().setMode(isDarkMode() ? QStringLiteral("Dark") : QStringLiteral("Light"));
    // Controllers that do not adopt SwitchThemeDelegate only get the new UIInfo mode here.
    if (auto* adopter = dynamic_cast<SwitchThemeDelegate*>(this)) {
        adopter->updateView();
    }
}

void SuperViewController::changeLanguage() {
    if (auto* adopter = dynamic_cast<LocalizationDelegate*>(this)) {
        adopter->updateView();
    }
}

// On first sight of each tag, sortDict keeps the item's current title as its key, and later calls
// keep that first entry. Titles are then set from the stored key, so repeated calls translate the
// key again instead of translating an already translated title. Example: tag 2 titled "Size" is
// stored as "Size" and shows its translation on every call.
void SuperViewController::setSort(kit::PopUpButton* popup, std::map<int, QString>& sortDict,
                                  bool isFirstTime) {
    if (!popup) {
        return;
    }
    for (kit::MenuItem* item : popup->itemArray()) {
        sortDict.try_emplace(item->tag(), item->title());
        if (isFirstTime) {
            // This compares the item's current title, so it matches only while titles are still
            // the untranslated keys, as on a first call.
            const bool isDefault =
                item->title() == QStringLiteral("Descending") || item->title() == QStringLiteral("Size");
            item->setState(isDefault ? kit::MenuItem::OnState : kit::MenuItem::OffState);
        }
        const auto stored = sortDict.find(item->tag());
        item->setTitle(LocalizationInfo::valueOf(stored != sortDict.end() ? stored->second : QString()));
    }
    popup->setFont(UIInfo::defaults().nsFont(QStringLiteral("Font#12")));
    popup->setContentTintColor(UIInfo::defaults().nsColor(QStringLiteral("MainTextColor"), -1));
}

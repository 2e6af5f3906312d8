/*
 * Builds the preferences content view around its first child, the tab controller, and keeps the
 * tab names and window colours in step with the interface language and theme. loadView stacks the
 * first child's view edge to edge. viewDidLoad then looks that child up as a
 * PreferenceTabViewController and paints the backgrounds. Each appearance renames the tabs through
 * tabItemsLabel. Disappearance records a close event unless the application is quitting.
 */
#include "Controller/PreferenceControllers/PreferenceViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/PreferenceControllers/PreferenceTabViewController.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"

#include <QCoreApplication>
#include <QPalette>
#include <QVBoxLayout>

PreferenceViewController::PreferenceViewController(QObject* parent) : SuperViewController(parent) {}

bool PreferenceViewController::isApplicationQuitting() {
    // Either flag is enough: the application's own terminating mark or Qt's shutdown state.
    return AppDelegate::isTerminating || QCoreApplication::closingDown();
}

void PreferenceViewController::loadView() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("PreferenceView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a child the root stays empty; viewDidLoad then leaves tabViewController null, so
    // updateView and the strip colours do nothing.
    if (!childViewControllers().empty()) {
        layout->addWidget(childViewControllers().front()->view());
    }
    setView(root);
}

void PreferenceViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    // qobject_cast gives null when the first child is another kind of controller, and the QPointer
    // clears itself if the tab controller is destroyed.
    tabViewController = childViewControllers().empty()
                            ? nullptr
                            : qobject_cast<PreferenceTabViewController*>(childViewControllers().front());
    setBackground();
}

void PreferenceViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    updateView();
}

void PreferenceViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    // The event is also skipped when no session service exists.
    if (AppDelegate::sessionService && !isApplicationQuitting()) {
        AppDelegate::sessionService->addEvent(app::SessionEvent("Preferences:Close"));
    }
}

void PreferenceViewController::updateView() {
    if (!tabViewController) {
        return;
    }
    const auto& items = tabViewController->tabViewItems();
    // For example, index 2 looks up the key "Similar Images" and shows its translation. An index
    // with no entry in tabItemsLabel is looked up with an empty QString instead.
    for (int index = 0; index < static_cast<int>(items.size()); ++index) {
        const auto key = tabItemsLabel.find(index);
        items[static_cast<size_t>(index)]->setLabel(
            LocalizationInfo::valueOf(key == tabItemsLabel.end() ? QString() : key->second));
    }
}

// The window's look is drawn, not the system's: the backgrounds follow the theme here.
void PreferenceViewController::changeTheme() {
    SuperViewController::changeTheme();
    setBackground();
}

void PreferenceViewController::setBackground() {
    UIUtil::instance().setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    // The view's background is set even when the strip does not exist yet; only the strip's
    // colours wait for it.
    if (tabViewController && tabViewController->strip()) {
        QWidget* strip = tabViewController->strip();
        UIUtil::instance().setBackground(strip, QStringLiteral("TitleBarBackgroundColor"));
        // ButtonText and WindowText share MainTextColor, so both button labels and plain text on
        // the strip follow the theme.
        QPalette palette = strip->palette();
        const QColor text = UIInfo::defaults().nsColor(QStringLiteral("MainTextColor"));
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::WindowText, text);
        // The selected tab's face.
        palette.setColor(QPalette::Button, UIInfo::defaults().nsColor(QStringLiteral("LineViewColor")));
        strip->setPalette(palette);
    }
}

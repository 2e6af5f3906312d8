#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Util/SwitchLanguageUtil.h"

#include <QPointer>
#include <QString>

#include <map>

class PreferenceTabViewController;

// The content of the preferences window: it holds the tab controller (its first child), names the
// four tabs in the interface language in force and records "Preferences:Close" when the window goes
// away by the user's or an action's hand (never while the application quits). Main thread only.
class PreferenceViewController : public SuperViewController, public LocalizationDelegate {
    Q_OBJECT
public:
    explicit PreferenceViewController(QObject* parent = nullptr);

    // Tab index to the localization key of its name.
    std::map<int, QString> tabItemsLabel{{0, QStringLiteral("General Setting")},
                                         {1, QStringLiteral("Duplicate Files")},
                                         {2, QStringLiteral("Similar Images")},
                                         {3, QStringLiteral("Uninstaller")}};
    QPointer<PreferenceTabViewController> tabViewController;

    void updateView() override;
    void changeTheme() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    // True once the application quits: Qt closes and hides every window then.
    static bool isApplicationQuitting();

private:
    void setBackground();
};

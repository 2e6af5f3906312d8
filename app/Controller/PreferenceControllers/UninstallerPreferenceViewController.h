#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QCheckBox>
#include <QPointer>

#include <chrono>

// The Uninstaller tab: the trash-monitor switch. A click stops the menu-bar application, stores the
// flipped flag, shows it and records it at once; when the menu-bar application is to run at login it
// is launched again once the old copy has ended. Main thread only.
class UninstallerPreferenceViewController : public SuperViewController,
                                            public LocalizationDelegate,
                                            public SwitchThemeDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "UninstallerPreference";

    // How often the old menu-bar application is looked for after the stop, and how long at most.
    static inline std::chrono::milliseconds relaunchPollInterval{100};
    static inline std::chrono::milliseconds relaunchWaitLimit{5000};

    explicit UninstallerPreferenceViewController(QObject* parent = nullptr);

    QPointer<QCheckBox> stateButton;

    virtual void initData();
    using kit::ViewController::setView;
    virtual void setView();
    void updateView() override;
    virtual void uninstallerAction(QObject* sender);

    void loadView() override;
    void viewWillAppear() override;

    // Launches the menu-bar application on the main queue once none of this user's copies runs, or
    // after relaunchWaitLimit (logged). A later call supersedes a relaunch still waiting.
    static void relaunchHelperAfterExit();

    static void registerNib();
};

#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "View/URLTextField.h"
#include "kit/PopUpButton.h"
#include "kit/TextField.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

// The General tab: theme, start at login, interface language, the update check with the version line,
// and the support row. Every showing reloads the stored values; a theme or language change made
// anywhere retranslates and restyles it. Main thread only.
class GeneralPreferenceViewController : public SuperViewController,
                                        public LocalizationDelegate,
                                        public SwitchThemeDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "GeneralPreference";

    explicit GeneralPreferenceViewController(QObject* parent = nullptr);

    QPointer<kit::TextField> startLabel;
    QPointer<QCheckBox> startButton;
    QPointer<kit::TextField> languageLabel;
    QPointer<kit::TextField> languageTips;
    QPointer<kit::PopUpButton> languageButton;
    QPointer<kit::TextField> updatesLabel;
    QPointer<QPushButton> updatesButton;
    QPointer<kit::TextField> updatesTips;
    QPointer<kit::TextField> supportLabel;
    QPointer<QPushButton> sendFeedbackButton;
    QPointer<URLTextField> supportTips;
    QPointer<kit::TextField> themeLabel;
    QPointer<kit::PopUpButton> themeButton;
    QPointer<kit::TextField> themeTips;
    // The language pop-up's item list, which setView() rebuilds (the pop-up itself holds the items).
    QPointer<kit::PopUpButton> languageMenu;

    const QStringList& localizationDict() const { return localizationDict_; }
    const QStringList& localizationShort() const { return localizationShort_; }

    virtual void initData();
    using kit::ViewController::setView;
    virtual void setView();
    void updateView() override;

    virtual void changeThemeAction(kit::PopUpButton* sender);
    // A click on the start-at-login box (which has already flipped itself).
    virtual void startAtLoginAction(QAbstractButton* sender);
    virtual void updateButtonAction(QAbstractButton* sender);
    virtual void changeLanguageAction(kit::PopUpButton* sender);
    virtual void sendFeedbackAction(QObject* sender);

    void loadView() override;
    void viewWillAppear() override;

    static void registerNib();

private:
    QStringList localizationDict_;
    QStringList localizationShort_;
};

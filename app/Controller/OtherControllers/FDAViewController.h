#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "View/DragImageView.h"
#include "kit/Button.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"
#include "kit/View.h"

#include <QPointer>

#include <functional>

// The full-disk-access guide's content: title, description, three steps, two buttons that open the
// help on granting access, and the draggable application icon. Texts, colours and the icon's path are
// applied before every showing and at every theme or language change. Built from the builder entry
// "FDAViewController". Main thread only.
class FDAViewController : public SuperViewController, public SwitchThemeDelegate, public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "FDAViewController";

    explicit FDAViewController(QObject* parent = nullptr);

    QPointer<kit::View> topView;
    QPointer<kit::TextField> titleLabel;
    QPointer<kit::TextField> descriptionLabel;
    QPointer<kit::TextField> stepsLabel;
    QPointer<kit::TextField> stepOneLabel;
    QPointer<kit::Button> openSystemPreferencesButton;
    QPointer<kit::TextField> stepTwoLabel;
    QPointer<kit::ImageView> unlockImage;
    QPointer<kit::TextField> stepThreeLabel;
    QPointer<kit::ImageView> grantImage;
    QPointer<kit::TextField> dragLabel;
    QPointer<DragImageView> dragImageView;
    QPointer<kit::Button> rightOpenSystemPreferencesButton;

    // Runs once each time the user closes the guide; kept until the next showWindow() replaces it.
    std::function<void()> closeHandler;

    using kit::ViewController::setView;
    virtual void setView();
    void updateView() override;
    virtual void leftOpenSystemPreferencesAction();
    virtual void rightOpenSystemPreferencesAction();

    void loadView() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    // Registers the builder entry (harmless twice).
    static void registerNib();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> watchedWindow_;
    bool closeRequested_ = false;
};

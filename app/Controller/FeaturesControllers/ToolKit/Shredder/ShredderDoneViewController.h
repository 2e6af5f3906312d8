#pragma once

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Controller/SuperControllers/SuperViewController.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/GifView.h"
#include "kit/TextField.h"

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ShredderDoingViewController;

// The Shredder's last screen: it runs the shred of the checked items (an animation while it runs), then
// shows the bytes shredded and the free space now, records the run, and lists the paths that failed in
// the caution button's popover. Back goes Home, Review back to the list. Main thread only.
class ShredderDoneViewController : public SuperViewController, public LocalizationDelegate, public SwitchThemeDelegate {
    Q_OBJECT
public:
    explicit ShredderDoneViewController(QObject* parent = nullptr);

    QPointer<kit::TextField> titleLabel;
    QPointer<kit::Button> backButton;
    QPointer<QWidget> leftView;
    QPointer<kit::GifView> featureImageView;
    QPointer<QWidget> detailView;
    QPointer<kit::TextField> cleanupLabel;
    QPointer<kit::TextField> cleanedLabel;
    QPointer<kit::TextField> availableLabel;
    QPointer<kit::TextField> reviewLabel;
    QPointer<StartButton> reviewButton;
    QPointer<CustomProcessBar> processView;
    QPointer<kit::Button> cautionButton;
    const QString featureName = QStringLiteral("Shredder");
    // The pause between the screen's running look and the call to the driver.
    int startDelayMs = 200;

    FeaturesTabViewController* tabViewController();
    ShredderDoingViewController* doingViewController();
    TipsViewController* tipsViewController();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear() override;
    virtual void initView();
    virtual void setView();
    void updateView() override;
    virtual void backAction();
    virtual void cautionButtonAction(QWidget* sender);
    virtual void reviewAction();
    // Starts one shred run; returns at once.
    virtual void startClean();
    virtual void serviceBegin();

    // The popover's text: the failed paths in full, joined by ": <delete manually>\n\n".
    static QString failedPathsText(const std::vector<std::string>& errorFiles);
    // The row's text of the failed paths: {"errorFiles": [...]} with the home folder as "~"; empty when a
    // path cannot be written as JSON (not UTF-8).
    static std::string failedPathsEvent(const std::vector<std::string>& errorFiles);

private:
    void finished(std::int64_t size, const std::vector<std::string>& errorFiles);

    std::optional<QPointer<FeaturesTabViewController>> tabViewController_;
    std::optional<QPointer<ShredderDoingViewController>> doingViewController_;
    QPointer<TipsViewController> tipsViewController_;
};

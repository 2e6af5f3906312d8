#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/CleanProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QPointer>

#include <chrono>
#include <string>
#include <vector>

class CustomProcessBar;
class FeaturesTabViewController;
class StartButton;
class TipsViewController;
class UninstallerCleanService;
class UninstallerDoingViewController;
namespace kit {
class Button;
class GifView;
class TextField;
class View;
}  // namespace kit

// The uninstaller's third screen: the clean's animation and progress, then the size removed, the
// free space now and a caution button listing what is left to delete by hand. Main thread only.
class UninstallerDoneViewController : public SuperViewController,
                                      public CleanProtocol,
                                      public SwitchThemeDelegate,
                                      public LocalizationDelegate {
    Q_OBJECT
public:
    explicit UninstallerDoneViewController(QObject* parent = nullptr);
    ~UninstallerDoneViewController() override;

    QPointer<kit::View> backButtonView;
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

    UninstallerCleanService* cleaner;
    // How long startClean() waits before the driver starts (the slide's end settles meanwhile).
    std::chrono::milliseconds startDelay{200};

    FeaturesTabViewController* tabViewController();
    UninstallerDoingViewController* doingViewController();
    TipsViewController* tipsViewController();

    using kit::ViewController::setView;
    virtual void setView();
    void updateView() override;
    virtual void startClean();
    virtual void backAction();
    virtual void reviewAction();
    virtual void cautionAction(kit::Button* sender);

    void cleanPercent(float percent) override;
    void cleanProgress(std::int64_t size, const std::string& path) override;
    void cleanDone(bool isInterrupted) override;

    // The caution list: paths joined by ": " + the translation of "delete manually" + two line breaks.
    static QString cautionText(const std::vector<std::string>& paths);
    // The "errorFiles" usage text; paths under the home folder start with "~".
    static std::string errorFilesEventText(const std::vector<std::string>& paths);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear() override;

private:
    TipsViewController* tips_ = nullptr;
};

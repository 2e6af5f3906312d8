#pragma once

#include "Controller/OtherControllers/TipsViewController.h"
#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/CleanProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "View/CustomProcessBar.h"
#include "engine/core/FileInformation.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/GifView.h"
#include "kit/Popover.h"
#include "kit/TextField.h"

#include <QPointer>

#include <memory>

class FeaturesTabViewController;
class PrivacyDoingViewController;

// The privacy done screen (child 2 of the feature's container): the animation and the bar while the
// clean runs, then the number of records removed, the free space and, when some could not be removed,
// a caution button listing them. Back and Review do nothing while the clean runs. Main thread only.
class PrivacyDoneViewController : public SuperViewController,
                                  public CleanProtocol,
                                  public SwitchThemeDelegate,
                                  public LocalizationDelegate {
    Q_OBJECT
public:
    explicit PrivacyDoneViewController(QObject* parent = nullptr);

    QPointer<QWidget> backButtonView;
    QPointer<QWidget> leftView;
    QPointer<kit::Button> backButton;
    QPointer<kit::GifView> featureImageView;
    QPointer<QWidget> detailView;
    QPointer<kit::TextField> cleanupLabel;
    QPointer<kit::TextField> cleanedLabel;
    QPointer<kit::TextField> availableLabel;
    QPointer<kit::TextField> reviewLabel;
    QPointer<StartButton> reviewButton;
    QPointer<CustomProcessBar> processView;
    QPointer<kit::Button> cautionButton;
    const QString featureName = QStringLiteral("Privacy");

    FeaturesTabViewController* tabViewController();
    PrivacyDoingViewController* doingViewController();
    TipsViewController* tipsViewController();

    virtual void initView();
    virtual void setView();
    void updateView() override { setView(); }
    virtual void startClean();
    virtual void backAction();
    virtual void reviewAction();
    virtual void cautionAction(QWidget* sender);

    void cleanPercent(float percent) override;
    void cleanProgress(std::int64_t size, const std::string& path) override;
    void cleanDone(bool isInterrupted) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear() override;

    // How a record the clean could not remove is named: its file's path when it has a file of its
    // own, else "<kind title>: <record title>".
    static QString failedRecordLine(const kelvra::FileInformationPtr& record);
    // {"errorFiles":["<category>, <kind title>: <count>", ...]}: no browsing data leaves the machine.
    static std::string failureReport(const std::vector<kelvra::FileInformationPtr>& failed);

    // The delay before the driver starts (0.2 s); tests shorten it.
    std::chrono::milliseconds startDelay{200};

    static void registerNib();

private:
    void applyCleanDone();

    bool looked_ = false;
    QPointer<FeaturesTabViewController> tab_;
    QPointer<PrivacyDoingViewController> doing_;
    TipsViewController* tips_ = nullptr;
    QPointer<kit::Popover> popover_;
};

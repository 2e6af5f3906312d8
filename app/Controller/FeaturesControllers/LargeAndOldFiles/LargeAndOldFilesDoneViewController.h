#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/CleanProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include "kit/Popover.h"

#include <QPointer>

#include <optional>

class CustomProcessBar;
class FeaturesTabViewController;
class LargeAndOldFilesDoingViewController;
class StartButton;
class TipsViewController;
namespace kit {
class Button;
class GifView;
class TextField;
}  // namespace kit

// The done screen of the large and old files feature (child 2 of its container): runs the clean
// with an animation and a progress bar, then shows the bytes removed, the free space now and, when
// files could not be removed, a caution button listing them. After the clean the scan driver's result
// is the category the clean handed back. Back and Review do nothing while the clean runs: a scan
// started then would empty the category being cleaned. Main thread only; the clean driver's calls
// arrive there already, in order.
class LargeAndOldFilesDoneViewController : public SuperViewController,
                                          public CleanProtocol,
                                          public SwitchThemeDelegate,
                                          public LocalizationDelegate {
    Q_OBJECT
public:
    explicit LargeAndOldFilesDoneViewController(QObject* parent = nullptr);

    QPointer<QWidget> backButtonOutView;
    QPointer<kit::Button> backButton;
    QPointer<QWidget> leftView;
    QPointer<kit::GifView> imageView;
    QPointer<QWidget> detailView;
    QPointer<kit::TextField> completionLabel;
    QPointer<kit::TextField> cleanedLabel;
    QPointer<kit::TextField> freeLabel;
    QPointer<kit::TextField> reviewLabel;
    QPointer<StartButton> reviewButton;
    QPointer<CustomProcessBar> processView;
    QPointer<kit::Button> cautionButton;

    // How long startClean() waits before it starts the driver; tests shorten it.
    int startDelayMs = 200;

    FeaturesTabViewController* tabViewController();
    LargeAndOldFilesDoingViewController* doingViewController();
    TipsViewController* tipsViewController();
    // The last caution popover made (null before the first click).
    kit::Popover* cautionPopover() const { return cautionPopover_; }
    bool isCleaning() const { return cleaning_; }

    using kit::ViewController::setView;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear() override;
    virtual void setText() {}
    virtual void setView();
    void updateView() override;
    virtual void startClean();
    virtual void backAction();
    virtual void reviewAction();
    virtual void cautionAction(QWidget* sender);

    void cleanPercent(float percent) override;
    void cleanProgress(std::int64_t size, const std::string& path) override;
    void cleanDone(bool isInterrupted) override;

private:
    std::optional<QPointer<FeaturesTabViewController>> tabViewController_;
    std::optional<QPointer<LargeAndOldFilesDoingViewController>> doingViewController_;
    QPointer<TipsViewController> tipsViewController_;
    QPointer<kit::Popover> cautionPopover_;
    bool cleaning_ = false;
};

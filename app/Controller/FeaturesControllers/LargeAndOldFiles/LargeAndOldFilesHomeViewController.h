#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/ScanServiceProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QPointer>

#include <optional>

class CustomProcessBar;
class FeaturesTabViewController;
class LargeAndOldFilesDoingViewController;
class StartButton;
namespace kit {
class GifView;
class Spinner;
class TextField;
}  // namespace kit

// The start screen of the large and old files feature (child 0 of its container): the animation,
// title, subtitle and the Scan/Cancel button, with a progress bar and spinner while a scan runs. A
// completed scan slides to the review screen and asks it to reload from the driver. Main thread only;
// the driver's calls arrive there already.
class LargeAndOldFilesHomeViewController : public SuperViewController,
                                           public ScanServiceProtocol,
                                           public SwitchThemeDelegate,
                                           public LocalizationDelegate {
    Q_OBJECT
public:
    explicit LargeAndOldFilesHomeViewController(QObject* parent = nullptr);

    QPointer<kit::GifView> imageView;
    QPointer<kit::TextField> featureTitle;
    QPointer<kit::TextField> featureDescription;
    QPointer<StartButton> scanButton;
    QPointer<QWidget> processView;
    QPointer<CustomProcessBar> processBar;
    QPointer<kit::Spinner> processIndicator;
    bool isProcessing = false;

    // How long scanDone() waits before it is applied; tests shorten it.
    int scanDoneDelayMs = 200;

    FeaturesTabViewController* tabViewController();
    LargeAndOldFilesDoingViewController* doingViewController();

    using kit::ViewController::setView;
    void loadView() override;
    void viewWillAppear() override;
    virtual void setText();
    virtual void setView();
    void updateView() override;

    void scanAction(QObject* sender);
    // True starts a scan, false stops the running one.
    virtual void startScan(bool flag = true);

    void beforeScan() override;
    void showPercent(double percent) override;
    void scanDone(bool isInterrupted) override;

private:
    void toggleProcessingView(bool state);

    std::optional<QPointer<FeaturesTabViewController>> tabViewController_;
    std::optional<QPointer<LargeAndOldFilesDoingViewController>> doingViewController_;
};

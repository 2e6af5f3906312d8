#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/ScanServiceProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QByteArray>
#include <QPointer>

#include <chrono>
#include <functional>
#include <string>

namespace app {
class NetworkStateView;
}
namespace kit {
class GifView;
class ImageView;
class Spinner;
class TextField;
}  // namespace kit
class CustomProcessBar;
class FeaturesTabViewController;
class StartButton;
class SystemScanDoingViewController;

// The system junk Home screen: the feature's title and animation, the machine's name, a live network
// gauge, and the button that starts the scan and, while it runs, stops it. It is the scan driver's
// delegate and slides the feature on to the results screen when a scan ends uninterrupted.
// Main thread only; the driver's calls hop to the main queue before they touch a view.
class SystemScanViewController : public SuperViewController,
                                 public ScanServiceProtocol,
                                 public SwitchThemeDelegate,
                                 public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "SystemScanViewController";
    static constexpr double speedIndicatorMinValue = 0;
    static constexpr double speedIndicatorMaxValue = 10 * 1048576.0;

    explicit SystemScanViewController(QObject* parent = nullptr);

    QPointer<QWidget> systemInfoView;
    QPointer<QWidget> macInfoView;
    QPointer<QWidget> networkInfoView;
    QPointer<kit::TextField> macInfoLabel;
    QPointer<kit::TextField> networkInfoLabel;
    QPointer<app::NetworkStateView> networkStateView;
    QPointer<kit::ImageView> networkStateImageView;
    QPointer<kit::TextField> networkReceiveLabel;
    QPointer<kit::TextField> networkSentLabel;
    QPointer<kit::GifView> featureImageView;
    QPointer<kit::TextField> featureTitleLabel;
    QPointer<kit::TextField> featureDescpritionLabel;
    QPointer<StartButton> smartScanButton;
    QPointer<QWidget> processView;
    QPointer<CustomProcessBar> processBar;
    QPointer<kit::Spinner> processIndicator;

    QByteArray imageData;
    bool isProcessing = false;

    // How long the end of a scan waits before the screen resets and slides on.
    std::chrono::milliseconds scanDoneDelay{200};
    // Shows the full-disk-access guide; `closeHandler` runs each time the user closes it.
    std::function<void(std::function<void()> closeHandler)> showAccessGuide;

    FeaturesTabViewController* tabViewController() const;
    // The container's results screen, found once.
    SystemScanDoingViewController* doingViewController();

    virtual void getSystemInfo();
    virtual void setView();
    void updateView() override;
    virtual void toggleProcessingView(bool state);
    virtual void startAction(QObject* sender);
    // Starts a scan unless one runs or stops, the results or done screen shows, or a clean runs
    // (each such start is ignored and logged).
    virtual void startScan(bool isFromMain = true);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    void beforeScan() override;
    void showPercent(double percent) override;
    void scanDone(bool isInterrupted) override;

    static void registerNib();

private:
    void networkMonitorHandler(double download, const std::string& downloadText, double upload,
                               const std::string& uploadText);

    bool doingLooked_ = false;
    QPointer<SystemScanDoingViewController> doing_;
};

#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/ScanServiceProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QPointer>

class CustomProcessBar;
class FeaturesTabViewController;
class StartButton;
class UninstallerDoingViewController;
class UninstallerScanService;
namespace kit {
class GifView;
class Spinner;
class TextField;
}  // namespace kit

// The uninstaller's first screen: picture, title, description, Scan/Cancel and the progress area.
// It drives the uninstaller scan driver as its delegate and, after a complete scan, slides its
// container to the results screen and has it reload. Main thread only.
class UninstallerHomeViewController : public SuperViewController,
                                      public ScanServiceProtocol,
                                      public SwitchThemeDelegate,
                                      public LocalizationDelegate {
    Q_OBJECT
public:
    explicit UninstallerHomeViewController(QObject* parent = nullptr);

    QPointer<kit::GifView> featureImageView;
    QPointer<kit::TextField> featureTitle;
    QPointer<kit::TextField> featureDescription;
    QPointer<StartButton> scanButton;
    QPointer<QWidget> processingView;
    QPointer<CustomProcessBar> processBar;
    QPointer<kit::Spinner> processIndicator;

    bool isProcessing = false;

    // The driver this screen runs; the shared one unless a test gives another.
    UninstallerScanService* driver;

    FeaturesTabViewController* tabViewController();
    UninstallerDoingViewController* doingViewController();

    using kit::ViewController::setView;
    virtual void setView();
    void updateView() override;
    virtual void scanAction();
    virtual void startScan(bool flag = true);
    virtual void toggleProcessingView(bool state);

    // The driver calls these on the main thread; each still queues its work on the main queue, so
    // the screen takes them in order after the call that caused them has returned.
    void beforeScan() override;
    void showPercent(double percent) override;
    void scanDone(bool isInterrupted) override;

    void loadView() override;
    void viewWillAppear() override;
};

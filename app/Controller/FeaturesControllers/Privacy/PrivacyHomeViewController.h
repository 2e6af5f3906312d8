#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacySheetWindow.h"
#include "Service/ScanService/RootScanService/ScanServiceProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "kit/GifView.h"
#include "kit/RunningApplication.h"
#include "kit/Spinner.h"
#include "kit/TextField.h"

#include <QPointer>

#include <functional>
#include <vector>

class CustomProcessBar;
class FeaturesTabViewController;
class PrivacyTipsViewController;
class StartButton;
class UntouchableMaskWindow;

// The privacy feature's start screen (child 0 of its container). Scan checks full disk access,
// offers to close running browsers on a sheet over the masked main window, then runs the privacy
// scan driver and slides to the results when it is done. Main thread only.
class PrivacyHomeViewController : public SuperViewController,
                                  public ScanServiceProtocol,
                                  public SwitchThemeDelegate,
                                  public LocalizationDelegate {
    Q_OBJECT
public:
    explicit PrivacyHomeViewController(QObject* parent = nullptr);
    ~PrivacyHomeViewController() override;

    QPointer<kit::GifView> featureImageView;
    QPointer<kit::TextField> featureTitle;
    QPointer<kit::TextField> featureDescription;
    QPointer<StartButton> scanButton;
    QPointer<QWidget> processView;
    QPointer<CustomProcessBar> processBar;
    QPointer<kit::Spinner> processIndicator;
    bool isProcessing = false;

    // Shows the full-disk-access guide and runs `closeHandler` when it closes. Replaceable.
    static std::function<void(std::function<void()> closeHandler)>& fdaGuide();

    FeaturesTabViewController* tabViewController();
    kit::ViewController* doingController();
    PrivacyTipsViewController* tipsController();
    UntouchableMaskWindow* maskWindow();
    // The sheet on show, if any (tests).
    PrivacySheetWindow* sheetWindow() const { return sheet_; }

    virtual void initData() {}
    virtual void setView();
    virtual void toggleProcessingView(bool state);
    void updateView() override { setView(); }
    virtual void scanAction();
    virtual void startScan();
    virtual std::vector<kit::RunningApplicationPtr> detectWhetherBrowsersAreRunning();

    void loadView() override;
    void viewWillAppear() override;

    // From the scan driver, on the main thread; each applies its work on a later main-queue turn.
    void beforeScan() override;
    void showPercent(double percent) override;
    void scanDone(bool isInterrupted) override;

    static void registerNib();

private:
    void scanStep();
    void sheetEnded(int code);
    void applyBeforeScan();
    void applyScanDone();
    void sendEvent(const std::string& event, const std::string& info = "");

    bool tabLooked_ = false;
    QPointer<FeaturesTabViewController> tab_;
    PrivacyTipsViewController* tips_ = nullptr;
    QPointer<UntouchableMaskWindow> mask_;
    QPointer<PrivacySheetWindow> sheet_;
};

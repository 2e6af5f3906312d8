#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/ScanServiceProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QPointer>

#include <chrono>
#include <optional>

class CustomProcessBar;
class ExtensionDoingViewController;
class FeaturesTabViewController;
class StartButton;
namespace kit {
class Button;
class GifView;
class Spinner;
class TextField;
}  // namespace kit

// The extensions tool's first screen: what the tool does, Scan, View and a progress area while the
// scan driver reports. Once a scan is done (after a short delay) it slides to the review screen and
// has it reload. Built from the builder view "ExtensionHomeViewController". Main thread only.
class ExtensionHomeViewController : public SuperViewController,
                                    public ScanServiceProtocol,
                                    public SwitchThemeDelegate,
                                    public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "ExtensionHomeViewController";

    explicit ExtensionHomeViewController(QObject* parent = nullptr);

    QPointer<kit::Button> backButton;
    QPointer<kit::TextField> titleLabel;
    QPointer<kit::GifView> contentImageView;
    QPointer<kit::TextField> contentTitle;
    QPointer<kit::TextField> contentDescription;
    QPointer<StartButton> scanButton;
    QPointer<StartButton> viewButton;
    QPointer<QWidget> processView;
    QPointer<CustomProcessBar> processBar;
    QPointer<kit::Spinner> processIndicator;
    bool isProcessing = false;

    FeaturesTabViewController* tabController();
    ExtensionDoingViewController* doingController();

    // How long the end-of-scan work waits after scanDone; tests shorten it.
    static std::chrono::milliseconds& scanDoneDelay();

    virtual void setView();
    virtual void toggleProcessingView(bool state);
    void updateView() override;
    virtual void backAction();
    virtual void startAction();
    virtual void startScan();
    virtual void viewButtonAction();

    void beforeScan() override;
    void showPercent(double percent) override;
    void scanDone(bool isInterrupted) override;

    void loadView() override;
    void viewWillAppear() override;

    static void registerNib();

private:
    QString processingTitle() const;

    std::optional<QPointer<FeaturesTabViewController>> tabController_;
    std::optional<QPointer<ExtensionDoingViewController>> doingController_;
};

#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/CleanProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "engine/core/FileInformation.h"

#include <QPointer>

#include <chrono>
#include <string>
#include <vector>

namespace kit {
class Button;
class GifView;
class TextField;
}  // namespace kit
class CustomProcessBar;
class FeaturesTabViewController;
class StartButton;
class SystemScanDoingViewController;

// The system junk Done screen: runs the clean through the clean driver, follows its progress and then
// shows the size cleaned and the free space now. The failed paths only reach the usage event.
// Main thread only; the driver's calls are queued on the main queue in the order they came.
class SystemScanDoneViewController : public SuperViewController,
                                     public CleanProtocol,
                                     public SwitchThemeDelegate,
                                     public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "SystemScanDoneViewController";

    explicit SystemScanDoneViewController(QObject* parent = nullptr);

    QPointer<QWidget> backButtonView;
    QPointer<kit::Button> backButton;
    QPointer<kit::GifView> featureImageView;
    QPointer<QWidget> detailView;
    QPointer<kit::TextField> cleanupLabel;
    QPointer<kit::TextField> cleanedLabel;
    QPointer<kit::TextField> availableLabel;
    QPointer<kit::TextField> reviewLabel;
    QPointer<StartButton> reviewButton;
    QPointer<CustomProcessBar> processView;

    // How long the screen shows the animation before the clean starts.
    std::chrono::milliseconds cleanStartDelay{500};

    FeaturesTabViewController* tabViewController() const;
    SystemScanDoingViewController* doingViewController() const;

    // Shows the cleaning state and starts the clean driver after cleanStartDelay.
    void startClean();
    void cleanPercent(float percent) override;
    void cleanProgress(std::int64_t size, const std::string& path) override;
    void cleanDone(bool isInterrupted) override;

    void backAction();
    void reviewAction();
    void setView();
    void updateView() override;

    void loadView() override;
    void viewDidLoad() override;

    static void registerNib();

    // The failed paths as the usage event carries them: {"errorFiles":[...]}, "" when none. Paths under
    // the home folder start with "~", so the event does not name the user.
    static std::string failedPathsText(const std::vector<kelvra::FileInformationPtr>& errorFiles);
};

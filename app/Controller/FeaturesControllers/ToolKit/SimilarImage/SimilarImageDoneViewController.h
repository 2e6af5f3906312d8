#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/CleanProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <string>

class CustomProcessBar;
class FeatureDoingViewController;
class FeaturesTabViewController;
class StartButton;
class TipsViewController;
namespace kit {
class Button;
class GifView;
class TextField;
}  // namespace kit

// The similar-image tool's last screen: it starts the clean driver (after a short pause showing the
// animation), fills its bar in the driver's quarters, then shows the size removed and the free space
// now, records the run, and lists the pictures left in the caution button's popover. Back goes Home,
// Review back to the review screen. The bar is never reset: a second clean starts from where the
// first left it. Main thread only; the driver's calls are queued on the main queue in their order.
class SimilarImageDoneViewController : public SuperViewController,
                                       public CleanProtocol,
                                       public SwitchThemeDelegate,
                                       public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "SimilarImageDoneViewController";

    explicit SimilarImageDoneViewController(QObject* parent = nullptr);

    QPointer<kit::TextField> titleLabel;
    QPointer<kit::Button> backButton;
    QPointer<QWidget> leftView;
    QPointer<kit::GifView> featureImageView;
    QPointer<QWidget> detailView;
    QPointer<kit::TextField> cleanupLabel;
    QPointer<kit::TextField> cleanedLabel;
    QPointer<kit::TextField> availableLabel;
    QPointer<CustomProcessBar> processView;
    QPointer<kit::TextField> reviewLabel;
    QPointer<StartButton> reviewButton;
    QPointer<kit::Button> cautionButton;
    const QString featureName = QStringLiteral("SimilarImage");

    // The pause between the cleaning look and the driver's start.
    std::chrono::milliseconds startDelay{200};

    FeaturesTabViewController* tabViewController();
    FeatureDoingViewController* doingViewController();
    TipsViewController* tipsViewController();

    // Shows the cleaning look and starts the clean driver after startDelay.
    virtual void startClean();
    void cleanPercent(float percent) override;
    void cleanProgress(std::int64_t size, const std::string& path) override;
    void cleanDone(bool isInterrupted) override;

    virtual void backAction();
    virtual void reviewAction();
    virtual void cautionAction(QWidget* sender);
    virtual void initView();
    virtual void setView();
    void updateView() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear() override;

    static void registerNib();

private:
    void finished();

    QPointer<TipsViewController> tipsViewController_;
};

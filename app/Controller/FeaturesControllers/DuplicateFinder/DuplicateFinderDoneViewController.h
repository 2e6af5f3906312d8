#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/CleanProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include "kit/Popover.h"

#include <QPointer>
#include <QString>

#include <optional>

class CustomProcessBar;
class DuplicateFinderDoingViewController;
class FeaturesTabViewController;
class StartButton;
class TipsViewController;
namespace kit {
class Button;
class GifView;
class TextField;
}  // namespace kit

// The done screen of the duplicate finder (child 2 of its container): runs the clean with the
// feature's animation and a progress bar, then shows the bytes removed, the free space now and, when
// copies could not be removed, a caution button listing them. The clean driver has already handed the
// tidied result to the scan driver when cleanDone() arrives. Back and Review do nothing while the
// clean runs: a scan started then would publish its result, and the clean's tidied old tree would
// replace it. Main thread only; the clean driver's calls arrive there already, in order.
class DuplicateFinderDoneViewController : public SuperViewController,
                                          public CleanProtocol,
                                          public SwitchThemeDelegate,
                                          public LocalizationDelegate {
    Q_OBJECT
public:
    explicit DuplicateFinderDoneViewController(QObject* parent = nullptr);

    QPointer<QWidget> backButtonView;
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
    const QString featureName = QStringLiteral("Duplicate");

    // How long startClean() waits before it starts the driver; tests shorten it.
    int startDelayMs = 200;

    FeaturesTabViewController* tabViewController();
    DuplicateFinderDoingViewController* doingViewController();
    TipsViewController* tipsViewController();
    // The last caution popover made (null before the first click).
    kit::Popover* cautionPopover() const { return cautionPopover_; }
    bool isCleaning() const { return cleaning_; }

    // The caution text: the paths joined by ": " + the "delete manually" text + two line feeds.
    static QString cautionText(const QStringList& paths);

    using kit::ViewController::setView;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear() override;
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
    std::optional<QPointer<DuplicateFinderDoingViewController>> doingViewController_;
    QPointer<TipsViewController> tipsViewController_;
    QPointer<kit::Popover> cautionPopover_;
    bool cleaning_ = false;
};

#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/ScanServiceProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QPointer>
#include <QString>

#include <optional>

class CustomProcessBar;
class FeaturesTabViewController;
class DuplicateFinderDoingViewController;
class StartButton;
namespace kit {
class Button;
class GifView;
class Spinner;
class TextField;
}  // namespace kit

// The start screen of the duplicate finder (child 0 of its container): the animation, title and
// subtitle, the folder the next scan searches with Change Path and a reveal button, and the
// Scan/Cancel button with a progress bar and spinner while a scan runs. The folder is kept across
// launches in the standard defaults as its file URL text. A completed scan slides to the review
// screen and asks it to reload from the driver. Main thread only; the driver's calls arrive there.
class DuplicateFinderHomeViewController : public SuperViewController,
                                          public ScanServiceProtocol,
                                          public SwitchThemeDelegate,
                                          public LocalizationDelegate {
    Q_OBJECT
public:
    explicit DuplicateFinderHomeViewController(QObject* parent = nullptr);

    // The defaults key of the chosen folder.
    static constexpr const char* pathKey = "duplicateFinderPath";

    QPointer<kit::GifView> featureImageView;
    QPointer<kit::TextField> featureTitle;
    QPointer<kit::TextField> featureDescription;
    QPointer<StartButton> scanButton;
    QPointer<StartButton> changePathButton;
    QPointer<kit::TextField> pathLabel;
    QPointer<kit::Button> openDirectoryButton;
    QPointer<QWidget> processView;
    QPointer<CustomProcessBar> processBar;
    QPointer<kit::Spinner> processIndicator;
    bool isProcessing = false;
    // The folder the next scan searches, a plain path.
    QString duplicateScanPath;

    // How long scanDone() waits before it is applied; tests shorten it.
    int scanDoneDelayMs = 200;

    FeaturesTabViewController* tabViewController();
    DuplicateFinderDoingViewController* doingController();

    // The documents folder of the desktop's user folders ("~/Documents" without one), with a
    // trailing "/"; the home folder when that folder does not exist.
    static QString defaultScanPath();

    using kit::ViewController::setView;
    void loadView() override;
    void viewWillAppear() override;
    virtual void initData();
    virtual void setText();
    virtual void setView();
    void updateView() override;

    void scanAction(QObject* sender);
    void changePathAction(QObject* sender);
    void openDirectoryAction(QObject* sender);
    // True starts a scan of duplicateScanPath, false stops the running one.
    virtual void startScan(bool flag = true);

    void beforeScan() override;
    void showPercent(double percent) override;
    void scanDone(bool isInterrupted) override;

private:
    void toggleProcessingView(bool state);

    std::optional<QPointer<FeaturesTabViewController>> tabViewController_;
    std::optional<QPointer<DuplicateFinderDoingViewController>> doingController_;
};

#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/ScanService/RootScanService/ScanServiceProtocol.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "platform/foundation/URL.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class CustomProcessBar;
class FeatureDoingViewController;
class FeaturesTabViewController;
class StartButton;
namespace kit {
class Button;
class GifView;
class Spinner;
class TextField;
}  // namespace kit

// The similar-image tool's first screen: the tool's picture and description, the folder to search
// (kept across runs in the standard defaults under "similarImagePath" as its file URL text) with
// Change Path, and Scan, which becomes Cancel while the scan driver runs. Before a scan it checks full
// disk access. A scan with groups slides to the review screen and has it reload; one without tells the
// user nothing was found. Back closes the tool through the overlay host three parents up, if any.
// Main thread only; the driver's calls are queued on the main queue in the order they came.
class SimilarImageHomeViewController : public SuperViewController,
                                       public ScanServiceProtocol,
                                       public SwitchThemeDelegate,
                                       public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "SimilarImageHomeViewController";
    static constexpr const char* pathKey = "similarImagePath";

    explicit SimilarImageHomeViewController(QObject* parent = nullptr);

    QPointer<kit::Button> backButton;
    QPointer<kit::TextField> titleLabel;
    QPointer<kit::GifView> contentImageView;
    QPointer<kit::TextField> contentTitle;
    QPointer<kit::TextField> contentDescription;
    QPointer<StartButton> scanButton;
    QPointer<QWidget> processView;
    QPointer<CustomProcessBar> processBar;
    QPointer<kit::Spinner> processIndicator;
    QPointer<StartButton> changePathButton;
    QPointer<kit::TextField> pathLabel;

    bool isProcessing = false;
    // The folder to search, as a file-system path.
    QString similarScanPath;
    std::vector<platform::foundation::URL> scanPaths;

    // Shows the full-disk-access guide; `closeHandler` runs when the user closes it.
    std::function<void(std::function<void()> closeHandler)> showAccessGuide;

    FeaturesTabViewController* tabViewController();
    FeatureDoingViewController* doingController();

    // The folder searched when none was chosen: the user's documents folder.
    static QString defaultScanPath();

    virtual void initData();
    virtual void setView();
    void updateView() override;
    virtual void toggleProcessingView(bool state);
    virtual void backAction();
    // Scan (with the access gate) or, while the button shows Cancel, stop; a sender other than a
    // StartButton is ignored.
    virtual void startAction(QObject* sender);
    virtual void changePathAction();
    // true starts a scan of scanPaths, false stops the running one.
    virtual void startScan(bool flag = true);

    void beforeScan() override;
    void showPercent(double percent) override;
    void scanDone(bool isInterrupted) override;

    void loadView() override;
    void viewWillAppear() override;

    static void registerNib();

private:
    void showPathName(const QString& name, bool styled);
};

/*
 * Runs the extensions home screen: an animation, a title, a Scan button, a View button and a
 * progress row. startScan registers this controller as ExtensionScanService's scan delegate and
 * starts a scan. beforeScan, showPercent and scanDone then drive the button, the progress bar and
 * the spinner through isProcessing. After a short delay, scanDone switches the tab controller to
 * the review screen and has it reload the results. setView restyles everything from isProcessing,
 * so a theme or language refresh during a scan keeps the scanning state.
 */
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionHomeViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionDoingViewController.h"
#include "Controller/FeaturesControllers/ToolKit/ToolHomeLook.h"
#include "Controller/OtherControllers/MaskViewController.h"
#include "Service/ScanService/ExtensionScanService.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/GifOC/GifOC.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/Spinner.h"
#include "kit/TextField.h"

#include <QFile>
#include <QTimer>

namespace {

constexpr int kWidth = 780;
constexpr int kHeight = 520;

// The bar and the spinner are children of processView, so hiding that one widget hides both.
QWidget* makeHome() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(ExtensionHomeViewController::nibIdentifier));
    root->resize(kWidth, kHeight);
    kit::makeOutlet<kit::Button>(root, "backButton", QRect(16, 12, 60, 22));
    kit::makeOutlet<kit::TextField>(root, "titleLabel", QRect(kWidth / 2 - 150, 12, 300, 22))->setAlignment(kit::TextAlignment::Center);
    kit::makeOutlet<kit::GifView>(root, "contentImageView", QRect(kWidth / 2 - 90, 70, 180, 180));
    kit::makeOutlet<kit::TextField>(root, "contentTitle", QRect(90, 266, kWidth - 180, 32));
    kit::makeOutlet<kit::TextField>(root, "contentDescription", QRect(90, 304, kWidth - 180, 22));
    kit::makeOutlet<StartButton>(root, "scanButton", QRect(kWidth / 2 - 90, 372, 180, 48));
    kit::makeOutlet<StartButton>(root, "viewButton", QRect(kWidth - 110, 12, 90, 26));
    auto* process = kit::makeOutlet<QWidget>(root, "processView", QRect(kWidth / 2 - 170, 440, 340, 30));
    kit::makeOutlet<CustomProcessBar>(process, "processBar", QRect(0, 10, 300, 12));
    kit::makeOutlet<kit::Spinner>(process, "processIndicator", QRect(314, 6, 20, 20));
    return root;
}

}  // namespace

void ExtensionHomeViewController::registerNib() {
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeHome);
    }
}

ExtensionHomeViewController::ExtensionHomeViewController(QObject* parent) : SuperViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

std::chrono::milliseconds& ExtensionHomeViewController::scanDoneDelay() {
    // One delay serves every instance; it is returned by reference, so callers can change it
    // before a scan finishes.
    static std::chrono::milliseconds delay{200};
    return delay;
}

FeaturesTabViewController* ExtensionHomeViewController::tabController() {
    if (!tabController_) {
        // Looked up once: the optional keeps the result, null included.
        tabController_ = QPointer<FeaturesTabViewController>(qobject_cast<FeaturesTabViewController*>(parentViewController()));
    }
    return *tabController_;
}

ExtensionDoingViewController* ExtensionHomeViewController::doingController() {
    if (!doingController_) {
        ExtensionDoingViewController* found = nullptr;
        if (auto* tabs = tabController(); tabs && tabs->childViewControllers().size() > 1) {
            // The review screen is taken to be the tab controller's second child; with fewer
            // children, or a child of another type, the result is null.
            found = qobject_cast<ExtensionDoingViewController*>(tabs->childViewControllers()[1]);
        }
        doingController_ = QPointer<ExtensionDoingViewController>(found);
    }
    return *doingController_;
}

void ExtensionHomeViewController::loadView() {
    SuperViewController::loadView();
    QWidget* root = view();
    // Outlets are found by the object names given in makeHome; any that are missing stay null and
    // are skipped below.
    backButton = kit::findOutlet<kit::Button>(root, QStringLiteral("backButton"));
    titleLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("titleLabel"));
    contentImageView = kit::findOutlet<kit::GifView>(root, QStringLiteral("contentImageView"));
    contentTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("contentTitle"));
    contentDescription = kit::findOutlet<kit::TextField>(root, QStringLiteral("contentDescription"));
    scanButton = kit::findOutlet<StartButton>(root, QStringLiteral("scanButton"));
    viewButton = kit::findOutlet<StartButton>(root, QStringLiteral("viewButton"));
    processView = kit::findOutlet<QWidget>(root, QStringLiteral("processView"));
    processBar = kit::findOutlet<CustomProcessBar>(root, QStringLiteral("processBar"));
    processIndicator = kit::findOutlet<kit::Spinner>(root, QStringLiteral("processIndicator"));
    if (backButton) connect(backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    if (scanButton) connect(scanButton, &QAbstractButton::clicked, this, [this] { startAction(); });
    if (viewButton) connect(viewButton, &QAbstractButton::clicked, this, [this] { viewButtonAction(); });
}

void ExtensionHomeViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    setView();
}

QString ExtensionHomeViewController::processingTitle() const {
    return LocalizationInfo::valueOf(QStringLiteral("Scanning")) + QStringLiteral(" ...");
}

void ExtensionHomeViewController::setView() {
    UIInfo& styles = UIInfo::defaults();
    // The title follows isProcessing, so restyling during a scan keeps the localized "Scanning
    // ..." text.
    if (scanButton) scanButton->setTitle(isProcessing ? processingTitle() : LocalizationInfo::valueOf(QStringLiteral("Scan")));
    if (viewButton) viewButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("View")));
    toolhome::style({view(), backButton, titleLabel, contentTitle, contentDescription, scanButton},
                    QStringLiteral("Extensions"),
                    QStringLiteral("Easily manage built-in plugins, proxy, services and startup items"));
    if (viewButton) {
        viewButton->radius = 10;
        viewButton->awakeFromNib();
    }
    if (contentImageView) {
        // Any mode other than "Light" uses the dark animation.
        const QString name = styles.mode() == QLatin1String("Light") ? QStringLiteral("ExtensionGif")
                                                                      : QStringLiteral("ExtensionGif_Dark");
        const QString path = kit::Image::resourcePath(name, QStringLiteral("gif"));
        QFile file(path);
        // A missing resource, or a file that cannot be read, leaves the picture already shown.
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
            GifOC gif(std::make_shared<kit::GifImage>(kit::GifImage{file.readAll(), std::nullopt}));
            // A picture that does not decode leaves the one shown.
            if (contentImageView->setGifImage(gif.changeLoopCount(1))) contentImageView->start();
        }
    }
    // The bar is set up only while no scan runs, so restyling during a scan never calls initial on
    // it.
    if (!isProcessing && processBar) {
        processBar->initial(6, styles.nsColor(QStringLiteral("RamColor")),
                            styles.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    }
    if (processIndicator) processIndicator->setTintColor(styles.nsColor(QStringLiteral("MainTextHoverColor")));
    // Shows or hides the progress row to match isProcessing once restyling is done.
    toggleProcessingView(isProcessing);
}

void ExtensionHomeViewController::updateView() {
    setView();
}

void ExtensionHomeViewController::toggleProcessingView(bool state) {
    if (processIndicator) {
        if (state) {
            processIndicator->startAnimation();
        } else {
            processIndicator->stopAnimation();
        }
    }
    // Hiding processView hides both the bar and the spinner it contains.
    if (processView) processView->setVisible(state);
}

void ExtensionHomeViewController::backAction() {
    // The toolkit's overlay host closes the tool; in any other place Back does nothing.
    if (auto* host = MaskViewController::hostOf(this)) host->hideMask();
}

void ExtensionHomeViewController::startAction() {
    startScan();
}

void ExtensionHomeViewController::startScan() {
    AppDelegate::addEvent(app::SessionEvent("Extension:Start"));
    LOG_INFO("scanStart: Extensions");
    // This controller is registered before the scan starts so that the scan's callbacks reach it.
    // The button is disabled here, and beforeScan and scanDone enable it again.
    ExtensionScanService::shared().setScanDelegate(this);
    ExtensionScanService::shared().start();
    if (scanButton) scanButton->setEnabled(false);
}

void ExtensionHomeViewController::viewButtonAction() {
    AppDelegate::addEvent(app::SessionEvent("Extension:Review"));
    // Unlike scanDone, this switches to the review without asking it to reload.
    if (auto* tabs = tabController()) tabs->transitionView(0, 1, [](int) {});
}

void ExtensionHomeViewController::beforeScan() {
    // Set first so that any restyle from now on keeps the scanning title and the progress row.
    isProcessing = true;
    if (scanButton) {
        scanButton->updateTitle(processingTitle());
        scanButton->status = false;
        // The button becomes clickable again, showing the scanning title with status false.
        scanButton->setEnabled(true);
    }
    toggleProcessingView(true);
}

void ExtensionHomeViewController::showPercent(double percent) {
    if (processBar) processBar->setPercentage(percent);
}

void ExtensionHomeViewController::scanDone(bool /*isInterrupted*/) {
    // Runs after scanDoneDelay and is dropped if the controller is destroyed first. The
    // interruption flag is not read, so an interrupted scan also opens the review.
    QTimer::singleShot(scanDoneDelay(), this, [this] {
        isProcessing = false;
        if (scanButton) {
            scanButton->updateTitle(LocalizationInfo::valueOf(QStringLiteral("Scan")));
            scanButton->status = true;
            scanButton->setEnabled(true);
        }
        toggleProcessingView(false);
        // Progress returns to 0 so that the next scan starts from an empty bar.
        if (processBar) processBar->setPercentage(0);
        AppDelegate::addEvent(app::SessionEvent("Extension:ScanDone"));
        if (auto* tabs = tabController()) {
            QPointer<ExtensionHomeViewController> self(this);
            // The review reloads from the scan service's results only after the move to tab 1
            // completes, and only if this controller still exists.
            tabs->transitionView(0, 1, [self](int) {
                if (self) {
                    if (auto* doing = self->doingController()) doing->reviewReload();
                }
            });
        }
    });
}

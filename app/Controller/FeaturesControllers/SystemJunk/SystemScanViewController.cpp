/*
 * Builds the feature's Home screen in code and starts a scan from it. While the screen is visible
 * it shows system info and live network speeds; NetworkDetectService is started in viewWillAppear
 * and stopped in viewWillDisappear. The start button doubles as Cancel, and its current title
 * decides which. A start checks permission and may first open a tutorial link and an access guide;
 * then it makes this object the scan driver's delegate. beforeScan, showPercent and scanDone are
 * moved onto the main queue behind a QPointer, and a finished, uninterrupted scan moves the
 * container to the results screen and reloads it.
 */
#include "Controller/FeaturesControllers/SystemJunk/SystemScanViewController.h"

#include "Controller/FeaturesControllers/FeatureLayoutParts.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoingViewController.h"
#include "Service/CleanService/SystemJunkCleanService.h"
#include "Service/PermissionService.h"
#include "Service/ScanService/SystemJunkScanService.h"
#include "Service/SystemStatus/NetworkDetectService.h"
#include "Service/SystemStatus/SystemInfoService.h"
#include "Service/UsageEvent.h"
#include "Util/GifOC/GifOC.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/CustomProcessBar.h"
#include "View/NetworkStateView.h"
#include "View/StartButton.h"
#include "kit/Builder.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/ImageView.h"
#include "kit/Spinner.h"
#include "kit/TextField.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Every label is centred and named, so loadView can find it.
kit::TextField* label(QWidget* parent, const char* name) {
    auto* field = new kit::TextField(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAlignment(kit::TextAlignment::Center);
    return field;
}

// The object names are the outlet keys loadView looks up; a renamed widget leaves its outlet null.
// The dial image and the state view share the same 76 by 76 square, and the state view is added
// later, so it sits above the dial.
QWidget* makeHomeView() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(SystemScanViewController::nibIdentifier));
    root->resize(780, 600);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(40, 36, 40, 28);
    column->setSpacing(10);

    featureparts::addPicture(root, column, "featureImageView", 180);
    column->addWidget(label(root, "featureTitleLabel"));
    column->addWidget(label(root, "featureDescpritionLabel"));
    column->addSpacing(8);

    auto* button = new StartButton(root);
    button->setObjectName(QStringLiteral("smartScanButton"));
    button->setFixedSize(200, 48);
    column->addWidget(button, 0, Qt::AlignHCenter);

    // processView holds the bar and the spinner, and toggleProcessingView shows and hides them
    // together.
    auto* process = new QWidget(root);
    process->setObjectName(QStringLiteral("processView"));
    process->setFixedHeight(28);
    auto* processRow = new QHBoxLayout(process);
    processRow->setContentsMargins(120, 0, 120, 0);
    processRow->setSpacing(10);
    auto* bar = new CustomProcessBar(process);
    bar->setObjectName(QStringLiteral("processBar"));
    bar->setFixedHeight(12);
    processRow->addWidget(bar, 1);
    auto* spinner = new kit::Spinner(process);
    spinner->setObjectName(QStringLiteral("processIndicator"));
    spinner->setFixedSize(18, 18);
    processRow->addWidget(spinner);
    column->addWidget(process);
    column->addStretch(1);

    auto* systemInfo = new QWidget(root);
    systemInfo->setObjectName(QStringLiteral("systemInfoView"));
    systemInfo->setFixedHeight(150);
    auto* cards = new QHBoxLayout(systemInfo);
    cards->setContentsMargins(14, 14, 14, 14);
    cards->setSpacing(14);

    auto* macInfo = new QWidget(systemInfo);
    macInfo->setObjectName(QStringLiteral("macInfoView"));
    auto* macColumn = new QVBoxLayout(macInfo);
    macColumn->addWidget(label(macInfo, "macInfoLabel"), 0, Qt::AlignCenter);
    cards->addWidget(macInfo, 1);

    auto* network = new QWidget(systemInfo);
    network->setObjectName(QStringLiteral("networkInfoView"));
    auto* networkColumn = new QVBoxLayout(network);
    networkColumn->setContentsMargins(10, 6, 10, 6);
    networkColumn->setSpacing(2);
    networkColumn->addWidget(label(network, "networkInfoLabel"));
    auto* gauge = new QWidget(network);
    gauge->setFixedSize(76, 76);
    auto* dial = new kit::ImageView(gauge);
    dial->setObjectName(QStringLiteral("networkStateImageView"));
    dial->setGeometry(0, 0, 76, 76);
    auto* state = new app::NetworkStateView(gauge);
    state->setObjectName(QStringLiteral("networkStateView"));
    state->setGeometry(0, 0, 76, 76);
    networkColumn->addWidget(gauge, 0, Qt::AlignHCenter);
    auto* speeds = new QHBoxLayout();
    speeds->addWidget(label(network, "networkReceiveLabel"));
    speeds->addWidget(label(network, "networkSentLabel"));
    networkColumn->addLayout(speeds);
    cards->addWidget(network, 1);
    column->addWidget(systemInfo);
    return root;
}

bool isLight() {
    // Any mode other than the exact text Light counts as dark.
    return UIInfo::defaults().mode() == QStringLiteral("Light");
}

// The text of a style key with the look of `font` and `color`, centred.
kit::AttributedString centred(const QString& text, const char* font, const char* color) {
    return UIUtil::instance().getAttributedString(text, QString::fromLatin1(font), QString::fromLatin1(color),
                                                  kit::TextAlignment::Center);
}

}  // namespace

void SystemScanViewController::registerNib() {
    // The factory is registered only if the name is still free; the constructor calls this, so
    // each instance can load its view.
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeHomeView);
    }
}

SystemScanViewController::SystemScanViewController(QObject* parent) : SuperViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

void SystemScanViewController::loadView() {
    SuperViewController::loadView();
    QWidget* root = view();
    systemInfoView = kit::findOutlet<QWidget>(root, QStringLiteral("systemInfoView"));
    macInfoView = kit::findOutlet<QWidget>(root, QStringLiteral("macInfoView"));
    networkInfoView = kit::findOutlet<QWidget>(root, QStringLiteral("networkInfoView"));
    macInfoLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("macInfoLabel"));
    networkInfoLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("networkInfoLabel"));
    networkStateView = kit::findOutlet<app::NetworkStateView>(root, QStringLiteral("networkStateView"));
    networkStateImageView = kit::findOutlet<kit::ImageView>(root, QStringLiteral("networkStateImageView"));
    networkReceiveLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("networkReceiveLabel"));
    networkSentLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("networkSentLabel"));
    featureImageView = kit::findOutlet<kit::GifView>(root, QStringLiteral("featureImageView"));
    featureTitleLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("featureTitleLabel"));
    featureDescpritionLabel =
        kit::findOutlet<kit::TextField>(root, QStringLiteral("featureDescpritionLabel"));
    smartScanButton = kit::findOutlet<StartButton>(root, QStringLiteral("smartScanButton"));
    processView = kit::findOutlet<QWidget>(root, QStringLiteral("processView"));
    processBar = kit::findOutlet<CustomProcessBar>(root, QStringLiteral("processBar"));
    processIndicator = kit::findOutlet<kit::Spinner>(root, QStringLiteral("processIndicator"));
    // The lambda passes the outlet itself as the sender, so the cast to StartButton in startAction
    // succeeds whenever the outlet was found.
    connect(smartScanButton, &QAbstractButton::clicked, this, [this] { startAction(smartScanButton); });
}

FeaturesTabViewController* SystemScanViewController::tabViewController() const {
    return qobject_cast<FeaturesTabViewController*>(parentViewController());
}

SystemScanDoingViewController* SystemScanViewController::doingViewController() {
    // The lookup runs only once, and its result is kept even when it is null. A first call made
    // before this screen has a container with a second child keeps returning null. Child 1 is the
    // results screen in the storyboard's order.
    if (!doingLooked_) {
        doingLooked_ = true;
        if (auto* tab = tabViewController(); tab && tab->childViewControllers().size() > 1) {
            doing_ = qobject_cast<SystemScanDoingViewController*>(tab->childViewControllers()[1]);
        }
    }
    return doing_;
}

void SystemScanViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    // System info is read once per load, and the dial state is set up before viewWillAppear starts
    // speed reports.
    getSystemInfo();
    networkStateView->initial();
}

void SystemScanViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    QPointer<SystemScanViewController> self(this);
    // The QPointer drops reports that arrive after this screen is destroyed, and viewWillDisappear
    // stops the service again.
    app::NetworkDetectService::start([self](double download, const std::string& downloadText, double upload,
                                            const std::string& uploadText) {
        if (self) {
            self->networkMonitorHandler(download, downloadText, upload, uploadText);
        }
    });
    // setView runs on every appear. It restarts the animation and blanks the speed labels until
    // the next report.
    setView();
}

void SystemScanViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    app::NetworkDetectService::stop();
}

void SystemScanViewController::getSystemInfo() {
    const QString name = QString::fromStdString(app::SystemInfoService::getMacInfo());
    // Compares the main bundle's File Name entry to one fixed value. An equal value gives the main
    // text colour; anything else, a missing entry included, gives the secondary colour.
    const bool named =
        platform::foundation::Bundle::main().infoString("File Name") == std::optional<std::string>("Vornex");
    macInfoLabel->setAttributedStringValue(
        centred(name, "Font#12", named ? "MainTextColor" : "SecondaryTextColor"));
}

void SystemScanViewController::networkMonitorHandler(double download, const std::string& downloadText,
                                                     double upload, const std::string& uploadText) {
    QPointer<SystemScanViewController> self(this);
    // The strings are captured by value, so they outlive the caller's references.
    platform::dispatch::mainQueue()->async([self, download, downloadText, upload, uploadText] {
        if (!self) {
            return;
        }
        // Each speed is clamped into the indicator's range and then divided by the maximum, so a
        // speed above the maximum shows as 1 and a speed at or below the minimum shows as min
        // divided by max.
        const auto clamp = [](double value) {
            return std::clamp(value, speedIndicatorMinValue, speedIndicatorMaxValue);
        };
        self->networkStateView->setDownloadStatePercentage(clamp(download) / speedIndicatorMaxValue);
        self->networkStateView->setUploadStatePercentage(clamp(upload) / speedIndicatorMaxValue);
        self->networkSentLabel->setAttributedStringValue(
            centred(QString::fromStdString(uploadText), "Font#12", "NetworkSentColor"));
        self->networkReceiveLabel->setAttributedStringValue(
            centred(QString::fromStdString(downloadText), "Font#12", "NetworkReceiveColor"));
    });
}

void SystemScanViewController::updateView() {
    setView();
}

void SystemScanViewController::setView() {
    UIUtil& util = UIUtil::instance();
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    for (QWidget* card : {systemInfoView.data(), macInfoView.data(), networkInfoView.data()}) {
        // The cards get the card colour with a radius of 10, laid over the window background.
        util.setBackground(card, QStringLiteral("CardBackgroundColor"), 10);
    }
    featureTitleLabel->setAttributedStringValue(
        centred(LocalizationInfo::valueOf(QStringLiteral("Vantor Scan")), "Font#22", "SecondaryTextColor"));
    featureDescpritionLabel->setAttributedStringValue(
        centred(LocalizationInfo::valueOf(
                    QStringLiteral("Clean up unneeded items generated by system and applications")),
                "Font#14", "MainTextColor"));
    networkInfoLabel->setAttributedStringValue(
        centred(LocalizationInfo::valueOf(QStringLiteral("Network")), "Font#16", "SecondaryTextColor"));
    // The speed labels are reset to empty text in the current theme's colours; the next report
    // fills them.
    networkReceiveLabel->setAttributedStringValue(centred(QString(), "Font#12", "NetworkReceiveColor"));
    networkSentLabel->setAttributedStringValue(centred(QString(), "Font#12", "NetworkSentColor"));

    const kit::Image dial =
        kit::Image::named(isLight() ? QStringLiteral("NetworkState") : QStringLiteral("NetworkStateDark"));
    // If the dial image is missing, the image view keeps whatever it showed before.
    if (!dial.isNull()) {
        networkStateImageView->setImage(dial);
    }
    const QString gifPath = kit::Image::resourcePath(
        isLight() ? QStringLiteral("VantorScanGif") : QStringLiteral("VantorScanGif_Dark"),
        QStringLiteral("gif"));
    QFile gif(gifPath);
    // An empty resource path or a file that cannot be opened leaves the animation with empty data.
    imageData = !gifPath.isEmpty() && gif.open(QIODevice::ReadOnly) ? gif.readAll() : QByteArray();
    GifOC holder(std::make_shared<kit::GifImage>(kit::GifImage{imageData, std::nullopt}));
    featureImageView->setGifImage(holder.changeLoopCount(1));
    featureImageView->start();

    // beforeScan sets isProcessing and scanDone clears it, so a theme or language refresh keeps
    // the Cancel title during a scan. The bar is set up again only when no scan runs, so a running
    // scan's bar is left alone.
    if (!isProcessing) {
        smartScanButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("Vantor Scan")));
        processBar->initial(6, UIInfo::defaults().nsColor(QStringLiteral("RamColor")),
                            UIInfo::defaults().nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    } else {
        smartScanButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("Cancel")));
    }
    smartScanButton->awakeFromNib();
    processIndicator->setTintColor(UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor")));
    toggleProcessingView(isProcessing);
}

// The spinner animates only while the progress row is visible.
void SystemScanViewController::toggleProcessingView(bool state) {
    if (state) {
        processIndicator->startAnimation();
    } else {
        processIndicator->stopAnimation();
    }
    processView->setVisible(state);
}

void SystemScanViewController::startAction(QObject* sender) {
    auto* button = qobject_cast<StartButton*>(sender);
    if (!button) {
        return;
    }
    // The title decides the action. Any title other than the localized start label means a scan is
    // running, so the press stops the driver and disables the button until scanDone enables it
    // again.
    if (button->title() != LocalizationInfo::valueOf(QStringLiteral("Vantor Scan"))) {
        app::addUsageEvent(app::SessionEvent("VantorScan:Stop"));
        SystemJunkScanService::shared().stop();
        smartScanButton->setEnabled(false);
        return;
    }
    // With permission granted, the scan starts at once.
    if (PermissionService::default_().authorizationStatus() ==
        PermissionService::FDAAuthorizationStatus::authorized) {
        startScan(true);
        return;
    }
    // The tutorial link comes from localized text, and it is opened only when it parses in strict
    // mode and has a scheme.
    const QUrl tutorial(LocalizationInfo::valueOf(QStringLiteral("fda tutorial")), QUrl::StrictMode);
    if (tutorial.isValid() && !tutorial.scheme().isEmpty()) {
        kit::Workspace::shared().openURL(tutorial);
    }
    QPointer<SystemScanViewController> self(this);
    // Even without permission, the scan starts once the guide is closed, or at once when no guide
    // is set; startScan only logs the permission state.
    auto closed = [self] {
        if (self) {
            self->startScan(true);
        }
    };
    if (showAccessGuide) {
        showAccessGuide(std::move(closed));
    } else {
        closed();
    }
}

void SystemScanViewController::startScan(bool isFromMain) {
    SystemJunkScanService& driver = SystemJunkScanService::shared();
    const auto* tab = tabViewController();
    // Refuses to start while a scan runs, while the container shows any screen other than Home, or
    // while a clean runs. A missing container does not block the start.
    if (driver.isRunning() || (tab && tab->selectedTabViewItemIndex() != 0) ||
        SystemJunkCleanService::shared().isCleaning()) {
        LOG_INFO(
            "A system junk scan cannot start now (a scan runs, results or a clean are on show); ignored");
        return;
    }
    const auto status = PermissionService::default_().authorizationStatus();
    LOG_INFO("FDA Permission: {}", PermissionService::description(status));
    const char* origin = isFromMain ? "Main" : "Helper";
    app::addUsageEvent(app::SessionEvent("VantorScan:Start", origin));
    LOG_INFO("startScan: VantorScan from {}", origin);
    // The delegate is set before the start, so beforeScan and the later calls reach this screen.
    // The button stays disabled until beforeScan turns it into an enabled Cancel.
    driver.setScanDelegate(this);
    driver.start();
    smartScanButton->setEnabled(false);
}

void SystemScanViewController::beforeScan() {
    QPointer<SystemScanViewController> self(this);
    platform::dispatch::mainQueue()->async([self] {
        if (!self) {
            return;
        }
        // Marks the scan as running, so setView keeps the Cancel title.
        self->isProcessing = true;
        self->smartScanButton->updateTitle(LocalizationInfo::valueOf(QStringLiteral("Cancel")));
        self->smartScanButton->setEnabled(true);
        self->toggleProcessingView(true);
    });
}

void SystemScanViewController::showPercent(double percent) {
    QPointer<SystemScanViewController> self(this);
    platform::dispatch::mainQueue()->async([self, percent] {
        if (self) {
            // The driver's figure goes to the bar unchanged, unlike the Done screen, which divides
            // by 100 first.
            self->processBar->setPercentage(percent);
        }
    });
}

void SystemScanViewController::scanDone(bool isInterrupted) {
    QPointer<SystemScanViewController> self(this);
    // Runs after scanDoneDelay on the main queue. The reset below happens whether or not the scan
    // was interrupted.
    platform::dispatch::after(scanDoneDelay, platform::dispatch::mainQueue(), [self, isInterrupted] {
        if (!self) {
            return;
        }
        self->isProcessing = false;
        self->smartScanButton->updateTitle(LocalizationInfo::valueOf(QStringLiteral("Vantor Scan")));
        self->smartScanButton->setEnabled(true);
        self->toggleProcessingView(false);
        self->processBar->setPercentage(0);
        app::addUsageEvent(app::SessionEvent(
            "VantorScan:ScanDone", std::to_string(SystemJunkScanService::shared().scanedTotalAmount)));
        // An interrupted scan stays on Home. A finished one moves from Home (0) to results (1) and
        // reloads that screen in the transition's completion.
        if (isInterrupted) {
            return;
        }
        if (auto* tab = self->tabViewController()) {
            tab->transitionView(0, 1, [self](int) {
                if (self) {
                    if (auto* doing = self->doingViewController()) {
                        doing->reviewReload();
                    }
                }
            });
        }
    });
}

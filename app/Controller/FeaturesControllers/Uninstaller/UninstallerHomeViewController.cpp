/*
 * Builds the uninstaller's first screen and runs the uninstaller scan driver from it. The Scan
 * button's title decides whether a press starts or stops the driver. The driver's callbacks
 * beforeScan, showPercent and scanDone each queue their screen updates on the main queue behind a
 * QPointer, so updates for a controller destroyed in the meantime are skipped. isProcessing holds
 * the scan state that setView redraws from. A complete scan records its total, slides the
 * feature's container from screen 0 to screen 1 and has the results screen reload.
 */
#include "Controller/FeaturesControllers/Uninstaller/UninstallerHomeViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoingViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerSupport.h"
#include "Service/ScanService/UninstallerScanService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/GifView.h"
#include "kit/Spinner.h"
#include "kit/TextField.h"
#include "platform/dispatch/Dispatch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

UninstallerHomeViewController::UninstallerHomeViewController(QObject* parent)
    : SuperViewController(parent), driver(&UninstallerScanService::shared()) {}

void UninstallerHomeViewController::loadView() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("UninstallerHome"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(40, 60, 40, 60);
    layout->setSpacing(14);

    featureImageView = new kit::GifView(root);
    featureImageView->setFixedSize(220, 220);
    featureImageView->setAlignment(Qt::AlignCenter);
    // The stretches above the picture and below the progress row keep the whole block vertically
    // centred.
    layout->addStretch(1);
    layout->addWidget(featureImageView, 0, Qt::AlignHCenter);

    featureTitle = new kit::TextField(root);
    layout->addWidget(featureTitle);
    featureDescription = new kit::TextField(root);
    layout->addWidget(featureDescription);

    scanButton = new StartButton(root);
    scanButton->setFixedSize(160, 48);
    scanButton->awakeFromNib();
    // The click goes through scanAction, which chooses start or stop from the button's current
    // title.
    connect(scanButton, &kit::Button::clicked, this, [this] { scanAction(); });
    layout->addSpacing(10);
    layout->addWidget(scanButton, 0, Qt::AlignHCenter);

    // setView hides this row through toggleProcessingView while no scan runs, and beforeScan shows
    // it.
    processingView = new QWidget(root);
    processingView->setFixedHeight(24);
    auto* progress = new QHBoxLayout(processingView);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    processBar = kit::View::make<CustomProcessBar>(processingView);
    processBar->setFixedSize(300, 12);
    processIndicator = new kit::Spinner(processingView);
    processIndicator->setFixedSize(18, 18);
    // Stretches on both sides centre the 300-point bar and the spinner as one group.
    progress->addStretch(1);
    progress->addWidget(processBar);
    progress->addWidget(processIndicator);
    progress->addStretch(1);
    layout->addWidget(processingView);
    layout->addStretch(1);
    setView(root);
}

// Null when this screen is not inside a features container.
FeaturesTabViewController* UninstallerHomeViewController::tabViewController() {
    return dynamic_cast<FeaturesTabViewController*>(parentViewController());
}

UninstallerDoingViewController* UninstallerHomeViewController::doingViewController() {
    auto* tab = tabViewController();
    // The results screen is the container's second child, because the uninstaller entry adds Home,
    // results and Done in that order. A container with fewer than two children gives null.
    if (!tab || tab->childViewControllers().size() < 2) {
        return nullptr;
    }
    return dynamic_cast<UninstallerDoingViewController*>(tab->childViewControllers()[1]);
}

void UninstallerHomeViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    setView();
}

void UninstallerHomeViewController::updateView() {
    setView();
}

// viewWillAppear and updateView both land here, so this must work when called repeatedly on
// widgets that are already loaded.
void UninstallerHomeViewController::setView() {
    view();
    auto& ui = UIUtil::instance();
    auto& info = UIInfo::defaults();
    ui.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    // The title follows isProcessing rather than the driver, so a redraw during a scan keeps
    // Cancel.
    const QString title =
        LocalizationInfo::valueOf(isProcessing ? QStringLiteral("Cancel") : QStringLiteral("Scan"));
    scanButton->setTitle(title);
    // Without the picture in the bundle, the image view keeps whatever it showed before.
    if (auto gif = uninstaller::featureGif()) {
        featureImageView->setGifImage(gif);
    }
    featureTitle->setAttributedStringValue(ui.getAttributedString(
        LocalizationInfo::valueOf(QStringLiteral("Uninstaller")), QStringLiteral("Font#22"),
        QStringLiteral("SecondaryTextColor"), kit::TextAlignment::Center));
    featureDescription->setAttributedStringValue(ui.getAttributedString(
        LocalizationInfo::valueOf(
            QStringLiteral("Completely remove unwanted applications and associated files")),
        QStringLiteral("Font#14"), QStringLiteral("MainTextColor"), kit::TextAlignment::Center));
    scanButton->setTitle(title);
    scanButton->awakeFromNib();
    // Skipped while a scan runs, so a theme or language refresh does not re-initialise the bar the
    // scan is filling.
    if (!isProcessing) {
        processBar->initial(6, info.nsColor(QStringLiteral("RamColor")),
                            info.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    }
    processIndicator->setTintColor(info.nsColor(QStringLiteral("MainTextHoverColor")));
    toggleProcessingView(isProcessing);
}

void UninstallerHomeViewController::toggleProcessingView(bool state) {
    if (state) {
        processIndicator->startAnimation();
    } else {
        processIndicator->stopAnimation();
    }
    processingView->setVisible(state);
}

void UninstallerHomeViewController::scanAction() {
    // The button is a QPointer, so this is null before the view loads or after the button is gone.
    if (!scanButton) {
        return;
    }
    // beforeScan and scanDone set these same localized strings. Only the exact Scan title starts a
    // scan; Cancel, or any other title, stops it.
    if (scanButton->title() == LocalizationInfo::valueOf(QStringLiteral("Scan"))) {
        startScan(true);
    } else {
        LOG_DEBUG("### STOP Uninstall");
        startScan(false);
    }
}

void UninstallerHomeViewController::startScan(bool flag) {
    // Set on every press, so the shared driver reports to the Home screen that was pressed last.
    driver->setScanDelegate(this);
    // Stays disabled until beforeScan or scanDone enables it again, so a second press cannot start
    // or stop twice in the meantime.
    scanButton->setEnabled(false);
    if (flag) {
        uninstaller::sendEvent(app::SessionEvent("Uninstaller:Start"));
        LOG_INFO("scanStart: Uninstaller");
        driver->start();
    } else {
        uninstaller::sendEvent(app::SessionEvent("Uninstaller:Stop"));
        LOG_INFO("scanStop: Uninstaller");
        driver->stop();
    }
}

void UninstallerHomeViewController::beforeScan() {
    QPointer<UninstallerHomeViewController> self(this);
    platform::dispatch::mainQueue()->async([self] {
        if (!self) return;
        // From here until scanDone, redraws show Cancel and the progress row.
        self->isProcessing = true;
        self->scanButton->updateTitle(LocalizationInfo::valueOf(QStringLiteral("Cancel")));
        self->scanButton->setEnabled(true);
        self->toggleProcessingView(true);
    });
}

void UninstallerHomeViewController::showPercent(double percent) {
    QPointer<UninstallerHomeViewController> self(this);
    platform::dispatch::mainQueue()->async([self, percent] {
        if (self) self->processBar->setPercentage(percent);
    });
}

// Interrupted or not, the screen first returns to the idle look with an empty bar.
void UninstallerHomeViewController::scanDone(bool isInterrupted) {
    QPointer<UninstallerHomeViewController> self(this);
    platform::dispatch::mainQueue()->async([self, isInterrupted] {
        if (!self) return;
        self->isProcessing = false;
        self->scanButton->updateTitle(LocalizationInfo::valueOf(QStringLiteral("Scan")));
        self->scanButton->setEnabled(true);
        self->toggleProcessingView(false);
        self->processBar->setPercentage(0);
        // A stopped scan records a Stop row and stays on this screen.
        if (isInterrupted) {
            uninstaller::sendEvent(app::SessionEvent("Uninstaller:Stop"));
            return;
        }
        // The usage row carries the driver's total as a decimal string.
        uninstaller::sendEvent(
            app::SessionEvent("Uninstaller:Scan", std::to_string(self->driver->scanedTotalAmount)));
        if (auto* tab = self->tabViewController()) {
            // Screen 0 is this Home screen and screen 1 the results screen. The reload waits for
            // the slide's completion and is skipped if this controller or the results screen is
            // gone by then.
            tab->transitionView(0, 1, [self](int) {
                if (self) {
                    if (auto* doing = self->doingViewController()) doing->reviewReload();
                }
            });
        }
    });
}

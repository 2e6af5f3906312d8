/*
 * Builds the large and old files start screen in code, sends Scan and Cancel clicks to the shared
 * scan driver, and reflects the driver's callbacks on screen. startScan makes this controller the
 * driver's delegate before each start or stop, so beforeScan, showPercent and scanDone arrive
 * here. beforeScan sets isProcessing and shows the progress row. scanDone waits scanDoneDelayMs,
 * resets the button and bar and, unless the scan was interrupted, slides the container from child
 * 0 to child 1 and asks the Doing screen to reload. The links to the container and the Doing
 * screen are looked up once and kept.
 */
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesHomeViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoingViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"
#include "Service/ScanService/LargeOldFilesScanService.h"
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

LargeAndOldFilesHomeViewController::LargeAndOldFilesHomeViewController(QObject* parent)
    : SuperViewController(parent) {}

// Lays out fixed frames on a 780 by 600 root. The outlets are assigned only after every widget
// exists. awakeFromNib runs after setView so the button is styled inside the installed view.
void LargeAndOldFilesHomeViewController::loadView() {
    auto* root = new QWidget();
    root->resize(780, 600);
    auto* image = new kit::GifView(root);
    image->setGeometry(290, 70, 200, 200);
    image->setAlignment(Qt::AlignCenter);
    auto* title = new kit::TextField(root);
    title->setGeometry(140, 290, 500, 34);
    auto* description = new kit::TextField(root);
    description->setGeometry(140, 330, 500, 24);
    auto* button = new StartButton(root);
    button->setGeometry(310, 390, 160, 48);
    auto* process = new QWidget(root);
    process->setGeometry(190, 470, 400, 30);
    auto* bar = new CustomProcessBar(process);
    bar->setGeometry(0, 9, 360, 12);
    auto* spinner = new kit::Spinner(process);
    spinner->setGeometry(372, 7, 16, 16);
    imageView = image;
    featureTitle = title;
    featureDescription = description;
    scanButton = button;
    processView = process;
    processBar = bar;
    processIndicator = spinner;
    // The button is passed along, so scanAction can decide from its visible title.
    QObject::connect(button, &QAbstractButton::clicked, this, [this, button] { scanAction(button); });
    setView(root);
    button->awakeFromNib();
    // The progress row stays hidden until beforeScan or a setView during a scan shows it.
    process->hide();
}

// resolveOnce also keeps a null answer, so the first call must come after this controller is in
// its container.
FeaturesTabViewController* LargeAndOldFilesHomeViewController::tabViewController() {
    return largeold::resolveOnce(tabViewController_,
                                 [this] { return qobject_cast<FeaturesTabViewController*>(parentViewController()); });
}

// The Doing screen must be child 1 of the container registered by the storyboard.
LargeAndOldFilesDoingViewController* LargeAndOldFilesHomeViewController::doingViewController() {
    return largeold::resolveOnce(doingViewController_, [this] {
        return largeold::childAt<LargeAndOldFilesDoingViewController>(tabViewController(), 1);
    });
}

void LargeAndOldFilesHomeViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    setText();
    setView();
}

void LargeAndOldFilesHomeViewController::setText() {
    if (!scanButton) return;
    // The title follows isProcessing, so a language switch during a scan still shows Cancel.
    scanButton->setTitle(LocalizationInfo::valueOf(isProcessing ? QStringLiteral("Cancel") : QStringLiteral("Scan")));
}

void LargeAndOldFilesHomeViewController::setView() {
    // setView dereferences the outlets created in loadView, so it does nothing until the view is
    // loaded.
    if (!isViewLoaded()) return;
    UIUtil& util = UIUtil::instance();
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    featureTitle->setAttributedStringValue(util.getAttributedString(
        LocalizationInfo::valueOf(QStringLiteral("Large & Old Files")), QStringLiteral("Font#22"),
        QStringLiteral("SecondaryTextColor"), kit::TextAlignment::Center));
    featureDescription->setAttributedStringValue(util.getAttributedString(
        LocalizationInfo::valueOf(QStringLiteral("Remove unused caches and free up your photo library")),
        QStringLiteral("Font#14"), QStringLiteral("MainTextColor"), kit::TextAlignment::Center));
    setText();
    scanButton->awakeFromNib();
    largeold::showAnimation(imageView);
    // The bar is re-initialised only when idle, so a theme change during a scan keeps the current
    // percentage.
    if (!isProcessing) {
        processBar->initial(6, UIInfo::defaults().nsColor(QStringLiteral("RamColor")),
                            UIInfo::defaults().nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    }
    processIndicator->setTintColor(UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor")));
    // Re-applies the spinner and row state from isProcessing, so restyling does not hide a running
    // scan.
    toggleProcessingView(isProcessing);
}

void LargeAndOldFilesHomeViewController::updateView() {
    setView();
}

void LargeAndOldFilesHomeViewController::toggleProcessingView(bool state) {
    if (state) {
        processIndicator->startAnimation();
    } else {
        processIndicator->stopAnimation();
    }
    processView->setVisible(state);
}

// Only a StartButton sender is acted on.
void LargeAndOldFilesHomeViewController::scanAction(QObject* sender) {
    auto* button = qobject_cast<StartButton*>(sender);
    if (!button) return;
    // The visible title decides, in the current language.
    startScan(button->title() == LocalizationInfo::valueOf(QStringLiteral("Scan")));
}

void LargeAndOldFilesHomeViewController::startScan(bool flag) {
    // The result is unused; the call only makes sure the view and its outlets exist before
    // scanButton is touched below.
    view();
    auto& driver = LargeOldFilesScanService::shared();
    driver.setScanDelegate(this);
    // The button stays disabled until beforeScan re-enables it for a start, or scanDone re-enables
    // it after a stop.
    scanButton->setEnabled(false);
    if (flag) {
        largeold::sendEvent("LargeAndOldFiles:Start");
        LOG_INFO("scanStart: Large & Old Files");
        driver.start();
    } else {
        largeold::sendEvent("LargeAndOldFiles:Stop");
        LOG_INFO("scanStop: Large & Old Files");
        driver.stop();
    }
}

void LargeAndOldFilesHomeViewController::beforeScan() {
    isProcessing = true;
    scanButton->updateTitle(LocalizationInfo::valueOf(QStringLiteral("Cancel")));
    scanButton->setEnabled(true);
    toggleProcessingView(true);
}

void LargeAndOldFilesHomeViewController::showPercent(double percent) {
    processBar->setPercentage(percent);
}

// The QPointer guards the delayed block against this controller being destroyed within
// scanDoneDelayMs.
void LargeAndOldFilesHomeViewController::scanDone(bool isInterrupted) {
    QPointer<LargeAndOldFilesHomeViewController> self(this);
    platform::dispatch::after(std::chrono::milliseconds(scanDoneDelayMs), platform::dispatch::mainQueue(),
                              [self, isInterrupted] {
        if (!self) return;
        self->isProcessing = false;
        self->scanButton->updateTitle(LocalizationInfo::valueOf(QStringLiteral("Scan")));
        self->scanButton->setEnabled(true);
        self->toggleProcessingView(false);
        // The bar is zeroed so the next scan starts from empty.
        self->processBar->setPercentage(0);
        // The driver's scanned total is sent as a decimal string with the event.
        largeold::sendEvent("LargeAndOldFile:ScanDone",
                            std::to_string(LargeOldFilesScanService::shared().scanedTotalAmount));
        // An interrupted scan, such as one cancelled by the user, stays on this screen.
        if (isInterrupted) return;
        if (auto* container = self->tabViewController()) {
            // The slide finishes later, so self is checked again before the Doing screen reloads
            // from the driver.
            container->transitionView(0, 1, [self](int) {
                if (!self) return;
                if (auto* doing = self->doingViewController()) doing->reviewReload();
            });
        }
    });
}

/*
 * Builds the privacy start screen from a registered view factory, binds its outlets, and drives
 * the scan flow from the Scan button. scanAction checks full disk access, and when access is
 * missing it shows the replaceable guide before going on to scanStep. scanStep puts on the busy
 * look and asks the driver which browsers are running; if any are, the tips controller's view is
 * shown on a PrivacySheetWindow over the masked main window, and sheetEnded unmasks and calls
 * startScan. The driver's callbacks defer their widget work to the main queue. applyScanDone
 * restores the idle look and asks the container to slide from page 0 to page 1, reloading that
 * page when the slide finishes.
 */
#include "Controller/FeaturesControllers/Privacy/PrivacyHomeViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacySheetWindow.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyTipsViewController.h"
#include "Service/PermissionService.h"
#include "Service/UsageEvent.h"
#include "Service/ScanService/QVPrivacyScanService.h"
#include "Util/GifOC/GifOC.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "View/UntouchableMaskWindow.h"
#include "kit/Builder.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/Spinner.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "Controller/OtherControllers/FDAWindowController.h"

#include <QFile>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Serves as both the builder key and the root view's object name: registerNib registers the
// factory under it and the constructor sets it as the nib name.
const QString kNib = QStringLiteral("PrivacyHome");

// The object names set here must match the strings loadView passes to findOutlet, or the outlet
// stays null and every guarded use skips it. The bar and spinner sit in one "processView" row so
// toggleProcessingView can show or hide them together.
QWidget* makeHomeView() {
    auto* view = new QWidget();
    view->setObjectName(kNib);
    view->resize(780, 600);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* gif = new kit::GifView(view);
    gif->setObjectName(QStringLiteral("featureImageView"));
    gif->setFixedSize(260, 200);
    gif->setScaledContents(true);
    layout->addWidget(gif, 0, Qt::AlignHCenter);
    auto* title = new kit::TextField(view);
    title->setObjectName(QStringLiteral("featureTitle"));
    title->setMinimumWidth(600);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* description = new kit::TextField(view);
    description->setObjectName(QStringLiteral("featureDescription"));
    description->setMinimumWidth(600);
    layout->addWidget(description, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    auto* scan = new StartButton(view);
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setFixedSize(200, 48);
    layout->addWidget(scan, 0, Qt::AlignHCenter);
    auto* process = new QWidget(view);
    process->setObjectName(QStringLiteral("processView"));
    process->setFixedSize(340, 28);
    auto* row = new QHBoxLayout(process);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* bar = new CustomProcessBar(process);
    bar->setObjectName(QStringLiteral("processBar"));
    bar->setFixedSize(300, 12);
    row->addWidget(bar, 0, Qt::AlignVCenter);
    auto* spinner = new kit::Spinner(process);
    spinner->setObjectName(QStringLiteral("processIndicator"));
    spinner->setFixedSize(20, 20);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    layout->addWidget(process, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

// The title used while busy, both by setView and by applyBeforeScan: the localized "Scanning"
// followed by " ...".
QString busyTitle() {
    return LocalizationInfo::valueOf(QStringLiteral("Scanning")) + QStringLiteral(" ...");
}

}  // namespace

// Guarded on hasView, so constructing several home controllers registers the factory once.
void PrivacyHomeViewController::registerNib() {
    if (!kit::Builder::shared().hasView(kNib)) {
        kit::Builder::shared().registerView(kNib, makeHomeView);
    }
}

// A function-local static returned by reference, so assigning to fdaGuide() replaces the guide for
// every later call. The default opens the full-disk-access window and passes the close handler on
// to it.
std::function<void(std::function<void()>)>& PrivacyHomeViewController::fdaGuide() {
    static std::function<void(std::function<void()>)> guide = [](std::function<void()> closeHandler) {
        FDAWindowController::showWindow(std::move(closeHandler));
    };
    return guide;
}

// Registers the factory before setting the nib name, so the builder knows kNib whenever this
// controller's view is built.
PrivacyHomeViewController::PrivacyHomeViewController(QObject* parent) : SuperViewController(parent) {
    registerNib();
    setNibName(kNib);
}

// Clears the driver's delegate only while it still points here, so a delegate set by another
// controller stays. The sheet's completion is cleared before the sheet is deleted, so nothing can
// call back into this controller during its destruction. The mask has no Qt parent and is deleted
// here; tips_ is parented to this object.
PrivacyHomeViewController::~PrivacyHomeViewController() {
    auto& driver = QVPrivacyScanService::shared();
    if (driver.scanDelegate() == this) {
        driver.setScanDelegate(nullptr);
    }
    if (sheet_) {
        sheet_->completion = nullptr;
        delete sheet_;
    }
    delete mask_;
}

// Binds every outlet from the built view. Any outlet may come back null, which is why each later
// use is guarded. Clicking Scan goes to scanAction.
void PrivacyHomeViewController::loadView() {
    SuperViewController::loadView();
    featureImageView = kit::findOutlet<kit::GifView>(view(), QStringLiteral("featureImageView"));
    featureTitle = kit::findOutlet<kit::TextField>(view(), QStringLiteral("featureTitle"));
    featureDescription = kit::findOutlet<kit::TextField>(view(), QStringLiteral("featureDescription"));
    scanButton = kit::findOutlet<StartButton>(view(), QStringLiteral("scanButton"));
    processView = kit::findOutlet<QWidget>(view(), QStringLiteral("processView"));
    processBar = kit::findOutlet<CustomProcessBar>(view(), QStringLiteral("processBar"));
    processIndicator = kit::findOutlet<kit::Spinner>(view(), QStringLiteral("processIndicator"));
    if (scanButton) {
        connect(scanButton, &QAbstractButton::clicked, this, [this] { scanAction(); });
    }
}

// Reapplies setView on each appearance, so texts, colours and the busy or idle look match the
// current state.
void PrivacyHomeViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    setView();
}

// Looks the container up once: tabLooked_ stops any repeat even when the parent is not a
// FeaturesTabViewController and the result is null. The QPointer clears itself if the container is
// destroyed.
FeaturesTabViewController* PrivacyHomeViewController::tabViewController() {
    if (!tabLooked_) {
        tabLooked_ = true;
        tab_ = qobject_cast<FeaturesTabViewController*>(parentViewController());
    }
    return tab_;
}

// Child index 1 of the container is the results page. A missing container, or one with fewer than
// two children, yields null.
kit::ViewController* PrivacyHomeViewController::doingController() {
    auto* tab = tabViewController();
    if (!tab || tab->childViewControllers().size() < 2) {
        return nullptr;
    }
    return tab->childViewControllers()[1];
}

// Created lazily and then reused for every sheet. Builder instantiation is tried first, with
// direct construction as the fallback when the cast fails. Parenting to this ties the tips
// controller's lifetime to the home controller.
PrivacyTipsViewController* PrivacyHomeViewController::tipsController() {
    if (!tips_) {
        tips_ = qobject_cast<PrivacyTipsViewController*>(
            kit::Builder::shared().instantiateController(QStringLiteral("PrivacyTips")));
        if (!tips_) {
            tips_ = new PrivacyTipsViewController();
        }
        tips_->setParent(this);
    }
    return tips_;
}

// Created once. It takes the top-level window's geometry when the view sits inside a separate
// window, and an empty rect otherwise.
UntouchableMaskWindow* PrivacyHomeViewController::maskWindow() {
    if (!mask_) {
        QWidget* window = view()->window();
        mask_ = new UntouchableMaskWindow(window && window != view() ? window->geometry() : QRect());
    }
    return mask_;
}

// Reapplies the background, gif, title, description, button and bar styling from the current theme
// and language. updateView routes theme and language changes here.
void PrivacyHomeViewController::setView() {
    auto& ui = UIInfo::defaults();
    auto& util = UIUtil::instance();
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    if (scanButton) {
        scanButton->setTitle(isProcessing ? busyTitle() : LocalizationInfo::valueOf(QStringLiteral("Scan")));
    }
    if (featureImageView) {
        // The "Light" mode picks the light gif, and any other mode picks the dark variant. A gif
        // file that cannot be opened leaves the view unchanged.
        const QString name = ui.mode() == QLatin1String("Light") ? QStringLiteral("PrivacyGif") : QStringLiteral("PrivacyGif_Dark");
        QFile file(kit::Image::resourcePath(name, QStringLiteral("gif")));
        if (file.open(QIODevice::ReadOnly)) {
            auto image = std::make_shared<kit::GifImage>();
            image->data = file.readAll();
            // The shown image is the loaded data with its loop count set to 1 through GifOC.
            auto shown = GifOC(image).changeLoopCount(1);
            // Data that makes no picture leaves the view as it was.
            auto probe = std::make_unique<kit::GifView>();
            if (probe->setGifImage(shown)) {
                featureImageView->setGifImage(shown);
                featureImageView->start();
            }
        }
    }
    if (featureTitle) {
        const QString text = LocalizationInfo::valueOf(QStringLiteral("Privacy"));
        featureTitle->setAttributedStringValue(util.getAttributedString(
            text, QStringLiteral("Font#22"), QStringLiteral("SecondaryTextColor"), kit::TextAlignment::Center));
        featureTitle->setAccessibleName(text);
    }
    if (featureDescription) {
        const QString text =
            LocalizationInfo::valueOf(QStringLiteral("Safely clean web browsing history, cookies or HTML local storage"));
        featureDescription->setAttributedStringValue(util.getAttributedString(
            text, QStringLiteral("Font#14"), QStringLiteral("MainTextColor"), kit::TextAlignment::Center));
        featureDescription->setAccessibleName(text);
    }
    // The title is set again here, and the button's accessible name is copied from the resulting
    // title before awakeFromNib restyles it.
    if (scanButton) {
        scanButton->setTitle(isProcessing ? busyTitle() : LocalizationInfo::valueOf(QStringLiteral("Scan")));
        scanButton->setAccessibleName(scanButton->title());
        scanButton->awakeFromNib();
    }
    // The bar is re-initialized only while idle, so a theme or language change during a scan does
    // not reset the progress already shown.
    if (!isProcessing && processBar) {
        processBar->initial(6, ui.nsColor(QStringLiteral("RamColor")), ui.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    }
    if (processIndicator) {
        processIndicator->setTintColor(ui.nsColor(QStringLiteral("MainTextHoverColor")));
    }
    // The spinner and the progress row follow isProcessing.
    toggleProcessingView(isProcessing);
}

// When state is true the spinner animates and the progress row shows; when false, both stop and
// hide.
void PrivacyHomeViewController::toggleProcessingView(bool state) {
    if (processIndicator) {
        if (state) {
            processIndicator->startAnimation();
        } else {
            processIndicator->stopAnimation();
        }
    }
    if (processView) {
        processView->setVisible(state);
    }
}

// With access authorized, scanStep runs at once. Otherwise a tutorial page opens only when the
// localized text parses as a valid URL with a scheme, and the guide is shown. Its close handler
// calls scanStep whether or not access was granted, and it does nothing if this controller is gone
// by then.
void PrivacyHomeViewController::scanAction() {
    const auto status = PermissionService::default_().authorizationStatus();
    if (status == PermissionService::FDAAuthorizationStatus::authorized) {
        scanStep();
        return;
    }
    const QUrl page(LocalizationInfo::valueOf(QStringLiteral("fda tutorial")));
    if (page.isValid() && !page.scheme().isEmpty()) {
        kit::Workspace::shared().openURL(page);
    }
    QPointer<PrivacyHomeViewController> self(this);
    fdaGuide()([self] {
        if (self) {
            self->scanStep();
        }
    });
}

// Sets the workspace's preferred language to the app's current language before the driver checks
// for browsers.
std::vector<kit::RunningApplicationPtr> PrivacyHomeViewController::detectWhetherBrowsersAreRunning() {
    kit::Workspace::shared().setPreferredLanguage(SwitchLanguageUtil::getCurrentLanguage());
    return QVPrivacyScanService::shared().detectWhetherBrowsersAreRunning();
}

// A second call during a run returns at the guard, because applyBeforeScan sets isProcessing
// before any sheet or scan starts.
void PrivacyHomeViewController::scanStep() {
    // The busy look before the browser test; a sheet already up keeps its own run.
    if (isProcessing || QVPrivacyScanService::shared().isRunning()) {
        return;
    }
    applyBeforeScan();
    const auto browsers = detectWhetherBrowsersAreRunning();
    // With no browsers running, the scan starts directly, with no mask or sheet.
    if (browsers.empty()) {
        startScan();
        return;
    }
    // Masking happens only when the view is inside a visible top-level window other than itself.
    // In that case the sheet is a window-modal child of the mask; otherwise it has no parent and
    // is application-modal.
    QWidget* window = view()->window();
    const bool hasWindow = window && window != view() && window->isVisible();
    if (hasWindow) {
        maskWindow()->beginSheet(window);
    }
    auto* tips = tipsController();
    tips->parentWindow = hasWindow ? mask_.data() : nullptr;
    tips->browsers = browsers;
    auto* sheet = new PrivacySheetWindow(hasWindow ? static_cast<QWidget*>(mask_.data()) : nullptr);
    // Closing does not delete the sheet; sheetEnded (through deleteLater) and the destructor own
    // its lifetime.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    tips->view()->setParent(sheet);
    // 320 × 240 matches the sheet's fixed size, so the tips view fills it.
    tips->view()->setGeometry(0, 0, 320, 240);
    sheet->setWindowModality(hasWindow ? Qt::WindowModal : Qt::ApplicationModal);
    if (hasWindow) {
        const QRect frame = window->geometry();
        // The sheet is centred horizontally, 40 px below the window's top. For example, a window
        // at x = 100 that is 780 wide gives x = 100 + (780 − 320) / 2 = 330.
        sheet->move(frame.x() + (frame.width() - 320) / 2, frame.y() + 40);
    }
    QPointer<PrivacyHomeViewController> self(this);
    // The completion holds a QPointer, so a sheet ending after this controller is destroyed
    // reports to no one.
    sheet->completion = [self](int code) {
        if (self) {
            self->sheetEnded(code);
        }
    };
    sheet_ = sheet;
    sheet->show();
    tips->view()->show();
}

// Runs inside the sheet's endSheet call, so the window is removed with deleteLater rather than
// deleted in place. Codes other than kContinue and kCancel return without ending the mask or
// starting the scan.
void PrivacyHomeViewController::sheetEnded(int code) {
    if (sheet_) {
        // The sheet controller's view outlives the window that held it.
        if (tips_ && tips_->view()->parentWidget() == sheet_) {
            tips_->view()->hide();
            tips_->view()->setParent(nullptr);
        }
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
    if (code != PrivacyTipsViewController::kContinue && code != PrivacyTipsViewController::kCancel) {
        return;
    }
    // The event info is "CloseBrowsers" when the browsers were closed and "Skipped" when the user
    // chose Skip.
    sendEvent("Privacy:BeforeScan", code == PrivacyTipsViewController::kContinue ? "CloseBrowsers" : "Skipped");
    // endSheet is called only when beginSheet gave the mask a parent, which is the windowed case
    // in scanStep.
    if (mask_ && mask_->sheetParent()) {
        mask_->endSheet();
    }
    startScan();
}

// This controller becomes the driver's delegate before start(), so every progress and done
// callback of this run arrives here.
void PrivacyHomeViewController::startScan() {
    const auto status = PermissionService::default_().authorizationStatus();
    LOG_INFO("FDA Permission: {}", PermissionService::description(status));
    sendEvent("Privacy:Start");
    LOG_INFO("scanStart: Privacy");
    auto& driver = QVPrivacyScanService::shared();
    driver.setScanDelegate(this);
    driver.start();
}

void PrivacyHomeViewController::sendEvent(const std::string& event, const std::string& info) {
    app::addUsageEvent(app::SessionEvent(event, info));
}

// Sets the same busy state that scanStep may already have applied, one main-queue turn later, and
// only if this controller still exists.
void PrivacyHomeViewController::beforeScan() {
    QPointer<PrivacyHomeViewController> self(this);
    platform::dispatch::mainQueue()->async([self] {
        if (self) {
            self->applyBeforeScan();
        }
    });
}

// The button gets status false and is disabled, so no further click reaches scanAction while busy.
void PrivacyHomeViewController::applyBeforeScan() {
    isProcessing = true;
    if (scanButton) {
        scanButton->updateTitle(busyTitle());
        scanButton->setAccessibleName(busyTitle());
        scanButton->status = false;
        scanButton->setEnabled(false);
    }
    toggleProcessingView(true);
}

// Each percentage is applied on a later main-queue turn. It is dropped if the controller or the
// bar is gone by then.
void PrivacyHomeViewController::showPercent(double percent) {
    QPointer<PrivacyHomeViewController> self(this);
    platform::dispatch::mainQueue()->async([self, percent] {
        if (self && self->processBar) {
            self->processBar->setPercentage(percent);
        }
    });
}

// isInterrupted is not used: interrupted and completed runs both lead to the same idle state and
// the same slide to the results.
void PrivacyHomeViewController::scanDone(bool /*isInterrupted*/) {
    QPointer<PrivacyHomeViewController> self(this);
    platform::dispatch::mainQueue()->async([self] {
        if (self) {
            self->applyScanDone();
        }
    });
}

// The bar goes back to 0 so the next scan starts from empty. The event info is the driver's total
// as decimal text; for example, a total of 42 is sent as "42". Without a container there is no
// slide; after the 0 → 1 slide, the results page reloads only if it is a
// FeatureDoingViewController.
void PrivacyHomeViewController::applyScanDone() {
    isProcessing = false;
    if (scanButton) {
        const QString title = LocalizationInfo::valueOf(QStringLiteral("Scan"));
        scanButton->updateTitle(title);
        scanButton->setAccessibleName(title);
        scanButton->status = true;
        scanButton->setEnabled(true);
    }
    toggleProcessingView(false);
    if (processBar) {
        processBar->setPercentage(0);
    }
    sendEvent("Privacy:ScanDone", std::to_string(QVPrivacyScanService::shared().scanedTotalAmount));
    if (auto* tab = tabViewController()) {
        QPointer<PrivacyHomeViewController> self(this);
        tab->transitionView(0, 1, [self](int) {
            if (!self) {
                return;
            }
            if (auto* doing = dynamic_cast<FeatureDoingViewController*>(self->doingController())) {
                doing->reviewReload();
            }
        });
    }
}

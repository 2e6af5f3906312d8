/*
 * Builds the similar-image tool's first screen in code, binds its outlets by name, and runs the
 * scan through the shared scan driver. Each time the screen appears, initData reloads the stored
 * folder, or the default one, into scanPaths. startAction checks full disk access and then calls
 * startScan, which hands scanPaths to the driver and makes this controller its delegate. The
 * driver's beforeScan, showPercent and scanDone calls are each re-posted to the main queue and
 * dropped if the controller is gone. scanDone either slides the tab container to the review screen
 * and reloads it, or reports an empty result. loadView must run before setView, since every UI
 * step skips outlets that are still null.
 */
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageHomeViewController.h"

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageScreenParts.h"
#include "Controller/OtherControllers/MaskViewController.h"
#include "Service/PermissionService.h"
#include "Service/ScanService/SimilarImageFinderScanService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/FileChooser.h"
#include "kit/GifView.h"
#include "kit/Spinner.h"
#include "kit/TextField.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

using platform::foundation::URL;

namespace {

// Every outlet rectangle is derived from this fixed canvas; for example, the title is centred at
// 780 / 2 - 150 = 240 with width 300.
constexpr int kWidth = 780;
constexpr int kHeight = 520;

// Registered as the builder for nibIdentifier; each object name here must match the name loadView
// looks up, or that QPointer stays null and every later use of it is skipped.
QWidget* makeHome() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(SimilarImageHomeViewController::nibIdentifier));
    root->resize(kWidth, kHeight);
    kit::makeOutlet<kit::Button>(root, "backButton", QRect(16, 12, 60, 22));
    kit::makeOutlet<kit::TextField>(root, "titleLabel", QRect(kWidth / 2 - 150, 12, 300, 22))
        ->setAlignment(kit::TextAlignment::Center);
    kit::makeOutlet<kit::GifView>(root, "contentImageView", QRect(kWidth / 2 - 80, 56, 160, 160));
    kit::makeOutlet<kit::TextField>(root, "contentTitle", QRect(90, 226, kWidth - 180, 32));
    kit::makeOutlet<kit::TextField>(root, "contentDescription", QRect(60, 264, kWidth - 120, 22));
    // The path label spans x 200 to 450 (390 - 190, width 250), and the change-path button starts
    // at 460 (390 + 70), so the two sit side by side under the description.
    auto* path = kit::makeOutlet<kit::TextField>(root, "pathLabel", QRect(kWidth / 2 - 190, 308, 250, 24));
    path->setUsesSingleLineMode(true);
    path->setLineBreakMode(kit::LineBreakMode::TruncatingMiddle);
    path->setSelectable(false);
    kit::makeOutlet<StartButton>(root, "changePathButton", QRect(kWidth / 2 + 70, 306, 120, 28));
    kit::makeOutlet<StartButton>(root, "scanButton", QRect(kWidth / 2 - 90, 360, 180, 48));
    auto* process = kit::makeOutlet<QWidget>(root, "processView", QRect(kWidth / 2 - 170, 430, 340, 30));
    // The bar and the spinner are children of processView, so toggleProcessingView hides or shows
    // both by toggling that one widget.
    kit::makeOutlet<CustomProcessBar>(process, "processBar", QRect(0, 10, 300, 12));
    kit::makeOutlet<kit::Spinner>(process, "processIndicator", QRect(314, 6, 20, 20));
    return root;
}

// Returns the translated text for an English source string; startAction compares the button title
// against key("Scan"), so that test follows the current language.
QString key(const char* text) {
    return LocalizationInfo::valueOf(QString::fromUtf8(text));
}

// Turns a path into file-system bytes and passes it through largeold::tildePath; the result is
// used only as event info text.
std::string homeRelative(const QString& path) {
    return largeold::tildePath(QFile::encodeName(path).toStdString());
}

}  // namespace

// Registers only when the identifier is not yet known, so later controllers reuse the first
// builder.
void SimilarImageHomeViewController::registerNib() {
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeHome);
    }
}

// Registration comes before setNibName so that the builder already exists when the view is loaded
// by that name.
SimilarImageHomeViewController::SimilarImageHomeViewController(QObject* parent) : SuperViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

FeaturesTabViewController* SimilarImageHomeViewController::tabViewController() {
    return similarparts::tabsOf(this);
}

FeatureDoingViewController* SimilarImageHomeViewController::doingController() {
    return similarparts::reviewOf(this);
}

// The connections use this controller as their context, so they are removed when the controller
// goes away.
void SimilarImageHomeViewController::loadView() {
    SuperViewController::loadView();
    QWidget* root = view();
    backButton = kit::findOutlet<kit::Button>(root, QStringLiteral("backButton"));
    titleLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("titleLabel"));
    contentImageView = kit::findOutlet<kit::GifView>(root, QStringLiteral("contentImageView"));
    contentTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("contentTitle"));
    contentDescription = kit::findOutlet<kit::TextField>(root, QStringLiteral("contentDescription"));
    scanButton = kit::findOutlet<StartButton>(root, QStringLiteral("scanButton"));
    processView = kit::findOutlet<QWidget>(root, QStringLiteral("processView"));
    processBar = kit::findOutlet<CustomProcessBar>(root, QStringLiteral("processBar"));
    processIndicator = kit::findOutlet<kit::Spinner>(root, QStringLiteral("processIndicator"));
    changePathButton = kit::findOutlet<StartButton>(root, QStringLiteral("changePathButton"));
    pathLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("pathLabel"));
    if (backButton) connect(backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    // The button itself is passed as the sender because startAction decides between scan and stop
    // from its title.
    if (scanButton) connect(scanButton, &QAbstractButton::clicked, this, [this] { startAction(scanButton); });
    if (changePathButton) connect(changePathButton, &QAbstractButton::clicked, this, [this] { changePathAction(); });
}

// initData runs on every appearance, so the stored folder is read again and the path label returns
// to plain, unstyled text.
void SimilarImageHomeViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    initData();
    setView();
}

// Falls back to the home folder plus /Documents when Qt reports no documents location; either way
// the result ends in a slash, e.g. "<home>/Documents/".
QString SimilarImageHomeViewController::defaultScanPath() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QFile::decodeName(QByteArray::fromStdString(platform::foundation::KnownLocations::home())) + QStringLiteral("/Documents");
    return documents + QLatin1Char('/');
}

void SimilarImageHomeViewController::initData() {
    similarScanPath = defaultScanPath();
    if (const auto stored = platform::foundation::UserDefaults::standard().string(pathKey)) {
        if (const auto decoded = URL::percentDecode(*stored)) {
            QString path = QFile::decodeName(QByteArray::fromStdString(*decoded));
            path.remove(QStringLiteral("file://"));
            if (!path.isEmpty()) similarScanPath = path;
        }
    }
    const URL folder = URL::fileURL(QFile::encodeName(similarScanPath).toStdString(), true);
    scanPaths = {folder};
    // The label shows only the folder's last component, not the full path.
    showPathName(QFile::decodeName(QByteArray::fromStdString(folder.lastPathComponent())), false);
}

// The styled form (Font#12, MainTextColor) is used after the user picks a folder; the plain form
// is used on load.
void SimilarImageHomeViewController::showPathName(const QString& name, bool styled) {
    if (!pathLabel) return;
    if (styled) {
        UIInfo& styles = UIInfo::defaults();
        pathLabel->setAttributedStringValue(UIUtil::instance().getAttributedString(
            name, styles.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")), kit::TextAlignment::Left));
    } else {
        pathLabel->setStringValue(name);
    }
}

// This also runs on theme and language changes, and the button title is taken from isProcessing,
// so a refresh during a scan keeps showing Cancel.
void SimilarImageHomeViewController::setView() {
    UIUtil& ui = UIUtil::instance();
    UIInfo& styles = UIInfo::defaults();
    const QString scanTitle = isProcessing ? key("Cancel") : key("Scan");
    if (scanButton) scanButton->setTitle(scanTitle);
    if (changePathButton) changePathButton->setTitle(key("Change Path"));
    ui.setBackground(view(), QStringLiteral("ToolKitPanelBackgroundColor"));
    const MyUI titleBar = styles.nsMyUI(QStringLiteral("TitleBarFont"));
    if (backButton) backButton->setAttributedTitle(ui.getAttibuteString(key("Back"), titleBar));
    if (titleLabel) titleLabel->setAttributedStringValue(ui.getAttibuteString(key("Similar Image Finder"), titleBar));
    if (contentTitle) {
        contentTitle->setAttributedStringValue(ui.getAttributedString(key("Similar Image Finder"), QStringLiteral("Font#22"),
                                                                      QStringLiteral("MainTextColor"),
                                                                      kit::TextAlignment::Center));
    }
    if (contentDescription) {
        contentDescription->setAttributedStringValue(
            ui.getAttributedString(key("Easily clean up similar but needless images to optimize your Mac"),
                                   QStringLiteral("Font#14"), QStringLiteral("LightGrayColor"), kit::TextAlignment::Center));
    }
    if (scanButton) {
        scanButton->setTitle(scanTitle);
        scanButton->radius = 24;
        scanButton->awakeFromNib();
    }
    if (changePathButton) {
        changePathButton->radius = 10;
        changePathButton->normalStyle = styles.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextHoverColor"));
        changePathButton->hoverStyle = styles.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("WhiteColor"));
        changePathButton->awakeFromNib();
    }
    if (pathLabel) {
        ui.setTextFieldAttribute(pathLabel, QStringLiteral("Font#12"), QStringLiteral("MainTextColor"),
                                 kit::TextAlignment::Left);
    }
    similarparts::showAnimation(contentImageView);
    // The bar is re-initialized only when no scan is running, so a theme or language refresh
    // mid-scan does not wipe the progress shown.
    if (!isProcessing && processBar) {
        processBar->initial(6, styles.nsColor(QStringLiteral("RamColor")),
                            styles.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    }
    if (processIndicator) processIndicator->setTintColor(styles.nsColor(QStringLiteral("MainTextHoverColor")));
    // This brings the spinner and progress area in line with isProcessing after every refresh.
    toggleProcessingView(isProcessing);
}

void SimilarImageHomeViewController::updateView() {
    setView();
}

void SimilarImageHomeViewController::toggleProcessingView(bool state) {
    if (processIndicator) {
        if (state) {
            processIndicator->startAnimation();
        } else {
            processIndicator->stopAnimation();
        }
    }
    if (processView) processView->setVisible(state);
}

// Walks up three parents (tab container, its parent, then that one's parent) and hides the overlay
// only if the last one is a MaskViewController; otherwise Back does nothing.
void SimilarImageHomeViewController::backAction() {
    kit::ViewController* tabs = parentViewController();
    kit::ViewController* container = tabs ? tabs->parentViewController() : nullptr;
    if (auto* host = container ? qobject_cast<MaskViewController*>(container->parentViewController()) : nullptr) {
        host->hideMask();
    }
}

void SimilarImageHomeViewController::startAction(QObject* sender) {
    auto* button = qobject_cast<StartButton*>(sender);
    if (!button) return;
    // Any title other than the translated "Scan", in practice Cancel, means stop.
    if (button->title() != key("Scan")) {
        startScan(false);
        return;
    }
    if (PermissionService::default_().authorizationStatus() == PermissionService::FDAAuthorizationStatus::authorized) {
        startScan(true);
        return;
    }
    // The tutorial link comes from the translation table and is opened only if it parses strictly
    // and has a scheme.
    const QUrl tutorial(key("fda tutorial"), QUrl::StrictMode);
    if (tutorial.isValid() && !tutorial.scheme().isEmpty()) kit::Workspace::shared().openURL(tutorial);
    QPointer<SimilarImageHomeViewController> self(this);
    auto closed = [self] {
        if (self) self->startScan(true);
    };
    // The scan starts when the guide closes, or at once if no guide handler was set; access is not
    // checked again first.
    if (showAccessGuide) {
        showAccessGuide(std::move(closed));
    } else {
        closed();
    }
}

// A single-folder chooser that opens at the current folder. It has no parent window when the view
// is itself the top-level window.
void SimilarImageHomeViewController::changePathAction() {
    const QString oldPath = similarScanPath;
    kit::FileChooserOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    options.directory = similarScanPath;
    options.window = view()->window() == view() ? nullptr : view()->window();
    QPointer<SimilarImageHomeViewController> self(this);
    kit::FileChooser::shared().choose(options, [self, oldPath](const QStringList& paths) {
        // An empty selection is a cancel and changes nothing; the QPointer check drops the reply
        // if the screen is already gone.
        if (!self || paths.isEmpty()) return;
        // Names need not be UTF-8: the file system's own bytes make the URL.
        const URL folder = URL::fileURL(QFile::encodeName(paths.front()).toStdString(), true);
        const QString newPath = QFile::decodeName(QByteArray::fromStdString(folder.path()));
        self->scanPaths = {folder};
        similarparts::sendEvent("SimilarImageFinder:SetScanPath", homeRelative(oldPath), homeRelative(newPath));
        // Stores the URL's absolute string, the form initData percent-decodes and strips back to a
        // path.
        platform::foundation::UserDefaults::standard().set(pathKey, platform::foundation::PropertyList(folder.absoluteString()));
        self->similarScanPath = newPath;
        self->showPathName(QFile::decodeName(QByteArray::fromStdString(folder.lastPathComponent())), true);
    });
}

// The delegate is set again on every call, for stop as well as start. The button stays disabled
// until beforeScan or scanDone re-enables it, so repeated clicks cannot issue a second start or
// stop meanwhile.
void SimilarImageHomeViewController::startScan(bool flag) {
    SimilarImageFinderScanService& driver = SimilarImageFinderScanService::shared();
    driver.setScanDelegate(this);
    if (scanButton) scanButton->setEnabled(false);
    if (!flag) {
        similarparts::sendEvent("SimilarImageFinder:Stop");
        driver.stopScan();
        return;
    }
    similarparts::sendEvent("SimilarImageFinder:Start", homeRelative(similarScanPath));
    LOG_INFO("scanStart: SimilarImageFinder");
    for (const auto& path : scanPaths) LOG_DEBUG("scan path: {}", path.absoluteString());
    driver.setScanPaths(scanPaths);
    driver.start();
}

// isProcessing and the Cancel title are set here rather than in startScan, so the UI flips only
// once the driver reports that it has begun.
void SimilarImageHomeViewController::beforeScan() {
    QPointer<SimilarImageHomeViewController> self(this);
    platform::dispatch::mainQueue()->async([self] {
        if (!self) return;
        self->isProcessing = true;
        if (self->scanButton) {
            self->scanButton->updateTitle(key("Cancel"));
            self->scanButton->setEnabled(true);
        }
        self->toggleProcessingView(true);
    });
}

void SimilarImageHomeViewController::showPercent(double percent) {
    QPointer<SimilarImageHomeViewController> self(this);
    platform::dispatch::mainQueue()->async([self, percent] {
        if (self && self->processBar) self->processBar->setPercentage(percent);
    });
}

// Every outcome resets the screen: not processing, title Scan, spinner hidden, bar back to 0. An
// interrupted scan only sends Stop. A finished scan counts as having results when the first
// category model is non-null and allImagesData is non-empty. It then moves from tab 0 to tab 1 and
// reloads the review once the transition completes. Otherwise the screen logs and reports "Nil"
// when there is no model, or "Empty" when the model has no images.
void SimilarImageHomeViewController::scanDone(bool isInterrupted) {
    QPointer<SimilarImageHomeViewController> self(this);
    platform::dispatch::mainQueue()->async([self, isInterrupted] {
        if (!self) return;
        self->isProcessing = false;
        if (self->scanButton) {
            self->scanButton->updateTitle(key("Scan"));
            self->scanButton->setEnabled(true);
        }
        self->toggleProcessingView(false);
        if (self->processBar) self->processBar->setPercentage(0);
        if (isInterrupted) {
            similarparts::sendEvent("SimilarImageFinder:Stop");
            return;
        }
        const SimilarImageFinderScanService& driver = SimilarImageFinderScanService::shared();
        const bool hasModel = !driver.categoryInformationModels.empty() && driver.categoryInformationModels.front();
        if (hasModel && !driver.allImagesData().empty()) {
            similarparts::sendEvent("SimilarImageFinder:ScanDone", std::to_string(driver.scanedTotalAmount));
            if (FeaturesTabViewController* tabs = self->tabViewController()) {
                tabs->transitionView(0, 1, [self](int) {
                    if (!self) return;
                    if (FeatureDoingViewController* review = self->doingController()) review->reviewReload();
                });
            }
            return;
        }
        LOG_INFO("{}", hasModel ? "Scan Result was empty" : "Category is Nil");
        UIUtil::instance().normalDialog(key("Empty"), key("No file found"), kit::AlertStyle::Informational);
        similarparts::sendEvent("SimilarImageFinder:ScanDone", hasModel ? "Empty" : "Nil");
    });
}

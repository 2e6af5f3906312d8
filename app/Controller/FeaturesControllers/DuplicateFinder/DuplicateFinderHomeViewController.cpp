/*
 * Drives the duplicate finder's start screen. It builds fixed-position widgets, reads the scan
 * folder from the standard defaults on each appearance, and starts or stops
 * DuplicateFinderScanSerive::shared() from the Scan/Cancel button. The driver reports back through
 * beforeScan(), showPercent() and scanDone(), which keep isProcessing, the button title and the
 * progress view in step. A completed scan slides the container from child 0 to child 1 and asks
 * the Doing controller to reload. Change Path stores the chosen folder as file URL text under
 * pathKey, the form initData() decodes back into a plain path.
 */
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderHomeViewController.h"

#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"
#include "Service/ScanService/DuplicateFinderScanSerive.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/FileChooser.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/Spinner.h"
#include "kit/TextField.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

using platform::foundation::URL;

// Gives the last name of a path for the folder label. Trailing slashes are trimmed first, but a
// lone "/" is kept whole, so the root shows as "/" rather than as an empty string.
QString lastPathComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // Example: "/Users/me/Documents/" trims to "/Users/me/Documents" and gives "Documents"; a path
    // with no slash is returned as it stands.
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

// The path form the analytics events carry: the path's local 8-bit encoding run through
// largeold::tildePath.
std::string tilde(const QString& path) {
    return largeold::tildePath(QFile::encodeName(path).toStdString());
}

}  // namespace

DuplicateFinderHomeViewController::DuplicateFinderHomeViewController(QObject* parent) : SuperViewController(parent) {}

// Example: when the documents location is "/home/me/Documents" and that folder exists, the result
// is "/home/me/Documents/"; with no location, or one that is not a folder, it is the home folder
// plus "/".
QString DuplicateFinderHomeViewController::defaultScanPath() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString folder = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

void DuplicateFinderHomeViewController::loadView() {
    // The whole screen is laid out by hand in a 780 by 600 root; the progress view holds the bar
    // and the spinner side by side.
    auto* root = new QWidget();
    root->resize(780, 600);
    auto* image = new kit::GifView(root);
    image->setGeometry(290, 50, 200, 200);
    image->setAlignment(Qt::AlignCenter);
    auto* title = new kit::TextField(root);
    title->setGeometry(140, 266, 500, 34);
    auto* description = new kit::TextField(root);
    description->setGeometry(60, 306, 660, 24);
    auto* path = new kit::TextField(root);
    path->setGeometry(230, 350, 190, 24);
    auto* reveal = new kit::Button(root);
    reveal->setGeometry(424, 350, 24, 24);
    reveal->setImage(kit::Image::named(QStringLiteral("openInFinder")));
    reveal->setImagePosition(kit::ImagePosition::ImageOnly);
    auto* change = new StartButton(root);
    change->setGeometry(456, 346, 110, 30);
    auto* button = new StartButton(root);
    button->setGeometry(310, 400, 160, 48);
    auto* process = new QWidget(root);
    process->setGeometry(190, 476, 400, 30);
    auto* bar = new CustomProcessBar(process);
    bar->setGeometry(0, 9, 360, 12);
    auto* spinner = new kit::Spinner(process);
    spinner->setGeometry(372, 7, 16, 16);
    // The outlets are QPointers, so code that reaches them after the widgets are gone finds null
    // rather than a freed widget.
    featureImageView = image;
    featureTitle = title;
    featureDescription = description;
    pathLabel = path;
    openDirectoryButton = reveal;
    changePathButton = change;
    scanButton = button;
    processView = process;
    processBar = bar;
    processIndicator = spinner;
    // Each button passes itself as sender; scanAction() relies on that to read the Scan/Cancel
    // title.
    QObject::connect(button, &QAbstractButton::clicked, this, [this, button] { scanAction(button); });
    QObject::connect(change, &QAbstractButton::clicked, this, [this, change] { changePathAction(change); });
    QObject::connect(reveal, &QAbstractButton::clicked, this, [this, reveal] { openDirectoryAction(reveal); });
    setView(root);
    // The Scan button is styled only after the root is installed as the view. The progress view
    // starts hidden and appears only through toggleProcessingView().
    button->awakeFromNib();
    process->hide();
}

// The lookup casts parentViewController() and goes through largeold::resolveOnce with
// tabViewController_ as its store; the cast yields null for a parent of any other type.
FeaturesTabViewController* DuplicateFinderHomeViewController::tabViewController() {
    return largeold::resolveOnce(tabViewController_,
                                 [this] { return qobject_cast<FeaturesTabViewController*>(parentViewController()); });
}

// The review screen is taken as child 1 of the container, the index the storyboard gives it.
DuplicateFinderDoingViewController* DuplicateFinderHomeViewController::doingController() {
    return largeold::resolveOnce(doingController_, [this] {
        return largeold::childAt<DuplicateFinderDoingViewController>(tabViewController(), 1);
    });
}

void DuplicateFinderHomeViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    // initData() runs before the texts and the styling, so the label set by setText() shows the
    // stored folder of this appearance.
    initData();
    setText();
    setView();
}

void DuplicateFinderHomeViewController::initData() {
    duplicateScanPath = defaultScanPath();
    const auto stored = platform::foundation::UserDefaults::standard().string(pathKey);
    if (!stored) return;
    const auto decoded = URL::percentDecode(*stored);
    if (!decoded) return;
    QString path = QFile::decodeName(QByteArray::fromStdString(*decoded));
    path.replace(QStringLiteral("file://"), QString());
    duplicateScanPath = path;
}

// Does nothing before the view is loaded, because the outlets are still null then; the label keeps
// its text when duplicateScanPath is empty.
void DuplicateFinderHomeViewController::setText() {
    if (!isViewLoaded()) return;
    scanButton->setTitle(LocalizationInfo::valueOf(isProcessing ? QStringLiteral("Cancel") : QStringLiteral("Scan")));
    changePathButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("Change Path")));
    if (!duplicateScanPath.isEmpty()) pathLabel->setStringValue(lastPathComponent(duplicateScanPath));
}

// Restyles every outlet from UIUtil and UIInfo, and returns early until the view is loaded.
void DuplicateFinderHomeViewController::setView() {
    if (!isViewLoaded()) return;
    UIUtil& util = UIUtil::instance();
    UIInfo& ui = UIInfo::defaults();
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    featureTitle->setAttributedStringValue(util.getAttributedString(
        LocalizationInfo::valueOf(QStringLiteral("Duplicate Finder")), QStringLiteral("Font#22"),
        QStringLiteral("SecondaryTextColor"), kit::TextAlignment::Center));
    featureDescription->setAttributedStringValue(util.getAttributedString(
        LocalizationInfo::valueOf(
            QStringLiteral("Search the Mac for duplicate videos, music, images, documents and other files.")),
        QStringLiteral("Font#14"), QStringLiteral("MainTextColor"), kit::TextAlignment::Center));
    scanButton->setTitle(LocalizationInfo::valueOf(isProcessing ? QStringLiteral("Cancel") : QStringLiteral("Scan")));
    scanButton->awakeFromNib();
    changePathButton->radius = 10;
    changePathButton->normalStyle = ui.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextHoverColor"));
    changePathButton->hoverStyle = ui.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("WhiteColor"));
    changePathButton->awakeFromNib();
    util.setTextFieldAttribute(pathLabel, QStringLiteral("Font#12"), QStringLiteral("MainTextColor"),
                               kit::TextAlignment::Left);
    largeold::showAnimation(featureImageView, QStringLiteral("Duplicate"));
    // The bar is initialised only while no scan runs; during a scan, showPercent() keeps setting
    // it.
    if (!isProcessing) {
        processBar->initial(6, ui.nsColor(QStringLiteral("RamColor")),
                            ui.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    }
    processIndicator->setTintColor(ui.nsColor(QStringLiteral("MainTextHoverColor")));
    // Leaves the spinner and the progress view matching isProcessing.
    toggleProcessingView(isProcessing);
}

void DuplicateFinderHomeViewController::updateView() {
    setView();
}

void DuplicateFinderHomeViewController::toggleProcessingView(bool state) {
    if (state) {
        processIndicator->startAnimation();
    } else {
        processIndicator->stopAnimation();
    }
    processView->setVisible(state);
}

// The choice between start and stop is read from the sender's title. A title equal to the
// localized "Scan" starts a scan and any other title, such as "Cancel", stops one; a sender that
// is not a StartButton is ignored.
void DuplicateFinderHomeViewController::scanAction(QObject* sender) {
    auto* button = qobject_cast<StartButton*>(sender);
    if (!button) return;
    startScan(button->title() == LocalizationInfo::valueOf(QStringLiteral("Scan")));
}

// view() loads the view first so the outlets used below exist. The controller registers itself as
// the driver's delegate on every call. The Scan button stays disabled until the driver answers:
// beforeScan() enables it after a start, scanDone() after a stop.
void DuplicateFinderHomeViewController::startScan(bool flag) {
    view();
    auto& driver = DuplicateFinderScanSerive::shared();
    driver.setScanDelegate(this);
    scanButton->setEnabled(false);
    if (!flag) {
        largeold::sendEvent("DuplicateFinder:Stop");
        LOG_INFO("scanStop: Duplicate Finder");
        driver.stopScan();
        return;
    }
    // An empty folder, as before the first appearance, is filled from the defaults first.
    if (duplicateScanPath.isEmpty()) initData();
    const bool wasRunning = driver.isRunning();
    // The driver searches one folder, given as a file URL of the current path.
    driver.setScanPaths({URL::fileURL(QFile::encodeName(duplicateScanPath).toStdString(), true)});
    largeold::sendEvent("DuplicateFinder:Start", tilde(duplicateScanPath));
    LOG_INFO("scanStart: Duplicate Finder");
    driver.start();
    // A start refused because a run is still ending gets no answer: the button must not stay dead.
    if (wasRunning) scanButton->setEnabled(true);
}

void DuplicateFinderHomeViewController::beforeScan() {
    isProcessing = true;
    scanButton->updateTitle(LocalizationInfo::valueOf(QStringLiteral("Cancel")));
    scanButton->setEnabled(true);
    toggleProcessingView(true);
}

void DuplicateFinderHomeViewController::showPercent(double percent) {
    processBar->setPercentage(percent);
}

// The reset waits scanDoneDelayMs on the main queue and is dropped if the controller is gone by
// then. Once applied, it turns the button back to Scan, hides the progress view and zeroes the
// bar, whether the run was stopped or completed.
void DuplicateFinderHomeViewController::scanDone(bool isInterrupted) {
    QPointer<DuplicateFinderHomeViewController> self(this);
    platform::dispatch::after(std::chrono::milliseconds(scanDoneDelayMs), platform::dispatch::mainQueue(),
                              [self, isInterrupted] {
        if (!self) return;
        self->isProcessing = false;
        self->scanButton->updateTitle(LocalizationInfo::valueOf(QStringLiteral("Scan")));
        self->scanButton->setEnabled(true);
        self->toggleProcessingView(false);
        self->processBar->setPercentage(0);
        // A stopped run ends here: the screen stays on Home and no result event is sent.
        if (isInterrupted) {
            LOG_DEBUG("### SCAN STOPPED");
            return;
        }
        auto* doing = self->doingController();
        // The event reports the review screen's totalSize(), or 0 when that screen cannot be
        // found.
        const std::int64_t total = doing ? doing->totalSize() : 0;
        largeold::sendEvent("DuplicateFinder:ScanDone", std::to_string(total));
        if (auto* container = self->tabViewController()) {
            // The review screen reloads its lists only after the slide from Home completes; if the
            // container refuses the slide, the completion never runs and no reload happens.
            container->transitionView(0, 1, [self](int) {
                if (!self) return;
                if (auto* doing = self->doingController()) doing->reviewReload();
            });
        }
    });
}

// The old path is captured before the dialog opens so the event can report both folders.
void DuplicateFinderHomeViewController::changePathAction(QObject* /*sender*/) {
    const QString oldPath = duplicateScanPath;
    kit::FileChooserOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    if (!duplicateScanPath.isEmpty()) options.directory = duplicateScanPath;
    // The dialog attaches to the screen's window only when the view is loaded.
    options.window = isViewLoaded() ? view()->window() : nullptr;
    QPointer<DuplicateFinderHomeViewController> self(this);
    kit::FileChooser::shared().choose(options, [self, oldPath](const QStringList& paths) {
        // An empty list of paths, or a controller that is gone, leaves the folder, the defaults
        // and the label unchanged.
        if (!self || paths.isEmpty()) return;
        const URL chosen = URL::fileURL(QFile::encodeName(paths.front()).toStdString(), true);
        // The defaults keep the URL's absoluteString, while duplicateScanPath keeps the plain
        // path() of the same URL; initData() turns the stored text back into that plain path.
        platform::foundation::UserDefaults::standard().set(pathKey,
                                                           platform::foundation::PropertyList(chosen.absoluteString()));
        const QString path = QFile::decodeName(QByteArray::fromStdString(chosen.path()));
        largeold::sendEvent("DuplicateFinder:SetScanPath", tilde(oldPath), tilde(path));
        self->duplicateScanPath = path;
        // The label is written only when the view exists; otherwise setText() fills it at the next
        // appearance.
        if (self->isViewLoaded()) {
            self->pathLabel->setAttributedStringValue(UIUtil::instance().getAttributedString(
                lastPathComponent(path),
                UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")),
                kit::TextAlignment::Left));
        }
    });
}

// Reveals the folder in the file viewer only when the path is non-empty and exists as a folder;
// otherwise it only logs.
void DuplicateFinderHomeViewController::openDirectoryAction(QObject* /*sender*/) {
    if (duplicateScanPath.isEmpty() || !QFileInfo(duplicateScanPath).isDir()) {
        LOG_INFO("Open Directory Error");
        return;
    }
    kit::Workspace::shared().activateFileViewerSelecting({duplicateScanPath});
}

/*
 * Builds the Done screen's widgets in code, registers them as a named view, and runs the clean
 * from the user's side. startClean makes this object the clean driver's delegate, shows the
 * progress bar and the animation, and starts the driver after cleanStartDelay. The driver's
 * cleanPercent and cleanDone calls are each moved onto the main queue behind a QPointer, so a
 * screen destroyed in the meantime is skipped. cleanDone swaps the progress for the result text
 * and records a usage event whose failed paths pass through failedPathsText. Back returns the tab
 * container to Home, and Review returns it to the results screen and reloads that screen.
 */
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoneViewController.h"

#include "Controller/FeaturesControllers/FeatureLayoutParts.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoingViewController.h"
#include "Service/CleanService/SystemJunkCleanService.h"
#include "Service/SystemStatus/StorageInfoService.h"
#include "Service/UsageEvent.h"
#include "Util/GifOC/GifOC.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/TextField.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KnownLocations.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Each object name set here is the key loadView passes to findOutlet, so renaming a widget on only
// one side leaves that outlet null. A stretch of 1 above the picture and 2 below the text places
// the content a little above the middle.
QWidget* makeDoneView() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(SystemScanDoneViewController::nibIdentifier));
    root->resize(780, 600);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(20, 16, 20, 40);
    column->setSpacing(12);

    auto* top = new QHBoxLayout();
    auto* backFrame = new QWidget(root);
    backFrame->setObjectName(QStringLiteral("backButtonView"));
    backFrame->setFixedSize(90, 28);
    auto* backRow = new QHBoxLayout(backFrame);
    backRow->setContentsMargins(8, 2, 8, 2);
    auto* back = new kit::Button(backFrame);
    back->setObjectName(QStringLiteral("backButton"));
    backRow->addWidget(back);
    top->addWidget(backFrame);
    top->addStretch(1);
    column->addLayout(top);
    column->addStretch(1);

    featureparts::addPicture(root, column, "featureImageView", 180);
    featureparts::addProgressBar(root, column, 360);

    auto* detail = new QWidget(root);
    detail->setObjectName(QStringLiteral("detailView"));
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setSpacing(8);
    for (const char* name : {"cleanupLabel", "cleanedLabel", "availableLabel", "reviewLabel"}) {
        auto* field = new kit::TextField(detail);
        field->setObjectName(QString::fromLatin1(name));
        field->setAlignment(kit::TextAlignment::Center);
        field->setMinimumHeight(std::strcmp(name, "cleanupLabel") == 0   ? 44
                                : std::strcmp(name, "cleanedLabel") == 0 ? 34
                                                                         : 20);
        detailColumn->addWidget(field);
    }
    // Review sits inside detailView, so it stays hidden with the result text until cleanDone shows
    // that view.
    auto* review = new StartButton(detail);
    review->setObjectName(QStringLiteral("reviewButton"));
    review->setFixedSize(140, 36);
    detailColumn->addWidget(review, 0, Qt::AlignHCenter);
    column->addWidget(detail);
    column->addStretch(2);
    return root;
}

}  // namespace

// The factory is registered only if the name is still free, so building several controllers
// registers it just once. The constructor calls this, so no separate setup is needed first.
void SystemScanDoneViewController::registerNib() {
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeDoneView);
    }
}

SystemScanDoneViewController::SystemScanDoneViewController(QObject* parent) : SuperViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

void SystemScanDoneViewController::loadView() {
    SuperViewController::loadView();
    QWidget* root = view();
    // Runs after the base has built the view from the registered factory. Every outlet must be
    // found here before viewDidLoad's setView uses it.
    backButtonView = kit::findOutlet<QWidget>(root, QStringLiteral("backButtonView"));
    backButton = kit::findOutlet<kit::Button>(root, QStringLiteral("backButton"));
    featureImageView = kit::findOutlet<kit::GifView>(root, QStringLiteral("featureImageView"));
    detailView = kit::findOutlet<QWidget>(root, QStringLiteral("detailView"));
    cleanupLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("cleanupLabel"));
    cleanedLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("cleanedLabel"));
    availableLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("availableLabel"));
    reviewLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("reviewLabel"));
    reviewButton = kit::findOutlet<StartButton>(root, QStringLiteral("reviewButton"));
    processView = kit::findOutlet<CustomProcessBar>(root, QStringLiteral("processView"));
    connect(backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    connect(reviewButton, &QAbstractButton::clicked, this, [this] { reviewAction(); });
}

FeaturesTabViewController* SystemScanDoneViewController::tabViewController() const {
    return qobject_cast<FeaturesTabViewController*>(parentViewController());
}

// Index 1 is the results screen because the storyboard adds Home, results and Done in that order.
// The result is null without a container, with fewer than two children, or when child 1 is of
// another type.
SystemScanDoingViewController* SystemScanDoneViewController::doingViewController() const {
    auto* tab = tabViewController();
    return tab && tab->childViewControllers().size() > 1
               ? qobject_cast<SystemScanDoingViewController*>(tab->childViewControllers()[1])
               : nullptr;
}

void SystemScanDoneViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    setView();
    // The result text stays hidden until cleanDone reveals it.
    detailView->setVisible(false);
}

void SystemScanDoneViewController::updateView() {
    setView();
}

// Re-applies colours, fonts and localized text, so it runs both on load and from updateView. Each
// run also sets the progress bar back to its starting look and hides it.
void SystemScanDoneViewController::setView() {
    UIUtil& util = UIUtil::instance();
    UIInfo& ui = UIInfo::defaults();
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    backButtonView->setStyleSheet(
        QStringLiteral("#backButtonView { border: 1px solid %1; border-radius: 6px; }")
            .arg(ui.nsColor(QStringLiteral("LineViewColor")).name(QColor::HexArgb)));
    util.setBackButton(backButton);
    cleanupLabel->setAttributedStringValue(
        util.getAttibuteString(LocalizationInfo::valueOf(QStringLiteral("Cleanup Completed")),
                               ui.nsMyUI(QStringLiteral("Font#30"), QStringLiteral("MainTextColor"))));
    reviewLabel->setAttributedStringValue(util.getAttibuteString(
        LocalizationInfo::valueOf(QStringLiteral("Look up remaining items and free up more space.")),
        ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
    reviewButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("Review")));
    reviewButton->radius = 4;
    reviewButton->awakeFromNib();
    processView->initial(6, ui.nsColor(QStringLiteral("RamColor")),
                         ui.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    processView->setVisible(false);
}

void SystemScanDoneViewController::startClean() {
    // The delegate is set before the driver starts, so its percent and done calls reach this
    // screen.
    SystemJunkCleanService& driver = SystemJunkCleanService::shared();
    driver.setCleanDelegate(this);
    processView->setVisible(true);
    detailView->setVisible(false);
    // The animation file is picked by the current theme. If the file cannot be opened, the GIF is
    // built from empty data.
    const bool light = UIInfo::defaults().mode() == QStringLiteral("Light");
    QFile gif(kit::Image::resourcePath(
        light ? QStringLiteral("VantorScanGif") : QStringLiteral("VantorScanGif_Dark2"),
        QStringLiteral("gif")));
    const QByteArray data = gif.open(QIODevice::ReadOnly) ? gif.readAll() : QByteArray();
    GifOC holder(std::make_shared<kit::GifImage>(kit::GifImage{data, std::nullopt}));
    featureImageView->setGifImage(holder.changeLoopCount(1));
    featureImageView->start();
    // The delayed call goes to the shared driver, not to this object, so it runs even if this
    // screen is gone by then. The delay lets the animation show before cleaning begins.
    platform::dispatch::after(cleanStartDelay, platform::dispatch::mainQueue(),
                              [] { SystemJunkCleanService::shared().startClean(); });
}

void SystemScanDoneViewController::cleanPercent(float percent) {
    QPointer<SystemScanDoneViewController> self(this);
    platform::dispatch::mainQueue()->async([self, percent] {
        if (self) {
            // The value is divided by 100 before it reaches the bar: a report of 45 becomes 0.45.
            self->processView->setPercentage(percent / 100.0);
        }
    });
}

// Per-file progress is not shown; only the percentage moves the bar.
void SystemScanDoneViewController::cleanProgress(std::int64_t /*size*/, const std::string& /*path*/) {}

void SystemScanDoneViewController::cleanDone(bool /*isInterrupted*/) {
    QPointer<SystemScanDoneViewController> self(this);
    // Queued on the main queue behind any percent updates sent earlier. An interrupted clean shows
    // the same result view.
    platform::dispatch::mainQueue()->async([self] {
        if (!self) {
            return;
        }
        const SystemJunkCleanService& driver = SystemJunkCleanService::shared();
        UIUtil& util = UIUtil::instance();
        UIInfo& ui = UIInfo::defaults();
        self->featureImageView->stop();
        // Once stopped, the animation is replaced by a still image.
        self->featureImageView->setPixmap(
            kit::Image::named(QStringLiteral("cleanCompleted")).pixmap(QSize(180, 180)));
        // The size text is kept as a separate string so that setDifferentColor can give that
        // substring the larger hover-colour style while the rest keeps the 14 style.
        const QString size = QString::fromStdString(Util::convertToString(driver.cleanedFileSize, 2));
        // One blank between the figure and the word, whether or not a table's text brings its own.
        self->cleanedLabel->setStringValue(size + QLatin1Char(' ') +
                                           LocalizationInfo::valueOf(QStringLiteral("Cleaned.")).trimmed());
        util.setDifferentColor(self->cleanedLabel, size,
                               ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
                               ui.nsMyUI(QStringLiteral("Font#24"), QStringLiteral("MainTextHoverColor")));
        self->cleanedLabel->setSelectable(false);
        self->cleanedLabel->setEditable(false);
        QString available =
            LocalizationInfo::valueOf(QStringLiteral("### available on your disk drive now."));
        // The ### in the localized sentence is replaced by the storage text, so a translation can
        // put the figure anywhere in the sentence.
        available.replace(QStringLiteral("###"),
                          QString::fromStdString(app::StorageInfoService::getStorageInfo()));
        self->availableLabel->setAttributedStringValue(util.getAttibuteString(
            available, ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
        self->detailView->setVisible(true);
        self->processView->setVisible(false);
        // The event carries the failed paths as JSON text and the cleaned size as KB text.
        app::addUsageEvent(app::SessionEvent("VantorScan:CleanSuccess", failedPathsText(driver.errorFiles),
                                             Util::convertToKBString(driver.cleanedFileSize)));
    });
}

std::string SystemScanDoneViewController::failedPathsText(
    const std::vector<kelvra::FileInformationPtr>& errorFiles) {
    // No failures give empty text rather than an empty JSON array.
    if (errorFiles.empty()) {
        return "";
    }
    const std::string home = platform::foundation::KnownLocations::home();
    nlohmann::json paths = nlohmann::json::array();
    for (const auto& file : errorFiles) {
        std::string path = file->url.path();
        // The home prefix is replaced only at a folder boundary. With home /home/u, /home/u/a.log
        // becomes ~/a.log and /home/u becomes ~, while /home/uv/a.log stays as it is. A home of
        // length 0 or 1 is never replaced.
        if (home.size() > 1 && path.compare(0, home.size(), home) == 0 &&
            (path.size() == home.size() || path[home.size()] == '/')) {
            path = "~" + path.substr(home.size());
        }
        paths.push_back(path);
    }
    // dump throws on a string that is not valid UTF-8. That case is logged, and the event then
    // gets empty text, the same as when nothing failed.
    try {
        return nlohmann::json{{"errorFiles", paths}}.dump();
    } catch (const nlohmann::json::exception& error) {
        LOG_ERROR("{}", error.what());
        return "";
    }
}

void SystemScanDoneViewController::backAction() {
    if (auto* tab = tabViewController()) {
        // The arguments 2 and 0 are the Done and Home positions in the storyboard's order. The
        // usage event is added in the transition's completion.
        tab->transitionView(2, 0,
                            [](int) { app::addUsageEvent(app::SessionEvent("VantorScan:GetBackHome")); });
    }
}

void SystemScanDoneViewController::reviewAction() {
    app::addUsageEvent(app::SessionEvent("VantorScan:Review"));
    QPointer<SystemScanDoneViewController> self(this);
    if (auto* tab = tabViewController()) {
        // The results screen is reloaded in the transition's completion, checked through QPointer
        // because this screen may be gone by then.
        tab->transitionView(2, 1, [self](int) {
            if (self) {
                if (auto* doing = self->doingViewController()) {
                    doing->reviewReload();
                }
            }
        });
    }
}

/*
 * Runs the Shredder's done screen, page 2 of its tab container. startClean shows the progress bar
 * and animation and starts the shred service after startDelayMs. finished then fills in the
 * results from the freed size and the paths the service could not remove. Failed paths become the
 * text of a tips popover behind the caution button and, with the home folder shortened to ~, the
 * JSON info of the success event. Back slides to Home; Review slides to the list screen and
 * refills it from the service.
 */
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoneViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeatureLayoutParts.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoingViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderHomeViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderScreenParts.h"
#include "Service/ScanService/ShredScanService.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Service/SystemStatus/StorageInfoService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "kit/Builder.h"
#include "kit/Image.h"
#include "kit/Popover.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KnownLocations.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kNib = QStringLiteral("ShredderDone");

// Every object name set here must match a lookup in loadView, or that outlet stays null and the
// steps that use it are skipped.
QWidget* makeDone() {
    auto* root = new QWidget();
    root->setObjectName(kNib);
    root->resize(785, 535);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(16, 10, 16, 24);
    column->addLayout(shredderparts::titleBar(root, QStringLiteral("backButton")));
    column->addStretch(1);
    auto* body = new QHBoxLayout();
    body->setSpacing(32);
    auto* left = new QWidget(root);
    left->setObjectName(QStringLiteral("leftView"));
    left->setFixedSize(220, 220);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    featureparts::addPicture(left, leftColumn, "featureImageView", 160);
    featureparts::addProgressBar(left, leftColumn, 200);
    body->addStretch(1);
    body->addWidget(left);
    auto* detail = new QWidget(root);
    detail->setObjectName(QStringLiteral("detailView"));
    detail->setFixedWidth(360);
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(10);
    auto* heading = shredderparts::label(detail, QStringLiteral("cleanupLabel"));
    heading->setMinimumHeight(44);
    detailColumn->addWidget(heading);
    auto* cleanedRow = new QHBoxLayout();
    auto* cleaned = shredderparts::label(detail, QStringLiteral("cleanedLabel"));
    cleaned->setMinimumHeight(32);
    cleanedRow->addWidget(cleaned, 1);
    auto* caution = new kit::Button(detail);
    caution->setObjectName(QStringLiteral("cautionButton"));
    caution->setFixedSize(20, 20);
    caution->setImage(kit::Image::named(QStringLiteral("ShredderCaution")));
    caution->setImagePosition(kit::ImagePosition::ImageOnly);
    caution->setCursor(Qt::PointingHandCursor);
    cleanedRow->addWidget(caution);
    detailColumn->addLayout(cleanedRow);
    detailColumn->addWidget(shredderparts::label(detail, QStringLiteral("availableLabel")));
    detailColumn->addSpacing(16);
    auto* reviewLabel = shredderparts::label(detail, QStringLiteral("reviewLabel"));
    reviewLabel->setUsesSingleLineMode(false);
    reviewLabel->setLineBreakMode(kit::LineBreakMode::WordWrapping);
    reviewLabel->setMinimumHeight(40);
    detailColumn->addWidget(reviewLabel);
    auto* review = new StartButton(detail);
    review->setObjectName(QStringLiteral("reviewButton"));
    review->setFixedSize(120, 36);
    detailColumn->addWidget(review);
    body->addWidget(detail);
    body->addStretch(1);
    column->addLayout(body);
    column->addStretch(2);
    return root;
}

// Events are dropped when the app has no session service.
void sendEvent(app::SessionEvent event) {
    if (auto service = AppDelegate::sessionService) service->addEvent(event);
}

}  // namespace

ShredderDoneViewController::ShredderDoneViewController(QObject* parent) : SuperViewController(parent) {
    // Registered once for all instances; setNibName makes the base loadView build the view from
    // this entry.
    if (!kit::Builder::shared().hasView(kNib)) kit::Builder::shared().registerView(kNib, makeDone);
    setNibName(kNib);
}

void ShredderDoneViewController::loadView() {
    SuperViewController::loadView();
    QWidget* root = view();
    titleLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("titleLabel"));
    backButton = kit::findOutlet<kit::Button>(root, QStringLiteral("backButton"));
    leftView = kit::findOutlet<QWidget>(root, QStringLiteral("leftView"));
    featureImageView = kit::findOutlet<kit::GifView>(root, QStringLiteral("featureImageView"));
    detailView = kit::findOutlet<QWidget>(root, QStringLiteral("detailView"));
    cleanupLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("cleanupLabel"));
    cleanedLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("cleanedLabel"));
    availableLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("availableLabel"));
    reviewLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("reviewLabel"));
    reviewButton = kit::findOutlet<StartButton>(root, QStringLiteral("reviewButton"));
    processView = kit::findOutlet<CustomProcessBar>(root, QStringLiteral("processView"));
    cautionButton = kit::findOutlet<kit::Button>(root, QStringLiteral("cautionButton"));
    if (backButton) connect(backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    if (reviewButton) connect(reviewButton, &QAbstractButton::clicked, this, [this] { reviewAction(); });
    // The caution button passes itself as the popover's anchor.
    if (cautionButton) connect(cautionButton, &QAbstractButton::clicked, this, [this] { cautionButtonAction(cautionButton); });
}

FeaturesTabViewController* ShredderDoneViewController::tabViewController() {
    if (!tabViewController_) tabViewController_ = qobject_cast<FeaturesTabViewController*>(parentViewController());
    // Cached on the first call, a null result included; the QPointer turns null if the container
    // is destroyed.
    return *tabViewController_;
}

ShredderDoingViewController* ShredderDoneViewController::doingViewController() {
    if (!doingViewController_) {
        auto* tabs = qobject_cast<FeaturesTabViewController*>(parentViewController());
        const auto& children = tabs ? tabs->childViewControllers() : std::vector<kit::ViewController*>{};
        // The list screen is the tab container's second child; when it is missing or of another
        // type, null is cached.
        doingViewController_ = children.size() > 1 ? qobject_cast<ShredderDoingViewController*>(children[1]) : nullptr;
    }
    return *doingViewController_;
}

TipsViewController* ShredderDoneViewController::tipsViewController() {
    // One tips controller, owned by this screen, is reused by every popover, so the text set by
    // finished stays until a later run has failures.
    if (!tipsViewController_) tipsViewController_ = new TipsViewController(this);
    return tipsViewController_;
}

void ShredderDoneViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    initView();
}

void ShredderDoneViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    // Hidden on leaving, so the caution from an earlier run is not shown on re-entry before
    // finished decides again.
    if (cautionButton) cautionButton->hide();
}

void ShredderDoneViewController::initView() {
    setView();
    // The results, progress bar and caution stay hidden until a clean starts or ends.
    if (detailView) detailView->hide();
    if (processView) processView->hide();
    if (cautionButton) cautionButton->hide();
}

void ShredderDoneViewController::setView() {
    UIInfo& ui = UIInfo::defaults();
    UIUtil& util = UIUtil::instance();
    const auto styled = [&](const QString& key, const QString& font, const QString& color) {
        return util.getAttibuteString(LocalizationInfo::valueOf(key), ui.nsMyUI(font, color));
    };
    if (titleLabel) {
        titleLabel->setAttributedStringValue(
            util.getAttibuteString(LocalizationInfo::valueOf(QStringLiteral("Shredder")), ui.nsMyUI(QStringLiteral("TitleBarFont"))));
        titleLabel->setAlignment(kit::TextAlignment::Center);
    }
    if (reviewLabel) {
        reviewLabel->setAttributedStringValue(styled(QStringLiteral("Look up remaining items and free up more space."),
                                                     QStringLiteral("Font#14"), QStringLiteral("MainTextColor")));
    }
    if (reviewButton) reviewButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("Review")));
    util.setBackground(view(), QStringLiteral("ToolKitPanelBackgroundColor"));
    if (backButton) {
        backButton->setAttributedTitle(util.getAttributedString(LocalizationInfo::valueOf(QStringLiteral("Back")),
                                                                QStringLiteral("Font#12"), QStringLiteral("MainTextColor"),
                                                                kit::TextAlignment::Center));
    }
    if (cleanupLabel) {
        cleanupLabel->setAttributedStringValue(
            styled(QStringLiteral("Cleanup Completed"), QStringLiteral("Font#30"), QStringLiteral("MainTextColor")));
    }
    if (reviewButton) {
        reviewButton->radius = 4;
        reviewButton->awakeFromNib();
    }
    if (processView) {
        processView->initial(6, ui.nsColor(QStringLiteral("RamColor")), ui.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    }
}

void ShredderDoneViewController::updateView() {
    setView();
}

void ShredderDoneViewController::serviceBegin() {
    // Resets the bar to 0 and shows it, hides any earlier results and plays the first animation;
    // the animation starts only when the image loads and the view accepts it.
    if (processView) {
        processView->setPercentage(0);
        processView->show();
    }
    if (detailView) detailView->hide();
    if (featureImageView) {
        if (auto image = ShredderHomeViewController::animation(0); image && featureImageView->setGifImage(image)) {
            featureImageView->start();
        }
    }
}

void ShredderDoneViewController::startClean() {
    serviceBegin();
    QPointer<ShredderDoneViewController> self(this);
    // The shred begins after startDelayMs on the main queue; both closures check the QPointer, so
    // a destroyed screen gets no callback.
    platform::dispatch::after(std::chrono::milliseconds(startDelayMs), platform::dispatch::mainQueue(), [self] {
        if (!self) return;
        ShredScanService::shared().shredStart([self](std::int64_t size, const std::vector<std::string>& errorFiles) {
            if (self) self->finished(size, errorFiles);
        });
    });
}

QString ShredderDoneViewController::failedPathsText(const std::vector<std::string>& errorFiles) {
    QStringList paths;
    // Each path is decoded with the local file-name encoding, and the localized note plus a blank
    // line goes between paths. Example: /a and /b give "/a: delete manually", a blank line, then
    // "/b".
    for (const auto& path : errorFiles) paths << QFile::decodeName(QByteArray::fromStdString(path));
    return paths.join(QStringLiteral(": ") + LocalizationInfo::valueOf(QStringLiteral("delete manually")) +
                      QStringLiteral("\n\n"));
}

std::string ShredderDoneViewController::failedPathsEvent(const std::vector<std::string>& errorFiles) {
    const std::string home = platform::foundation::KnownLocations::home();
    nlohmann::json paths = nlohmann::json::array();
    for (const auto& path : errorFiles) {
        // The home folder names the user; the row keeps only what lies below it.
        const bool inHome = !home.empty() && home != "/" && path.size() > home.size() &&
                            path.compare(0, home.size(), home) == 0 && path[home.size()] == '/';
        paths.push_back(inHome ? "~" + path.substr(home.size()) : path);
    }
    // dump throws on strings that are not valid UTF-8; the error is logged and the event goes out
    // with empty info.
    try {
        return nlohmann::json{{"errorFiles", paths}}.dump();
    } catch (const nlohmann::json::exception& error) {
        LOG_ERROR("{}", error.what());
        return {};
    }
}

void ShredderDoneViewController::finished(std::int64_t size, const std::vector<std::string>& errorFiles) {
    std::string eventInfo;
    // The tips text and the event info are filled only when some paths failed; otherwise the info
    // stays empty.
    if (!errorFiles.empty()) {
        tipsViewController()->info = failedPathsText(errorFiles);
        eventInfo = failedPathsEvent(errorFiles);
    }
    // The event is sent at once, with the size as KB text; the screen changes are posted to the
    // main queue and guarded by the QPointer.
    sendEvent(app::SessionEvent("Shredder:CleanSuccess", eventInfo, Util::convertToKBString(size)));
    QPointer<ShredderDoneViewController> self(this);
    const bool failures = !errorFiles.empty();
    platform::dispatch::mainQueue()->async([self, size, failures] {
        if (!self) return;
        UIInfo& ui = UIInfo::defaults();
        if (self->processView) self->processView->setPercentage(1);
        if (self->featureImageView) {
            self->featureImageView->stop();
            // The animation is replaced by the completed picture, scaled to the view's current
            // size.
            self->featureImageView->setPixmap(
                kit::Image::named(QStringLiteral("cleanCompleted")).pixmap(self->featureImageView->size()));
        }
        if (self->cleanedLabel) {
            const QString sizeText = QString::fromStdString(Util::convertToString(size));
            self->cleanedLabel->setStringValue(sizeText + LocalizationInfo::valueOf(QStringLiteral(" Cleaned.")));
            // Only the size part of the label gets the Font#24 MainTextHoverColor style; the rest
            // keeps Font#14 MainTextColor.
            UIUtil::instance().setDifferentColor(self->cleanedLabel, sizeText,
                                                 ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
                                                 ui.nsMyUI(QStringLiteral("Font#24"), QStringLiteral("MainTextHoverColor")));
        }
        if (self->availableLabel) {
            QString available = LocalizationInfo::valueOf(QStringLiteral("### available on your disk drive now."));
            // The ### in the localized text is replaced by the string from
            // StorageInfoService::getStorageInfo.
            available.replace(QStringLiteral("###"), QString::fromStdString(app::StorageInfoService::getStorageInfo()));
            self->availableLabel->setAttributedStringValue(UIUtil::instance().getAttibuteString(
                available, ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
        }
        if (self->detailView) self->detailView->show();
        if (self->processView) self->processView->hide();
        // The caution button shows only when some paths failed.
        if (self->cautionButton) self->cautionButton->setVisible(failures);
    });
}

void ShredderDoneViewController::cautionButtonAction(QWidget* sender) {
    if (!sender) return;
    // Each click makes a new popover, parented to this screen and deleted after it closes, so
    // repeated clicks do not pile them up.
    auto* popover = new kit::Popover(this);
    popover->setContentViewController(tipsViewController());
    popover->show(sender->rect(), sender, kit::RectEdge::MaxY);
    popover->setBehavior(kit::PopoverBehavior::Transient);
    connect(popover, &kit::Popover::didClose, popover, &QObject::deleteLater);
}

void ShredderDoneViewController::backAction() {
    sendEvent(app::SessionEvent("Shredder:GetBackHome"));
    // Slides from the done screen (2) straight to Home (0), without the list screen's leave
    // confirmation.
    if (FeaturesTabViewController* tabs = tabViewController()) tabs->transitionView(2, 0, [](int) {});
}

void ShredderDoneViewController::reviewAction() {
    sendEvent(app::SessionEvent("Shredder:Review"));
    FeaturesTabViewController* tabs = tabViewController();
    if (!tabs) return;
    QPointer<ShredderDoneViewController> self(this);
    // After the slide to the list screen, it is refilled from the service, so it shows the
    // service's current list.
    tabs->transitionView(2, 1, [self](int) {
        if (!self) return;
        if (ShredderDoingViewController* doing = self->doingViewController()) doing->reviewReload();
    });
}

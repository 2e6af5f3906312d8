/*
 * The similar-image tool's finished screen: it builds its own widget tree in code, registers it
 * with the shared builder under nibIdentifier, and binds the named outlets when the view loads.
 * startClean shows the progress bar and animation, makes this screen the clean service's delegate
 * and starts the clean after startDelay. The delegate callbacks post to the main queue behind a
 * QPointer guard, so the screen updates there and nothing runs if the screen is gone. finished
 * then fills in the cleaned size, free space and any failed paths, and Review or Back switch the
 * tab away from index 2.
 */
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoneViewController.h"

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/SystemJunk/SystemScanDoneViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoneViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageScreenParts.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Service/CleanService/SimilarImageFinderCleanService.h"
#include "Service/SystemStatus/StorageInfoService.h"
#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/Popover.h"
#include "kit/TextField.h"
#include "platform/dispatch/Dispatch.h"

namespace {

// Fixed size of the root view; the title is centred from it, so 780 / 2 - 150 = 240 puts the
// 300-wide label on 240..540, centred on 390.
constexpr int kWidth = 780;
constexpr int kHeight = 520;

// Each outlet name here must match the string loadView looks up; every later use in this class
// checks the pointer first, so a mismatch leaves that widget unbound rather than crashing.
QWidget* makeDone() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(SimilarImageDoneViewController::nibIdentifier));
    root->resize(kWidth, kHeight);
    kit::makeOutlet<kit::Button>(root, "backButton", QRect(16, 12, 60, 22));
    kit::makeOutlet<kit::TextField>(root, "titleLabel", QRect(kWidth / 2 - 150, 12, 300, 22))
        ->setAlignment(kit::TextAlignment::Center);
    auto* left = kit::makeOutlet<QWidget>(root, "leftView", QRect(90, 140, 220, 220));
    kit::makeOutlet<kit::GifView>(left, "featureImageView", QRect(30, 10, 160, 160))->setAlignment(Qt::AlignCenter);
    kit::makeOutlet<CustomProcessBar>(left, "processView", QRect(10, 190, 200, 12));
    auto* detail = kit::makeOutlet<QWidget>(root, "detailView", QRect(340, 130, 380, 260));
    kit::makeOutlet<kit::TextField>(detail, "cleanupLabel", QRect(0, 0, 380, 48))->setSelectable(false);
    kit::makeOutlet<kit::TextField>(detail, "cleanedLabel", QRect(0, 58, 340, 36))->setSelectable(false);
    auto* caution = kit::makeOutlet<kit::Button>(detail, "cautionButton", QRect(350, 66, 20, 20));
    caution->setImage(kit::Image::named(QStringLiteral("ShredderCaution")));
    caution->setImagePosition(kit::ImagePosition::ImageOnly);
    caution->setCursor(Qt::PointingHandCursor);
    kit::makeOutlet<kit::TextField>(detail, "availableLabel", QRect(0, 100, 380, 24))->setSelectable(false);
    auto* review = kit::makeOutlet<kit::TextField>(detail, "reviewLabel", QRect(0, 148, 380, 44));
    review->setSelectable(false);
    review->setUsesSingleLineMode(false);
    review->setLineBreakMode(kit::LineBreakMode::WordWrapping);
    kit::makeOutlet<StartButton>(detail, "reviewButton", QRect(0, 204, 120, 36));
    return root;
}

// Turns an English phrase into the text for the current language.
QString key(const char* text) {
    return LocalizationInfo::valueOf(QString::fromUtf8(text));
}

}  // namespace

// The constructor calls this for every instance, and the hasView check means only the first
// registers the builder function.
void SimilarImageDoneViewController::registerNib() {
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeDone);
    }
}

// Registration has to come before setNibName so the name resolves when the view is loaded.
SimilarImageDoneViewController::SimilarImageDoneViewController(QObject* parent) : SuperViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

void SimilarImageDoneViewController::loadView() {
    // The base builds the view first; view() is only filled after this call.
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
    processView = kit::findOutlet<CustomProcessBar>(root, QStringLiteral("processView"));
    reviewLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("reviewLabel"));
    reviewButton = kit::findOutlet<StartButton>(root, QStringLiteral("reviewButton"));
    cautionButton = kit::findOutlet<kit::Button>(root, QStringLiteral("cautionButton"));
    // The caution lambda passes the button itself so the popover can anchor to it.
    if (backButton) connect(backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    if (reviewButton) connect(reviewButton, &QAbstractButton::clicked, this, [this] { reviewAction(); });
    if (cautionButton) connect(cautionButton, &QAbstractButton::clicked, this, [this] { cautionAction(cautionButton); });
}

FeaturesTabViewController* SimilarImageDoneViewController::tabViewController() {
    return similarparts::tabsOf(this);
}

FeatureDoingViewController* SimilarImageDoneViewController::doingViewController() {
    return similarparts::reviewOf(this);
}

TipsViewController* SimilarImageDoneViewController::tipsViewController() {
    // Made on first use with this screen as parent, then reused by every popover and by finished.
    if (!tipsViewController_) tipsViewController_ = new TipsViewController(this);
    return tipsViewController_;
}

void SimilarImageDoneViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    initView();
}

void SimilarImageDoneViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    // Hidden on leaving; finished shows it again only when the last clean left failed files.
    if (cautionButton) cautionButton->hide();
}

// Details, progress bar and caution stay hidden until a clean runs and finishes.
void SimilarImageDoneViewController::initView() {
    setView();
    if (detailView) detailView->hide();
    if (processView) processView->hide();
    if (cautionButton) cautionButton->hide();
}

// Rebuilds every styled string and colour from scratch, which lets updateView reuse it unchanged;
// the button's awakeFromNib is called again after radius changes so the new style is applied.
void SimilarImageDoneViewController::setView() {
    UIInfo& styles = UIInfo::defaults();
    UIUtil& ui = UIUtil::instance();
    if (titleLabel) {
        titleLabel->setAttributedStringValue(
            ui.getAttibuteString(key("Similar Image Finder"), styles.nsMyUI(QStringLiteral("TitleBarFont"))));
    }
    ui.setBackground(view(), QStringLiteral("ToolKitPanelBackgroundColor"));
    if (reviewLabel) {
        reviewLabel->setAttributedStringValue(ui.getAttibuteString(
            key("Look up remaining items and free up more space."),
            styles.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
    }
    if (reviewButton) {
        reviewButton->setTitle(key("Review"));
        reviewButton->radius = 4;
        reviewButton->awakeFromNib();
    }
    if (backButton) {
        backButton->setAttributedTitle(ui.getAttributedString(key("Back"), QStringLiteral("Font#12"),
                                                              QStringLiteral("MainTextColor"), kit::TextAlignment::Center));
    }
    if (cleanupLabel) {
        cleanupLabel->setAttributedStringValue(ui.getAttibuteString(
            key("Cleanup Completed"), styles.nsMyUI(QStringLiteral("Font#30"), QStringLiteral("MainTextColor"))));
    }
    if (processView) {
        processView->initial(6, styles.nsColor(QStringLiteral("RamColor")),
                             styles.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    }
}

// Only restyles; labels written by finished (cleaned size, free space) keep their text.
void SimilarImageDoneViewController::updateView() {
    setView();
}

// Shows the progress state and hides any earlier result before the clean starts.
void SimilarImageDoneViewController::startClean() {
    if (processView) processView->show();
    if (detailView) detailView->hide();
    similarparts::showAnimation(featureImageView);
    // The delegate is set before the delayed start so no callback from this clean is missed.
    SimilarCleanService::shared().setCleanDelegate(this);
    QPointer<SimilarImageDoneViewController> self(this);
    // The delayed block checks the QPointer so a screen destroyed during the delay never starts a
    // clean.
    platform::dispatch::after(startDelay, platform::dispatch::mainQueue(), [self] {
        if (self) SimilarCleanService::shared().startClean();
    });
}

// The service reports 0-100 and the bar takes 0-1, so 45 becomes 0.45; the update is posted to the
// main queue.
void SimilarImageDoneViewController::cleanPercent(float percent) {
    QPointer<SimilarImageDoneViewController> self(this);
    platform::dispatch::mainQueue()->async([self, percent] {
        if (self && self->processView) self->processView->setPercentage(percent / 100.0);
    });
}

// Size and path are ignored; the bar moves only through cleanPercent.
void SimilarImageDoneViewController::cleanProgress(std::int64_t /*size*/, const std::string& /*path*/) {}

// The interrupted flag is ignored, so an interrupted clean shows the same finished screen.
void SimilarImageDoneViewController::cleanDone(bool /*isInterrupted*/) {
    QPointer<SimilarImageDoneViewController> self(this);
    platform::dispatch::mainQueue()->async([self] {
        if (self) self->finished();
    });
}

void SimilarImageDoneViewController::finished() {
    // All figures come from the service's totals for the last clean.
    const SimilarCleanService& driver = SimilarCleanService::shared();
    UIInfo& styles = UIInfo::defaults();
    if (featureImageView) {
        featureImageView->stop();
        featureImageView->setPixmap(kit::Image::named(QStringLiteral("cleanCompleted")).pixmap(featureImageView->size()));
    }
    // The same sizeText is the label's prefix and the part setDifferentColor looks for, so both
    // must stay identical for the size to get the larger highlighted font.
    const QString sizeText = QString::fromStdString(Util::convertToString(driver.cleanedFileSize));
    if (cleanedLabel) {
        cleanedLabel->setStringValue(sizeText + key("Cleaned."));
        UIUtil::instance().setDifferentColor(cleanedLabel, sizeText,
                                             styles.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
                                             styles.nsMyUI(QStringLiteral("Font#24"), QStringLiteral("MainTextHoverColor")));
    }
    if (availableLabel) {
        // The localized sentence holds a "###" placeholder that is replaced with the storage text
        // from the service.
        QString available = key("### available on your disk drive now.");
        available.replace(QStringLiteral("###"), QString::fromStdString(app::StorageInfoService::getStorageInfo()));
        availableLabel->setAttributedStringValue(UIUtil::instance().getAttibuteString(
            available, styles.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
    }
    if (detailView) detailView->show();
    if (processView) processView->hide();
    // The caution button only appears when some files failed; with no failures the tips text is
    // left as it was.
    if (cautionButton) cautionButton->setVisible(!driver.errorFiles.empty());
    if (!driver.errorFiles.empty()) {
        std::vector<std::string> paths;
        // Tips list each failed file's path in the order the service recorded them.
        for (const auto& file : driver.errorFiles) paths.push_back(file->url.path());
        tipsViewController()->info = ShredderDoneViewController::failedPathsText(paths);
    }
    // The event carries the failed paths as text and the cleaned size in KB.
    similarparts::sendEvent("SimilarImageFinder:CleanSuccess", SystemScanDoneViewController::failedPathsText(driver.errorFiles),
                            Util::convertToKBString(driver.cleanedFileSize));
}

// A new popover is made on every click and deleted once it closes, while the tips controller
// inside it is shared.
void SimilarImageDoneViewController::cautionAction(QWidget* sender) {
    if (!sender) return;
    auto* popover = new kit::Popover(this);
    popover->setContentViewController(tipsViewController());
    // Shown below the sender, using the sender's own rect, before the transient behaviour is set.
    popover->show(sender->rect(), sender, kit::RectEdge::MaxY);
    popover->setBehavior(kit::PopoverBehavior::Transient);
    connect(popover, &kit::Popover::didClose, popover, &QObject::deleteLater);
}

// Moves from tab 2 back to tab 1, then asks the review screen to reload once the switch completes.
void SimilarImageDoneViewController::reviewAction() {
    similarparts::sendEvent("SimilarImageFinder:Review");
    FeaturesTabViewController* tabs = tabViewController();
    if (!tabs) return;
    QPointer<SimilarImageDoneViewController> self(this);
    tabs->transitionView(2, 1, [self](int) {
        // The transition finishes later, so the guard skips the reload if this screen was
        // destroyed meanwhile.
        if (!self) return;
        if (FeatureDoingViewController* review = self->doingViewController()) review->reviewReload();
    });
}

// Goes from tab 2 to tab 0 with nothing run afterwards; unlike Review, no screen is reloaded.
void SimilarImageDoneViewController::backAction() {
    similarparts::sendEvent("SimilarImageFinder:GetBackHome");
    if (FeaturesTabViewController* tabs = tabViewController()) tabs->transitionView(2, 0, [](int) {});
}

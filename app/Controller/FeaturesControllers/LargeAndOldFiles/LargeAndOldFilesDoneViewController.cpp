/*
 * The completion screen of the large and old files feature, reached as child 2 of its tab
 * container. loadView builds a fixed layout, and setView styles and titles it while keeping the
 * progress bar and caution button hidden. startClean makes this screen the clean driver's
 * delegate, shows the bar and animation, and starts the clean after startDelayMs. cleanPercent
 * then moves the bar, and cleanDone swaps in the result panel, stores the cleaned category as the
 * scan driver's result and sends an event. While cleaning_ is set, Back and Review do nothing.
 */
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoneViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoingViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Service/CleanService/LargeOldFilesCleanService.h"
#include "Service/ScanService/LargeOldFilesScanService.h"
#include "Service/SystemStatus/StorageInfoService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Backgrounds.h"
#include "kit/Button.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/Popover.h"
#include "kit/TextField.h"
#include "platform/dispatch/Dispatch.h"

#include <nlohmann/json.hpp>

LargeAndOldFilesDoneViewController::LargeAndOldFilesDoneViewController(QObject* parent)
    : SuperViewController(parent) {}

// Every widget is parented to root at absolute positions within 780 by 600; the members are
// assigned only after all widgets exist.
void LargeAndOldFilesDoneViewController::loadView() {
    auto* root = new QWidget();
    root->resize(780, 600);
    auto* back = largeold::makeBackButton(root, backButtonOutView);
    auto* left = new QWidget(root);
    left->setGeometry(60, 150, 280, 280);
    auto* image = new kit::GifView(left);
    image->setGeometry(20, 20, 240, 240);
    image->setAlignment(Qt::AlignCenter);
    auto* bar = new CustomProcessBar(root);
    bar->setGeometry(380, 290, 340, 12);
    auto* detail = new QWidget(root);
    detail->setGeometry(370, 150, 390, 300);
    auto* completion = new kit::TextField(detail);
    completion->setGeometry(10, 10, 370, 40);
    auto* cleaned = new kit::TextField(detail);
    cleaned->setGeometry(10, 60, 330, 34);
    auto* caution = new kit::Button(detail);
    caution->setGeometry(344, 66, 22, 22);
    caution->setTitle(QStringLiteral("!"));
    auto* free = new kit::TextField(detail);
    free->setGeometry(10, 100, 370, 24);
    auto* reviewText = new kit::TextField(detail);
    reviewText->setGeometry(10, 150, 370, 24);
    auto* review = new StartButton(detail);
    review->setGeometry(10, 190, 150, 44);
    backButton = back;
    leftView = left;
    imageView = image;
    detailView = detail;
    completionLabel = completion;
    cleanedLabel = cleaned;
    freeLabel = free;
    reviewLabel = reviewText;
    reviewButton = review;
    processView = bar;
    cautionButton = caution;
    QObject::connect(back, &QAbstractButton::clicked, this, [this] { backAction(); });
    QObject::connect(review, &QAbstractButton::clicked, this, [this] { reviewAction(); });
    QObject::connect(caution, &QAbstractButton::clicked, this, [this, caution] { cautionAction(caution); });
    setView(root);
}

// The result panel stays hidden until cleanDone has something to show in it.
void LargeAndOldFilesDoneViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    setView();
    detailView->hide();
}

// The caution button is hidden on leaving; cleanDone shows it again only when some files failed.
void LargeAndOldFilesDoneViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    if (cautionButton) cautionButton->hide();
}

// The parent view controller, as a features tab container, resolved through largeold::resolveOnce
// into tabViewController_.
FeaturesTabViewController* LargeAndOldFilesDoneViewController::tabViewController() {
    return largeold::resolveOnce(tabViewController_,
                                 [this] { return qobject_cast<FeaturesTabViewController*>(parentViewController()); });
}

// The doing screen is the container's child 1, the one Review moves to.
LargeAndOldFilesDoingViewController* LargeAndOldFilesDoneViewController::doingViewController() {
    return largeold::resolveOnce(doingViewController_, [this] {
        return largeold::childAt<LargeAndOldFilesDoingViewController>(tabViewController(), 1);
    });
}

// Created on first use with this as parent and reused by every caution popover.
TipsViewController* LargeAndOldFilesDoneViewController::tipsViewController() {
    if (!tipsViewController_) tipsViewController_ = new TipsViewController(this);
    return tipsViewController_;
}

// Returns before the view is loaded because the widget members are still null then. updateView
// routes here, so a theme or language switch restyles the whole screen.
void LargeAndOldFilesDoneViewController::setView() {
    if (!isViewLoaded()) return;
    UIUtil& util = UIUtil::instance();
    const auto text = [](const char* key) { return LocalizationInfo::valueOf(QString::fromUtf8(key)); };
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    largeold::styleBackButton(backButtonOutView, backButton);
    completionLabel->setAttributedStringValue(util.getAttributedString(
        text("Cleanup Completed"), QStringLiteral("Font#30"), QStringLiteral("SecondaryTextColor"),
        kit::TextAlignment::Left));
    reviewLabel->setAttributedStringValue(util.getAttributedString(
        text("Look up remaining items and free up more space."), QStringLiteral("Font#14"),
        QStringLiteral("MainTextColor"), kit::TextAlignment::Left));
    reviewButton->setTitle(text("Review"));
    reviewButton->radius = 12;
    reviewButton->awakeFromNib();
    processView->initial(6, UIInfo::defaults().nsColor(QStringLiteral("RamColor")),
                         UIInfo::defaults().nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    processView->hide();
    cautionButton->hide();
}

void LargeAndOldFilesDoneViewController::updateView() {
    setView();
}

// view() is touched before any widget is used, so the clean can start even when this screen has
// not been shown yet.
void LargeAndOldFilesDoneViewController::startClean() {
    view();
    auto& driver = LargeOldFilesCleanService::shared();
    driver.setCleanDelegate(this);
    // Set until cleanDone; meanwhile backAction and reviewAction return at once.
    cleaning_ = true;
    processView->show();
    detailView->hide();
    largeold::showAnimation(imageView);
    // The delayed start calls the shared driver rather than capturing this, so it does not depend
    // on this controller.
    platform::dispatch::after(std::chrono::milliseconds(startDelayMs), platform::dispatch::mainQueue(),
                              [] { LargeOldFilesCleanService::shared().startClean(); });
}

// For example, a reported 40 sets the bar to 0.4.
void LargeAndOldFilesDoneViewController::cleanPercent(float percent) {
    // The clean drivers report 0 to 100; the bar takes a fraction.
    if (processView) processView->setPercentage(percent / 100.0);
}

// Per-file reports are ignored; only cleanPercent moves the bar.
void LargeAndOldFilesDoneViewController::cleanProgress(std::int64_t /*size*/, const std::string& /*path*/) {}

void LargeAndOldFilesDoneViewController::cleanDone(bool isInterrupted) {
    auto& cleaner = LargeOldFilesCleanService::shared();
    // A finished clean replaces the scan driver's result with the first cleaned category, or with
    // null when none was cleaned. An interrupted clean leaves the previous result in place.
    if (!isInterrupted) {
        LargeOldFilesScanService::shared().alllCategoryInformation =
            cleaner.cleanedCategory.empty() ? nullptr : cleaner.cleanedCategory.front();
    }
    // Cleared before the view check, so Back and Review work again even when no view was loaded.
    cleaning_ = false;
    if (!isViewLoaded()) return;
    UIUtil& util = UIUtil::instance();
    imageView->stop();
    imageView->setPixmap(kit::Image::named(QStringLiteral("cleanCompleted")).pixmap(imageView->size()));
    const QString size = QString::fromStdString(Util::convertToString(cleaner.cleanedFileSize));
    cleanedLabel->setStringValue(size + LocalizationInfo::valueOf(QStringLiteral("Cleaned.")));
    // Only the size part of the label is restyled, to Font#24 in the hover colour; the rest stays
    // Font#14.
    util.setDifferentColor(cleanedLabel, size,
                           UIInfo::defaults().nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
                           UIInfo::defaults().nsMyUI(QStringLiteral("Font#24"), QStringLiteral("MainTextHoverColor")));
    QString free = LocalizationInfo::valueOf(QStringLiteral("### available on your disk drive now."));
    // Every "###" in the localized sentence is replaced by the storage service's text.
    free.replace(QStringLiteral("###"), QString::fromStdString(app::StorageInfoService::getStorageInfo()));
    freeLabel->setAttributedStringValue(util.getAttibuteString(
        free, UIInfo::defaults().nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
    detailView->show();
    processView->hide();
    // The caution button appears only when some files could not be cleaned.
    cautionButton->setVisible(!cleaner.errorFiles.empty());
    std::string errorText;
    if (!cleaner.errorFiles.empty()) {
        // Failed paths are shortened with a tilde and dumped as an errorFiles array, then
        // compacted. If the JSON step throws, the error is logged and the event goes out with
        // empty text.
        nlohmann::json paths = nlohmann::json::array();
        for (const auto& file : cleaner.errorFiles) paths.push_back(largeold::tildePath(file->url.path()));
        try {
            errorText = largeold::compactJson(nlohmann::json{{"errorFiles", paths}}.dump());
        } catch (const nlohmann::json::exception& error) {
            LOG_ERROR("{}", error.what());
            errorText.clear();
        }
    }
    // Sent after every completed view update, with the cleaned size in KB and error text that is
    // empty when nothing failed.
    largeold::sendEvent("LargeAndOldFile:CleanSuccess", errorText, Util::convertToKBString(cleaner.cleanedFileSize));
}

void LargeAndOldFilesDoneViewController::backAction() {
    if (cleaning_) return;
    largeold::sendEvent("LargeAndOldFiles:GetBackHome");
    // The transition goes from child 2 to the home screen, child 0.
    if (auto* container = tabViewController()) container->transitionView(2, 0, [](int) {});
}

void LargeAndOldFilesDoneViewController::reviewAction() {
    if (cleaning_) return;
    largeold::sendEvent("LargeAndOldFiles:Review");
    auto* container = tabViewController();
    if (!container) return;
    // The transition callback runs later, so it checks through a QPointer that this controller
    // still exists before reloading the doing screen.
    QPointer<LargeAndOldFilesDoneViewController> self(this);
    container->transitionView(2, 1, [self](int) {
        if (!self) return;
        // The doing screen rebuilds from the scan result that cleanDone has just stored.
        if (auto* doing = self->doingViewController()) doing->reviewReload();
    });
}

// The popover lists the full failed paths one per line, is deleted when closed, and is transient.
// Nothing is shown without a sender.
void LargeAndOldFilesDoneViewController::cautionAction(QWidget* sender) {
    if (!sender) return;
    QStringList lines;
    for (const auto& file : LargeOldFilesCleanService::shared().errorFiles) {
        lines << QString::fromStdString(file->url.path());
    }
    tipsViewController()->info = lines.join(QLatin1Char('\n'));
    auto* popover = new kit::Popover(this);
    popover->setContentViewController(tipsViewController());
    QObject::connect(popover, &kit::Popover::didClose, popover, &QObject::deleteLater);
    cautionPopover_ = popover;
    popover->show(sender->rect(), sender, kit::RectEdge::MaxY);
    popover->setBehavior(kit::PopoverBehavior::Transient);
}

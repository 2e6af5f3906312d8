/*
 * Runs the duplicate finder's done screen: it builds fixed-geometry widgets, starts the clean
 * through the shared clean service and turns the service's callbacks into the progress bar and the
 * result panel. startClean() raises cleaning_, shows the bar and animation and registers this
 * screen as the service's clean delegate before the delayed start. cleanPercent() feeds the bar,
 * and cleanDone() lowers cleaning_, fills the labels from the service's cleaned size and error
 * files, and sends the success event. Back and Review return early while cleaning_ is set;
 * otherwise they move the container from child 2 to child 0 or 1.
 */
#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoneViewController.h"

#include "Controller/FeaturesControllers/DuplicateFinder/DuplicateFinderDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Service/CleanService/DuplicateFinderCleanService.h"
#include "Service/SystemStatus/StorageInfoService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/Popover.h"
#include "kit/TextField.h"
#include "platform/dispatch/Dispatch.h"

#include <nlohmann/json.hpp>

DuplicateFinderDoneViewController::DuplicateFinderDoneViewController(QObject* parent) : SuperViewController(parent) {}

// Builds every widget at fixed coordinates on a 780 by 600 root and stores each in the public
// QPointer fields that setView() and the clean callbacks read; each button's click is routed to
// its action method.
void DuplicateFinderDoneViewController::loadView() {
    auto* root = new QWidget();
    root->resize(780, 600);
    auto* back = largeold::makeBackButton(root, backButtonView);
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
    auto* available = new kit::TextField(detail);
    available->setGeometry(10, 100, 370, 24);
    auto* reviewText = new kit::TextField(detail);
    reviewText->setGeometry(10, 150, 370, 24);
    auto* review = new StartButton(detail);
    review->setGeometry(10, 190, 150, 44);
    backButton = back;
    leftView = left;
    featureImageView = image;
    detailView = detail;
    cleanupLabel = completion;
    cleanedLabel = cleaned;
    availableLabel = available;
    reviewLabel = reviewText;
    reviewButton = review;
    processView = bar;
    cautionButton = caution;
    QObject::connect(back, &QAbstractButton::clicked, this, [this] { backAction(); });
    QObject::connect(review, &QAbstractButton::clicked, this, [this] { reviewAction(); });
    // The caution button itself is captured so the popover opens anchored to it.
    QObject::connect(caution, &QAbstractButton::clicked, this, [this, caution] { cautionAction(caution); });
    setView(root);
}

// setView() needs the fields loadView() filled; the result panel stays hidden until cleanDone()
// shows it.
void DuplicateFinderDoneViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    setView();
    detailView->hide();
}

// Hiding the caution button on leaving means a later visit shows no stale caution before
// cleanDone() sets it again.
void DuplicateFinderDoneViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    if (cautionButton) cautionButton->hide();
}

// The container is this screen's parent view controller; qobject_cast yields null when the parent
// is of another type.
FeaturesTabViewController* DuplicateFinderDoneViewController::tabViewController() {
    return largeold::resolveOnce(tabViewController_,
                                 [this] { return qobject_cast<FeaturesTabViewController*>(parentViewController()); });
}

// The doing screen is the container's child at index 1, the index reviewAction() transitions to.
DuplicateFinderDoingViewController* DuplicateFinderDoneViewController::doingViewController() {
    return largeold::resolveOnce(doingViewController_, [this] {
        return largeold::childAt<DuplicateFinderDoingViewController>(tabViewController(), 1);
    });
}

// Made on first use with this screen as parent; if it is destroyed, the QPointer goes null and the
// next call makes a new one.
TipsViewController* DuplicateFinderDoneViewController::tipsViewController() {
    if (!tipsViewController_) tipsViewController_ = new TipsViewController(this);
    return tipsViewController_;
}

// QStringList::join puts the separator only between paths, so "/a" and "/b" give "/a: " + the
// delete-manually text + two line feeds + "/b", and the last path carries no suffix.
QString DuplicateFinderDoneViewController::cautionText(const QStringList& paths) {
    const QString separator =
        QStringLiteral(": ") + LocalizationInfo::valueOf(QStringLiteral("delete manually")) + QStringLiteral("\n\n");
    return paths.join(separator);
}

// Returns before the view loads because every line below dereferences the widget fields;
// updateView() calls it again so texts and colours are read anew.
void DuplicateFinderDoneViewController::setView() {
    if (!isViewLoaded()) return;
    UIUtil& util = UIUtil::instance();
    const auto text = [](const char* key) { return LocalizationInfo::valueOf(QString::fromUtf8(key)); };
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    reviewLabel->setAttributedStringValue(
        util.getAttibuteString(text("Look up remaining items and free up more space."),
                               UIInfo::defaults().nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
    reviewButton->setTitle(text("Review"));
    largeold::styleBackButton(backButtonView, backButton);
    backButton->setAttributedTitle(util.getAttributedString(text("Back"), QStringLiteral("Font#12"),
                                                            QStringLiteral("MainTextColor"),
                                                            kit::TextAlignment::Center));
    cleanupLabel->setAttributedStringValue(util.getAttributedString(
        text("Cleanup Completed"), QStringLiteral("Font#30"), QStringLiteral("MainTextColor"), kit::TextAlignment::Left));
    reviewButton->radius = 4;
    reviewButton->awakeFromNib();
    // The bar and the caution button start hidden; startClean() and cleanDone() decide when each
    // is shown.
    processView->initial(6, UIInfo::defaults().nsColor(QStringLiteral("RamColor")),
                         UIInfo::defaults().nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    processView->hide();
    cautionButton->hide();
}

void DuplicateFinderDoneViewController::updateView() {
    setView();
}

// The discarded view() call is made for its effect before the widget fields are used.
void DuplicateFinderDoneViewController::startClean() {
    view();
    // While set, backAction() and reviewAction() return at once; only cleanDone() clears it.
    cleaning_ = true;
    processView->show();
    detailView->hide();
    largeold::showAnimation(featureImageView, featureName);
    // The delegate is set before the start is queued, so every callback of this clean reaches this
    // screen; the start runs on the main queue after startDelayMs, 200 by default.
    DuplicateFinderCleanService::shared().setCleanDelegate(this);
    platform::dispatch::after(std::chrono::milliseconds(startDelayMs), platform::dispatch::mainQueue(),
                              [] { DuplicateFinderCleanService::shared().startClean(); });
}

// The null check covers a bar already destroyed; a report of 50 sets 0.5.
void DuplicateFinderDoneViewController::cleanPercent(float percent) {
    // The driver reports 0 to 100; the bar takes a fraction.
    if (processView) processView->setPercentage(percent / 100.0);
}

// Only the percentage moves the bar; per-file progress is dropped.
void DuplicateFinderDoneViewController::cleanProgress(std::int64_t /*size*/, const std::string& /*path*/) {}

// cleaning_ is cleared before the loaded check, so Back and Review work again even when no view
// exists to update.
void DuplicateFinderDoneViewController::cleanDone(bool /*isInterrupted*/) {
    cleaning_ = false;
    if (!isViewLoaded()) return;
    auto& cleaner = DuplicateFinderCleanService::shared();
    UIUtil& util = UIUtil::instance();
    featureImageView->stop();
    featureImageView->setPixmap(kit::Image::named(QStringLiteral("cleanCompleted")).pixmap(featureImageView->size()));
    // The same size string is the label's prefix and the part setDifferentColor draws in the
    // larger hover-coloured font.
    const QString size = QString::fromStdString(Util::convertToString(cleaner.cleanedFileSize));
    cleanedLabel->setStringValue(size + LocalizationInfo::valueOf(QStringLiteral("Cleaned.")));
    util.setDifferentColor(cleanedLabel, size,
                           UIInfo::defaults().nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
                           UIInfo::defaults().nsMyUI(QStringLiteral("Font#24"), QStringLiteral("MainTextHoverColor")));
    // The "###" marker is replaced after translation, so each translation places the storage
    // figure itself.
    QString available = LocalizationInfo::valueOf(QStringLiteral("### available on your disk drive now."));
    available.replace(QStringLiteral("###"), QString::fromStdString(app::StorageInfoService::getStorageInfo()));
    availableLabel->setAttributedStringValue(util.getAttibuteString(
        available, UIInfo::defaults().nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
    detailView->show();
    processView->hide();
    cautionButton->setVisible(!cleaner.errorFiles.empty());
    std::string errorText;
    if (!cleaner.errorFiles.empty()) {
        QStringList paths;
        // Full paths go to the tips popover's text; tilde-shortened paths go into the event's
        // JSON.
        nlohmann::json listed = nlohmann::json::array();
        for (const auto& file : cleaner.errorFiles) {
            paths << QString::fromStdString(file->url.path());
            listed.push_back(largeold::tildePath(file->url.path()));
        }
        tipsViewController()->info = cautionText(paths);
        try {
            // errorText stays empty when no file failed or encoding throws, and the event is then
            // sent without detail.
            errorText = largeold::compactJson(nlohmann::json{{"errorFiles", listed}}.dump());
        } catch (const nlohmann::json::exception& error) {
            // Names that are not UTF-8 cannot be encoded: the event goes without its detail.
            LOG_ERROR("{}", error.what());
            errorText.clear();
        }
    }
    // Sent after every clean, with the cleaned size as a KB string.
    largeold::sendEvent("DuplicateFinder:CleanSuccess", errorText, Util::convertToKBString(cleaner.cleanedFileSize));
}

// The empty completion means nothing runs after the move from child 2 to child 0.
void DuplicateFinderDoneViewController::backAction() {
    if (cleaning_) return;
    largeold::sendEvent("DuplicateFinder:GetBackHome");
    if (auto* container = tabViewController()) container->transitionView(2, 0, [](int) {});
}

// The QPointer lets the completion skip its work if this screen is destroyed before the transition
// ends; reviewReload() then refills the doing screen's lists.
void DuplicateFinderDoneViewController::reviewAction() {
    if (cleaning_) return;
    largeold::sendEvent("DuplicateFinder:Review");
    auto* container = tabViewController();
    if (!container) return;
    QPointer<DuplicateFinderDoneViewController> self(this);
    container->transitionView(2, 1, [self](int) {
        if (!self) return;
        if (auto* doing = self->doingViewController()) doing->reviewReload();
    });
}

// Each click makes a new popover owned by this screen and deleted once it closes; cautionPopover_
// tracks only the latest one.
void DuplicateFinderDoneViewController::cautionAction(QWidget* sender) {
    if (!sender) return;
    auto* popover = new kit::Popover(this);
    popover->setContentViewController(tipsViewController());
    QObject::connect(popover, &kit::Popover::didClose, popover, &QObject::deleteLater);
    cautionPopover_ = popover;
    popover->show(sender->rect(), sender, kit::RectEdge::MaxY);
    popover->setBehavior(kit::PopoverBehavior::Transient);
}

/*
 * Builds the uninstaller's third screen and runs its part of a clean. startClean() shows the
 * progress bar, registers this controller as the shared clean service's delegate and starts the
 * clean after startDelay. The service's callbacks post their widget work to the main queue behind
 * a QPointer guard, so a controller destroyed mid-clean is skipped. cleanDone() fills in the
 * result labels, fills the lazily made tips controller with the paths left behind and sends a
 * usage event. Back and Review switch the tab view from index 2 to index 0 or 1, and Review then
 * reloads the Doing screen.
 */
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoneViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoingViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerSupport.h"
#include "Controller/OtherControllers/TipsViewController.h"
#include "Service/CleanService/UninstallerCleanService.h"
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
#include "kit/Layer.h"
#include "kit/Popover.h"
#include "kit/TextField.h"
#include "kit/View.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KnownLocations.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

// cleaner points at the process-wide shared service, which this controller does not own.
UninstallerDoneViewController::UninstallerDoneViewController(QObject* parent)
    : SuperViewController(parent), cleaner(&UninstallerCleanService::shared()) {}

UninstallerDoneViewController::~UninstallerDoneViewController() = default;

// The back button row sits on top; the body is split into two halves of equal stretch, with the
// animation and progress bar on the left and the result column on the right. Colours and texts are
// applied later by setView().
void UninstallerDoneViewController::loadView() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("UninstallerDone"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(20, 16, 20, 30);

    auto* top = new QHBoxLayout();
    backButtonView = kit::View::make(root);
    backButtonView->setFixedSize(72, 28);
    auto* backLayout = new QHBoxLayout(backButtonView);
    backLayout->setContentsMargins(6, 2, 6, 2);
    backButton = new kit::Button(backButtonView);
    backLayout->addWidget(backButton);
    connect(backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    top->addWidget(backButtonView);
    top->addStretch(1);
    layout->addLayout(top);

    auto* body = new QHBoxLayout();
    leftView = new QWidget(root);
    auto* leftLayout = new QVBoxLayout(leftView);
    featureImageView = new kit::GifView(leftView);
    featureImageView->setFixedSize(220, 220);
    featureImageView->setAlignment(Qt::AlignCenter);
    leftLayout->addStretch(1);
    leftLayout->addWidget(featureImageView, 0, Qt::AlignCenter);
    processView = kit::View::make<CustomProcessBar>(leftView);
    processView->setFixedSize(240, 12);
    leftLayout->addWidget(processView, 0, Qt::AlignCenter);
    leftLayout->addStretch(1);
    body->addWidget(leftView, 1);

    detailView = new QWidget(root);
    auto* detail = new QVBoxLayout(detailView);
    detail->setSpacing(12);
    cleanupLabel = new kit::TextField(detailView);
    cleanedLabel = new kit::TextField(detailView);
    availableLabel = new kit::TextField(detailView);
    reviewLabel = new kit::TextField(detailView);
    detail->addStretch(1);
    // Room for the largest fonts the texts take (30 and 24 points).
    cleanupLabel->setMinimumHeight(44);
    cleanedLabel->setMinimumHeight(36);
    // The labels stack in this order: heading, size cleaned, free space, review hint.
    for (auto* label :
         {cleanupLabel.data(), cleanedLabel.data(), availableLabel.data(), reviewLabel.data()}) {
        detail->addWidget(label);
    }
    auto* actions = new QHBoxLayout();
    reviewButton = new StartButton(detailView);
    reviewButton->setFixedSize(140, 44);
    connect(reviewButton, &QAbstractButton::clicked, this, [this] { reviewAction(); });
    cautionButton = new kit::Button(detailView);
    cautionButton->setFixedSize(28, 28);
    connect(cautionButton, &QAbstractButton::clicked, this, [this] { cautionAction(cautionButton); });
    actions->addWidget(reviewButton);
    actions->addWidget(cautionButton);
    actions->addStretch(1);
    detail->addLayout(actions);
    detail->addStretch(1);
    body->addWidget(detailView, 1);
    layout->addLayout(body, 1);
    setView(root);
}

// The result column starts hidden, so the screen shows only the animation area until cleanDone()
// reveals it.
void UninstallerDoneViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    setView();
    detailView->hide();
}

// Hiding the caution button here keeps a previous clean's error hint from showing on the next
// visit before cleanDone() decides again.
void UninstallerDoneViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    cautionButton->hide();
}

FeaturesTabViewController* UninstallerDoneViewController::tabViewController() {
    return dynamic_cast<FeaturesTabViewController*>(parentViewController());
}

// The Doing screen is expected at child index 1 of the tab controller; this returns nullptr when
// there are fewer than two children or that child has another type.
UninstallerDoingViewController* UninstallerDoneViewController::doingViewController() {
    auto* tab = tabViewController();
    return tab && tab->childViewControllers().size() > 1
               ? dynamic_cast<UninstallerDoingViewController*>(tab->childViewControllers()[1])
               : nullptr;
}

// Made once and parented to this controller, so cleanDone() and every caution popover share the
// same tips controller and its info text.
TipsViewController* UninstallerDoneViewController::tipsViewController() {
    if (!tips_) {
        tips_ = new TipsViewController(this);
    }
    return tips_;
}

void UninstallerDoneViewController::updateView() {
    setView();
}

// Runs at load and again from updateView() on a theme or language switch. It also hides the
// progress bar and caution button, which then stay hidden until startClean() or cleanDone() shows
// them.
void UninstallerDoneViewController::setView() {
    auto& ui = UIUtil::instance();
    auto& info = UIInfo::defaults();
    ui.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    reviewLabel->setAttributedStringValue(ui.getAttibuteString(
        LocalizationInfo::valueOf(QStringLiteral("Look up remaining items and free up more space.")),
        info.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
    reviewButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("Review")));
    auto layer = backButtonView->layer();
    layer->setCornerRadius(6);
    layer->setBorderWidth(1);
    layer->setBorderColor(info.nsColor(QStringLiteral("LineViewColor")));
    backButtonView->update();
    ui.setBackButton(backButton, kit::TextAlignment::Center);
    cleanupLabel->setAttributedStringValue(
        ui.getAttibuteString(LocalizationInfo::valueOf(QStringLiteral("Cleanup Completed")),
                             info.nsMyUI(QStringLiteral("Font#30"), QStringLiteral("MainTextColor"))));
    reviewButton->radius = 4;
    reviewButton->awakeFromNib();
    processView->initial(6, info.nsColor(QStringLiteral("RamColor")),
                         info.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
    processView->hide();
    cautionButton->setImage(kit::Image::named(QStringLiteral("HelperLogo")));
    cautionButton->hide();
}

// The delegate is set before the timer fires, so progress from the clean reaches this controller.
// If featureGif() returns nothing, the image view keeps whatever it showed before.
void UninstallerDoneViewController::startClean() {
    processView->show();
    detailView->hide();
    if (auto gif = uninstaller::featureGif()) {
        featureImageView->setGifImage(gif);
    }
    cleaner->setCleanDelegate(this);
    QPointer<UninstallerDoneViewController> self(this);
    // The guard drops the start if the controller is destroyed during the delay.
    QTimer::singleShot(startDelay, this, [self] {
        if (self) self->cleaner->startClean();
    });
}

// Only the percentage drives the bar; it is widened to double and applied on the main queue.
void UninstallerDoneViewController::cleanPercent(float percent) {
    QPointer<UninstallerDoneViewController> self(this);
    platform::dispatch::mainQueue()->async([self, percent] {
        if (self) self->processView->setPercentage(static_cast<double>(percent));
    });
}

// Per-file progress is ignored; the bar follows cleanPercent() alone.
void UninstallerDoneViewController::cleanProgress(std::int64_t /*size*/, const std::string& /*path*/) {}

// For paths {"/a", "/b"} the result is "/a: delete manually" followed by two line breaks, then
// "/b". The suffix goes only between entries, so the last path has none, and an empty list gives
// an empty string.
QString UninstallerDoneViewController::cautionText(const std::vector<std::string>& paths) {
    QStringList list;
    for (const auto& path : paths) {
        list << QString::fromStdString(path);
    }
    return list.join(QStringLiteral(": ") + LocalizationInfo::valueOf(QStringLiteral("delete manually")) +
                     QStringLiteral("\n\n"));
}

// With home "/home/u", "/home/u/Library/f" becomes "~/Library/f", while "/home/u2/f" is kept whole
// because the character after the prefix is not '/'. A home that is empty or "/" never shortens a
// path. The dumped text {"errorFiles":["~/Library/f"]} then gets a backslash before every slash.
std::string UninstallerDoneViewController::errorFilesEventText(const std::vector<std::string>& paths) {
    const std::string home = platform::foundation::KnownLocations::home();
    nlohmann::json list = nlohmann::json::array();
    for (const auto& path : paths) {
        // The prefix must end exactly at home or at a path separator.
        const bool underHome = !home.empty() && home != "/" && path.rfind(home, 0) == 0 &&
                               (path.size() == home.size() || path[home.size()] == '/');
        list.push_back(underHome ? "~" + path.substr(home.size()) : path);
    }
    std::string text;
    try {
        // dump() throws on strings that are not valid UTF-8; the event text is then empty and a
        // log line records it.
        text = nlohmann::json{{"errorFiles", list}}.dump();
    } catch (const nlohmann::json::exception&) {
        LOG_INFO("Parse Fail");
        return {};
    }
    // The escaped slashes are what the endpoint has always received.
    std::string escaped;
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// isInterrupted is not used, so an interrupted clean shows the same result screen.
void UninstallerDoneViewController::cleanDone(bool /*isInterrupted*/) {
    QPointer<UninstallerDoneViewController> self(this);
    platform::dispatch::mainQueue()->async([self] {
        if (!self) return;
        auto& ui = UIUtil::instance();
        auto& info = UIInfo::defaults();
        self->featureImageView->setPixmap(kit::Image::named(QStringLiteral("cleanCompleted")).pixmap());
        const QString size = QString::fromStdString(Util::convertToString(self->cleaner->cleanedFileSize));
        self->cleanedLabel->setStringValue(size + LocalizationInfo::valueOf(QStringLiteral("Cleaned.")));
        // Only the size part of the label gets the larger 24-point hover-coloured font; the rest
        // stays at 14 points.
        ui.setDifferentColor(self->cleanedLabel, size,
                             info.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
                             info.nsMyUI(QStringLiteral("Font#24"), QStringLiteral("MainTextHoverColor")));
        QString available =
            LocalizationInfo::valueOf(QStringLiteral("### available on your disk drive now."));
        // The translated sentence carries a "###" placeholder that the current storage text
        // replaces.
        available.replace(QStringLiteral("###"),
                          QString::fromStdString(app::StorageInfoService::getStorageInfo()));
        self->availableLabel->setAttributedStringValue(ui.getAttibuteString(
            available, info.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"))));
        self->detailView->show();
        self->processView->hide();
        const auto& errorFiles = self->cleaner->errorFiles;
        // The caution button appears only when some files could not be removed; with none, the
        // event text stays empty and the tips info is left as it was.
        self->cautionButton->setVisible(!errorFiles.empty());
        std::string eventText;
        if (!errorFiles.empty()) {
            std::vector<std::string> paths;
            for (const auto& file : errorFiles) {
                paths.push_back(file->url.path());
            }
            self->tipsViewController()->info = cautionText(paths);
            eventText = errorFilesEventText(paths);
        }
        // The usage event carries the error-files text and the cleaned size in KB.
        uninstaller::sendEvent(app::SessionEvent("Uninstaller:CleanSuccess", eventText,
                                                 Util::convertToKBString(self->cleaner->cleanedFileSize)));
    });
}

void UninstallerDoneViewController::backAction() {
    // Index 2 is this screen; 0 is the home screen.
    uninstaller::sendEvent(app::SessionEvent("Uninstaller:GetBackHome"));
    if (auto* tab = tabViewController()) {
        tab->transitionView(2, 0, [](int) {});
    }
}

void UninstallerDoneViewController::reviewAction() {
    uninstaller::sendEvent(app::SessionEvent("Uninstaller:Review"));
    if (auto* tab = tabViewController()) {
        QPointer<UninstallerDoneViewController> self(this);
        // The Doing screen is reloaded only after the slide to index 1 finishes, and only if this
        // controller still exists.
        tab->transitionView(2, 1, [self](int) {
            if (!self) return;
            if (auto* doing = self->doingViewController()) doing->reviewReload();
        });
    }
}

void UninstallerDoneViewController::cautionAction(kit::Button* sender) {
    if (!sender) {
        return;
    }
    auto* popover = new kit::Popover(this);
    // Each popover deletes itself when closed, while the shared tips controller outlives it.
    connect(popover, &kit::Popover::didClose, popover, &QObject::deleteLater);
    popover->setContentViewController(tipsViewController());
    // Qt's y axis points down: the button's top edge is the maximum-Y edge of the original layout.
    popover->show(sender->rect(), sender, kit::RectEdge::MinY);
    popover->setBehavior(kit::PopoverBehavior::Transient);
}

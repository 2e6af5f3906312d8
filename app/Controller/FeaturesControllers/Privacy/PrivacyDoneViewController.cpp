#include "Controller/FeaturesControllers/Privacy/PrivacyDoneViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyDoingViewController.h"
#include "Service/CleanService/QVPrivacyCleanService.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Service/SystemStatus/StorageInfoService.h"
#include "Util/GifOC/GifOC.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "engine/core/SuperScanService.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"
#include "kit/Image.h"
#include "platform/dispatch/Dispatch.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <map>

namespace {

const QString kNib = QStringLiteral("PrivacyDone");

QWidget* makeDoneView() {
    auto* view = new QWidget();
    view->setObjectName(kNib);
    view->resize(780, 600);
    auto* backFrame = new QWidget(view);
    backFrame->setObjectName(QStringLiteral("backButtonView"));
    backFrame->setGeometry(20, 16, 70, 26);
    auto* back = new kit::Button(backFrame);
    back->setObjectName(QStringLiteral("backButton"));
    back->setGeometry(0, 0, 70, 26);

    auto* row = new QHBoxLayout();
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(40, 60, 40, 40);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    auto* left = new QWidget(view);
    left->setObjectName(QStringLiteral("leftView"));
    left->setFixedSize(280, 240);
    auto* gif = new kit::GifView(left);
    gif->setObjectName(QStringLiteral("featureImageView"));
    gif->setGeometry(10, 20, 260, 200);
    gif->setScaledContents(true);
    row->addWidget(left);

    auto* right = new QWidget(view);
    right->setFixedSize(380, 240);
    auto* detail = new QWidget(right);
    detail->setObjectName(QStringLiteral("detailView"));
    detail->setGeometry(0, 0, 380, 240);
    auto* cleanup = new kit::TextField(detail);
    cleanup->setObjectName(QStringLiteral("cleanupLabel"));
    cleanup->setGeometry(0, 20, 380, 40);
    auto* cleaned = new kit::TextField(detail);
    cleaned->setObjectName(QStringLiteral("cleanedLabel"));
    cleaned->setGeometry(0, 70, 340, 32);
    auto* caution = new kit::Button(detail);
    caution->setObjectName(QStringLiteral("cautionButton"));
    caution->setGeometry(344, 74, 24, 24);
    auto* available = new kit::TextField(detail);
    available->setObjectName(QStringLiteral("availableLabel"));
    available->setGeometry(0, 108, 380, 22);
    auto* review = new kit::TextField(detail);
    review->setObjectName(QStringLiteral("reviewLabel"));
    review->setGeometry(0, 140, 380, 22);
    auto* reviewButton = new StartButton(detail);
    reviewButton->setObjectName(QStringLiteral("reviewButton"));
    reviewButton->setGeometry(0, 176, 120, 36);
    auto* bar = new CustomProcessBar(right);
    bar->setObjectName(QStringLiteral("processView"));
    bar->setGeometry(0, 114, 300, 12);
    row->addWidget(right);
    return view;
}

std::shared_ptr<kit::GifImage> gifNamed(const QString& name) {
    QFile file(kit::Image::resourcePath(name, QStringLiteral("gif")));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    auto image = std::make_shared<kit::GifImage>();
    image->data = file.readAll();
    return image;
}

}  // namespace

void PrivacyDoneViewController::registerNib() {
    if (!kit::Builder::shared().hasView(kNib)) {
        kit::Builder::shared().registerView(kNib, makeDoneView);
    }
}

PrivacyDoneViewController::PrivacyDoneViewController(QObject* parent) : SuperViewController(parent) {
    registerNib();
    setNibName(kNib);
}

void PrivacyDoneViewController::loadView() {
    SuperViewController::loadView();
    QWidget* root = view();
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
    cautionButton = kit::findOutlet<kit::Button>(root, QStringLiteral("cautionButton"));
    if (backButton) connect(backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    if (reviewButton) connect(reviewButton, &QAbstractButton::clicked, this, [this] { reviewAction(); });
    if (cautionButton) connect(cautionButton, &QAbstractButton::clicked, this, [this] { cautionAction(cautionButton); });
}

void PrivacyDoneViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    initView();
}

void PrivacyDoneViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    if (cautionButton) cautionButton->hide();
}

FeaturesTabViewController* PrivacyDoneViewController::tabViewController() {
    if (!looked_) {
        looked_ = true;
        tab_ = qobject_cast<FeaturesTabViewController*>(parentViewController());
        if (tab_ && tab_->childViewControllers().size() > 1) {
            doing_ = qobject_cast<PrivacyDoingViewController*>(tab_->childViewControllers()[1]);
        }
    }
    return tab_;
}

PrivacyDoingViewController* PrivacyDoneViewController::doingViewController() {
    tabViewController();
    return doing_;
}

TipsViewController* PrivacyDoneViewController::tipsViewController() {
    if (!tips_) tips_ = new TipsViewController(this);
    return tips_;
}

void PrivacyDoneViewController::initView() {
    setView();
    if (detailView) detailView->hide();
}

void PrivacyDoneViewController::setView() {
    auto& util = UIUtil::instance();
    auto& ui = UIInfo::defaults();
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    const MyUI text14 = ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor"));
    if (reviewLabel) {
        reviewLabel->setAttributedStringValue(util.getAttributedString(
            LocalizationInfo::valueOf(QStringLiteral("Look up remaining items and free up more space.")), text14,
            kit::TextAlignment::Left));
    }
    if (reviewButton) {
        reviewButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("Review")));
        reviewButton->setAccessibleName(reviewButton->title());
        reviewButton->radius = 4;
        reviewButton->awakeFromNib();
    }
    if (backButtonView) {
        auto layer = kit::ensureLayer(backButtonView);
        layer->setCornerRadius(6);
        layer->setBorderWidth(1);
        layer->setBorderColor(ui.nsColor(QStringLiteral("LineViewColor")));
    }
    if (backButton) {
        backButton->setAttributedTitle(util.getAttributedString(
            LocalizationInfo::valueOf(QStringLiteral("Back")), ui.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor")),
            kit::TextAlignment::Center));
    }
    if (cleanupLabel) {
        cleanupLabel->setAttributedStringValue(util.getAttributedString(
            LocalizationInfo::valueOf(QStringLiteral("Cleanup Completed")),
            ui.nsMyUI(QStringLiteral("Font#30"), QStringLiteral("MainTextColor")), kit::TextAlignment::Left));
    }
    if (processView) {
        processView->initial(6, ui.nsColor(QStringLiteral("RamColor")), ui.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
        processView->hide();
    }
    if (cautionButton) {
        cautionButton->setImage(kit::Image::named(QStringLiteral("caution")));
        cautionButton->setImagePosition(kit::ImagePosition::ImageOnly);
        cautionButton->setAccessibleName(LocalizationInfo::valueOf(QStringLiteral("delete manually")));
        cautionButton->hide();
    }
}

void PrivacyDoneViewController::startClean() {
    if (processView) processView->show();
    if (detailView) detailView->hide();
    const QString name = featureName + (UIInfo::defaults().mode() == QLatin1String("Light") ? QStringLiteral("Gif")
                                                                                              : QStringLiteral("Gif_Dark"));
    if (auto image = gifNamed(name); image && featureImageView) {
        featureImageView->setGifImage(GifOC(image).changeLoopCount(0));
        featureImageView->start();
    }
    QVPrivacyCleanService::shared().setCleanDelegate(this);
    platform::dispatch::after(startDelay, platform::dispatch::mainQueue(),
                              [] { QVPrivacyCleanService::shared().startClean(); });
}

void PrivacyDoneViewController::cleanPercent(float percent) {
    QPointer<PrivacyDoneViewController> self(this);
    platform::dispatch::mainQueue()->async([self, percent] {
        if (self && self->processView) self->processView->setPercentage(percent / 100.0);
    });
}

void PrivacyDoneViewController::cleanProgress(std::int64_t /*size*/, const std::string& /*path*/) {}

void PrivacyDoneViewController::cleanDone(bool /*isInterrupted*/) {
    QPointer<PrivacyDoneViewController> self(this);
    platform::dispatch::mainQueue()->async([self] {
        if (self) self->applyCleanDone();
    });
}

QString PrivacyDoneViewController::failedRecordLine(const kelvra::FileInformationPtr& record) {
    if (record->url.isFileURL() && !(record->url == kelvra::SuperScanService::defaultURL())) {
        return QString::fromStdString(record->url.path());
    }
    const auto kind = record->parentFileInfo.lock();
    const QString kindTitle = kind ? LocalizationInfo::valueOf(QString::fromStdString(kind->title)) : QString();
    return kindTitle + QStringLiteral(": ") + QString::fromStdString(record->title);
}

std::string PrivacyDoneViewController::failureReport(const std::vector<kelvra::FileInformationPtr>& failed) {
    // One entry per failing kind, in the order of its first failure.
    std::vector<std::string> order;
    std::map<std::string, int> counts;
    for (const auto& record : failed) {
        const auto category = record->parentCategoryInfo.lock();
        const auto kind = record->parentFileInfo.lock();
        const std::string key = (category ? category->title : std::string()) + ", " + (kind ? kind->title : std::string());
        if (counts[key]++ == 0) order.push_back(key);
    }
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& key : order) entries.push_back(key + ": " + std::to_string(counts[key]));
    return nlohmann::json{{"errorFiles", entries}}.dump();
}

void PrivacyDoneViewController::applyCleanDone() {
    auto& cleaner = QVPrivacyCleanService::shared();
    auto& util = UIUtil::instance();
    auto& ui = UIInfo::defaults();
    if (featureImageView) {
        featureImageView->stop();
        featureImageView->setPixmap(kit::Image::named(QStringLiteral("cleanCompleted")).pixmap(QSize(200, 200)));
    }
    const QString count = QString::number(cleaner.cleanedFileCount) + QLatin1Char(' ') + LocalizationInfo::valueOf(QStringLiteral("Items"));
    if (cleanedLabel) {
        // The shared "Cleaned." text brings its own leading blank.
        cleanedLabel->setStringValue(count + LocalizationInfo::valueOf(QStringLiteral("Cleaned.")));
        util.setDifferentColor(cleanedLabel, count, ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
                               ui.nsMyUI(QStringLiteral("Font#24"), QStringLiteral("MainTextHoverColor")));
        cleanedLabel->setAccessibleName(cleanedLabel->stringValue());
    }
    if (availableLabel) {
        QString line = LocalizationInfo::valueOf(QStringLiteral("### available on your disk drive now."));
        line.replace(QStringLiteral("###"), QString::fromStdString(app::StorageInfoService::getStorageInfo()));
        availableLabel->setAttributedStringValue(util.getAttributedString(
            line, ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")), kit::TextAlignment::Left));
    }
    if (detailView) detailView->show();
    if (processView) processView->hide();
    const auto& failed = cleaner.errorFiles;
    if (cautionButton) cautionButton->setVisible(!failed.empty());
    std::string report;
    if (!failed.empty()) {
        QStringList lines;
        for (const auto& record : failed) lines << failedRecordLine(record);
        tipsViewController()->info =
            lines.join(QStringLiteral(": ") + LocalizationInfo::valueOf(QStringLiteral("delete manually")) + QStringLiteral("\n\n"));
        report = failureReport(failed);
    }
    sendEvent("Privacy:CleanSuccess", report, std::to_string(cleaner.cleanedFileCount));
}

void PrivacyDoneViewController::sendEvent(const std::string& event, const std::string& info, const std::string& info1) {
    if (AppDelegate::sessionService) {
        AppDelegate::sessionService->addEvent(app::SessionEvent(event, info, info1));
    }
}

void PrivacyDoneViewController::reviewAction() {
    if (QVPrivacyCleanService::shared().isCleaning()) return;
    sendEvent("Privacy:Review");
    if (auto* tab = tabViewController()) {
        QPointer<PrivacyDoneViewController> self(this);
        tab->transitionView(2, 1, [self](int) {
            if (self && self->doingViewController()) self->doingViewController()->reviewReload();
        });
    }
}

void PrivacyDoneViewController::backAction() {
    if (QVPrivacyCleanService::shared().isCleaning()) return;
    sendEvent("Privacy:GetBackHome");
    if (auto* tab = tabViewController()) tab->transitionView(2, 0, [](int) {});
}

void PrivacyDoneViewController::cautionAction(QWidget* sender) {
    if (!sender) return;
    if (!popover_) {
        popover_ = new kit::Popover(this);
        popover_->setContentViewController(tipsViewController());
        popover_->setBehavior(kit::PopoverBehavior::Transient);
    }
    popover_->show(sender->rect(), sender, kit::RectEdge::MaxY);
}

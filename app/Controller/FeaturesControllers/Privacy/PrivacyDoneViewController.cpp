/*
 * Builds the privacy done screen in code, registers it with the shared builder, and shows a
 * clean's progress and then its result. The constructor registers the view factory, loadView picks
 * the widgets out by object name and wires the buttons, and initView styles them and hides the
 * result panel. startClean shows the bar and an animation, makes this controller the clean
 * service's delegate and starts the clean after a delay. The service's percent and done callbacks
 * are posted onto the main queue behind a QPointer, so a destroyed controller is skipped. Review
 * and Back move the tab container to child 1 or 0, but not while a clean is running.
 */
#include "Controller/FeaturesControllers/Privacy/PrivacyDoneViewController.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Privacy/PrivacyDoingViewController.h"
#include "Service/CleanService/QVPrivacyCleanService.h"
#include "Service/UsageEvent.h"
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

// The same name is the builder's registration key, the nib name set in the constructor, and the
// root widget's object name.
const QString kNib = QStringLiteral("PrivacyDone");

// The object names set here are the keys loadView passes to findOutlet. Renaming one on only one
// side leaves that outlet null, and every later use is guarded, so its setup is silently skipped.
QWidget* makeDoneView() {
    // One centred column, as the other features' done screens: picture, bar, then the result panel.
    auto* root = new QWidget();
    root->setObjectName(kNib);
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

    auto* left = new QWidget(root);
    left->setObjectName(QStringLiteral("leftView"));
    left->setFixedSize(180, 180);
    auto* gif = new kit::GifView(left);
    gif->setObjectName(QStringLiteral("featureImageView"));
    gif->setGeometry(0, 0, 180, 180);
    gif->setAlignment(Qt::AlignCenter);
    column->addWidget(left, 0, Qt::AlignHCenter);

    auto* bar = new CustomProcessBar(root);
    bar->setObjectName(QStringLiteral("processView"));
    bar->setFixedSize(360, 12);
    column->addWidget(bar, 0, Qt::AlignHCenter);

    auto* detail = new QWidget(root);
    detail->setObjectName(QStringLiteral("detailView"));
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setSpacing(8);
    // Each call makes a centred text field inside the detail panel with the given minimum height,
    // named so loadView can find it.
    const auto label = [detail](const char* name, int height) {
        auto* field = new kit::TextField(detail);
        field->setObjectName(QString::fromLatin1(name));
        field->setAlignment(kit::TextAlignment::Center);
        field->setMinimumHeight(height);
        return field;
    };
    detailColumn->addWidget(label("cleanupLabel", 44));
    // The caution button sits right after the result line, which stays centred.
    auto* cleanedRow = new QHBoxLayout();
    cleanedRow->setSpacing(6);
    cleanedRow->addStretch(1);
    cleanedRow->addSpacing(30);
    cleanedRow->addWidget(label("cleanedLabel", 34));
    auto* caution = new kit::Button(detail);
    caution->setObjectName(QStringLiteral("cautionButton"));
    caution->setFixedSize(24, 24);
    cleanedRow->addWidget(caution, 0, Qt::AlignVCenter);
    // Keeping the hidden button's size holds that 30-wide balance whether or not any failures are
    // shown, so the line never shifts when the button appears.
    QSizePolicy keep = caution->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    caution->setSizePolicy(keep);
    cleanedRow->addStretch(1);
    detailColumn->addLayout(cleanedRow);
    detailColumn->addWidget(label("availableLabel", 20));
    detailColumn->addWidget(label("reviewLabel", 20));
    auto* review = new StartButton(detail);
    review->setObjectName(QStringLiteral("reviewButton"));
    review->setFixedSize(140, 36);
    detailColumn->addWidget(review, 0, Qt::AlignHCenter);
    column->addWidget(detail);
    column->addStretch(2);
    return root;
}

// Gives null when the resource can't be opened; otherwise only the raw bytes are read into the
// image object.
std::shared_ptr<kit::GifImage> gifNamed(const QString& name) {
    QFile file(kit::Image::resourcePath(name, QStringLiteral("gif")));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    auto image = std::make_shared<kit::GifImage>();
    image->data = file.readAll();
    return image;
}

}  // namespace

// The guard makes repeated registration harmless, since every constructor calls this.
void PrivacyDoneViewController::registerNib() {
    if (!kit::Builder::shared().hasView(kNib)) {
        kit::Builder::shared().registerView(kNib, makeDoneView);
    }
}

PrivacyDoneViewController::PrivacyDoneViewController(QObject* parent) : SuperViewController(parent) {
    registerNib();
    setNibName(kNib);
}

// Outlets can only be found after the base loadView has built the view from the registered
// factory. A button that wasn't found gets no click handler.
void PrivacyDoneViewController::loadView() {
    SuperViewController::loadView();
    QWidget* root = view();
    backButtonView = kit::findOutlet<QWidget>(root, QStringLiteral("backButtonView"));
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
    if (cautionButton) connect(cautionButton, &QAbstractButton::clicked, this, [this] { cautionAction(cautionButton); });
}

void PrivacyDoneViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    initView();
}

// The warning button is shown again only by applyCleanDone, so leaving the screen clears it until
// the next result.
void PrivacyDoneViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    if (cautionButton) cautionButton->hide();
}

// The lookup runs on the first call only, because looked_ is set even when the parent is not a tab
// controller. Later calls return the cached result, null included. The doing controller is taken
// as child 1, and only when the tab has at least two children.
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

// Called for its side effect of filling doing_ on the first lookup.
PrivacyDoingViewController* PrivacyDoneViewController::doingViewController() {
    tabViewController();
    return doing_;
}

// Created on first use, with this controller as its QObject parent. The caution popover and
// applyCleanDone share the same instance.
TipsViewController* PrivacyDoneViewController::tipsViewController() {
    if (!tips_) tips_ = new TipsViewController(this);
    return tips_;
}

// The result panel stays hidden until a clean completes.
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
            kit::TextAlignment::Center));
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
            ui.nsMyUI(QStringLiteral("Font#30"), QStringLiteral("MainTextColor")), kit::TextAlignment::Center));
    }
    if (processView) {
        processView->initial(6, ui.nsColor(QStringLiteral("RamColor")), ui.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
        // The bar is only shown once startClean runs.
        processView->hide();
    }
    if (cautionButton) {
        cautionButton->setImage(kit::Image::named(QStringLiteral("caution")));
        cautionButton->setImagePosition(kit::ImagePosition::ImageOnly);
        cautionButton->setAccessibleName(LocalizationInfo::valueOf(QStringLiteral("delete manually")));
        cautionButton->hide();
    }
}

// The order matters here. The delegate is set before the delayed start, so the service's first
// callbacks reach this screen. The animation resource name is featureName plus "Gif" in Light mode
// and "Gif_Dark" otherwise; if the file is missing, the picture is simply not changed.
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

// The service reports 0 to 100 and the bar takes a fraction: 45 becomes 0.45.
void PrivacyDoneViewController::cleanPercent(float percent) {
    QPointer<PrivacyDoneViewController> self(this);
    platform::dispatch::mainQueue()->async([self, percent] {
        if (self && self->processView) self->processView->setPercentage(percent / 100.0);
    });
}

void PrivacyDoneViewController::cleanProgress(std::int64_t /*size*/, const std::string& /*path*/) {}

// An interrupted clean goes through the same result path as a finished one.
void PrivacyDoneViewController::cleanDone(bool /*isInterrupted*/) {
    QPointer<PrivacyDoneViewController> self(this);
    platform::dispatch::mainQueue()->async([self] {
        if (self) self->applyCleanDone();
    });
}

// A failed record with a file URL other than the scan service's default URL is shown by its path.
// Any other record shows as "localized kind title: record title". If the parent kind is gone, the
// line starts with ": ".
QString PrivacyDoneViewController::failedRecordLine(const kelvra::FileInformationPtr& record) {
    if (record->url.isFileURL() && !(record->url == kelvra::SuperScanService::defaultURL())) {
        return QString::fromStdString(record->url.path());
    }
    const auto kind = record->parentFileInfo.lock();
    const QString kindTitle = kind ? LocalizationInfo::valueOf(QString::fromStdString(kind->title)) : QString();
    return kindTitle + QStringLiteral(": ") + QString::fromStdString(record->title);
}

// Builds a JSON object with one "category, kind: count" entry per failing kind. For example,
// failures A/x, B/y, A/x give {"errorFiles":["A, x: 2","B, y: 1"]}.
std::string PrivacyDoneViewController::failureReport(const std::vector<kelvra::FileInformationPtr>& failed) {
    // One entry per failing kind, in the order of its first failure.
    std::vector<std::string> order;
    std::map<std::string, int> counts;
    for (const auto& record : failed) {
        const auto category = record->parentCategoryInfo.lock();
        const auto kind = record->parentFileInfo.lock();
        const std::string key = (category ? category->title : std::string()) + ", " + (kind ? kind->title : std::string());
        // The post-increment reads zero only the first time a key is seen, so the first sighting
        // fixes each key's place in the order.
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
        featureImageView->setPixmap(kit::Image::named(QStringLiteral("cleanCompleted")).pixmap(QSize(180, 180)));
    }
    // For example, "12 Items". setDifferentColor gives exactly this leading part the larger
    // hover-coloured style within the line.
    const QString count = QString::number(cleaner.cleanedFileCount) + QLatin1Char(' ') + LocalizationInfo::valueOf(QStringLiteral("Items"));
    if (cleanedLabel) {
        // One blank between the parts, whether or not a table's text brings its own.
        cleanedLabel->setStringValue(count + QLatin1Char(' ') +
                                     LocalizationInfo::valueOf(QStringLiteral("Cleaned.")).trimmed());
        util.setDifferentColor(cleanedLabel, count, ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")),
                               ui.nsMyUI(QStringLiteral("Font#24"), QStringLiteral("MainTextHoverColor")));
        cleanedLabel->setAccessibleName(cleanedLabel->stringValue());
    }
    if (availableLabel) {
        // The "###" placeholder in the localized line is replaced by the storage service's text.
        QString line = LocalizationInfo::valueOf(QStringLiteral("### available on your disk drive now."));
        line.replace(QStringLiteral("###"), QString::fromStdString(app::StorageInfoService::getStorageInfo()));
        availableLabel->setAttributedStringValue(util.getAttributedString(
            line, ui.nsMyUI(QStringLiteral("Font#14"), QStringLiteral("MainTextColor")), kit::TextAlignment::Center));
    }
    if (detailView) detailView->show();
    if (processView) processView->hide();
    const auto& failed = cleaner.errorFiles;
    // The caution button appears only when the clean service listed failed records.
    if (cautionButton) cautionButton->setVisible(!failed.empty());
    std::string report;
    if (!failed.empty()) {
        QStringList lines;
        for (const auto& record : failed) lines << failedRecordLine(record);
        // The separator goes only between entries. For lines a and b the tip text is "a: delete
        // manually", a blank line, then "b".
        tipsViewController()->info =
            lines.join(QStringLiteral(": ") + LocalizationInfo::valueOf(QStringLiteral("delete manually")) + QStringLiteral("\n\n"));
        report = failureReport(failed);
    }
    // With no failures the report is an empty string, and the usage event still carries the
    // cleaned count.
    app::addUsageEvent(app::SessionEvent("Privacy:CleanSuccess", report, std::to_string(cleaner.cleanedFileCount)));
}

void PrivacyDoneViewController::reviewAction() {
    // Ignored while the clean service is still cleaning, so the result tree is not reloaded under
    // it.
    if (QVPrivacyCleanService::shared().isCleaning()) return;
    app::addUsageEvent(app::SessionEvent("Privacy:Review"));
    if (auto* tab = tabViewController()) {
        QPointer<PrivacyDoneViewController> self(this);
        // Moves from child 2 to child 1. The doing screen reloads its tree only in the completion,
        // and the QPointer skips that step if this controller was destroyed meanwhile.
        tab->transitionView(2, 1, [self](int) {
            if (self && self->doingViewController()) self->doingViewController()->reviewReload();
        });
    }
}

void PrivacyDoneViewController::backAction() {
    // Like Review, refused while cleaning. It goes straight to the home screen, child 0, with
    // nothing to do on completion.
    if (QVPrivacyCleanService::shared().isCleaning()) return;
    app::addUsageEvent(app::SessionEvent("Privacy:GetBackHome"));
    if (auto* tab = tabViewController()) tab->transitionView(2, 0, [](int) {});
}

void PrivacyDoneViewController::cautionAction(QWidget* sender) {
    if (!sender) return;
    // The popover is created once and reused. It dismisses itself when the user acts elsewhere,
    // and it shows the shared tips controller's failure text.
    if (!popover_) {
        popover_ = new kit::Popover(this);
        popover_->setContentViewController(tipsViewController());
        popover_->setBehavior(kit::PopoverBehavior::Transient);
    }
    popover_->show(sender->rect(), sender, kit::RectEdge::MaxY);
}

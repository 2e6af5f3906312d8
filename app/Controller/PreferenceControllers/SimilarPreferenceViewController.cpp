/*
 * Builds the Similar Images pane, a wrapping label over a horizontal slider, and keeps the stored
 * similarity level, the slider and the label in step. The constructor registers the pane factory
 * under nibIdentifier and takes that name as its nib, so loadView can build the pane and find both
 * outlets by object name. Each appearance reloads the slider from PreferenceService under the
 * settingSlider_ guard and then rewrites the label. Only a user's move reaches slideAction, which
 * stores, redraws and records the level.
 */
#include "Controller/PreferenceControllers/SimilarPreferenceViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/PreferenceControllers/PreferencePaneNib.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/PreferenceService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Builder.h"

#include <QVBoxLayout>

namespace {

QWidget* makeSimilarPane() {
    auto* pane = makePreferencePane(SimilarPreferenceViewController::nibIdentifier, QSize(480, 170));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(40, 32, 40, 24);
    layout->setSpacing(18);
    auto* text = new kit::TextField(pane);
    // The object names "label" and "slider" are what loadView's findOutlet looks up; renaming one
    // here leaves that outlet null.
    text->setObjectName(QStringLiteral("label"));
    text->setUsesSingleLineMode(false);
    text->setLineBreakMode(kit::LineBreakMode::WordWrapping);
    text->setMinimumHeight(36);
    layout->addWidget(text);
    auto* level = new QSlider(Qt::Horizontal, pane);
    level->setObjectName(QStringLiteral("slider"));
    // valueChanged is then emitted when a drag ends instead of at every position it passes, while
    // keyboard steps still emit at once.
    level->setTracking(false);
    layout->addWidget(level);
    layout->addStretch(1);
    return pane;
}

// Converts a level to its percentage text: 3 gives "30%", 9 gives "90%".
QString percent(int level) {
    return QString::number(level * 10) + QStringLiteral("%");
}

}  // namespace

void SimilarPreferenceViewController::registerNib() {
    registerPreferencePaneNib(nibIdentifier, makeSimilarPane);
}

SimilarPreferenceViewController::SimilarPreferenceViewController(QObject* parent)
    : kit::ViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

void SimilarPreferenceViewController::loadView() {
    kit::ViewController::loadView();
    label = kit::findOutlet<kit::TextField>(view(), QStringLiteral("label"));
    slider = kit::findOutlet<QSlider>(view(), QStringLiteral("slider"));
    // The guard drops the signals raised by initData's own setRange and setValue, so only the
    // user's moves reach slideAction.
    connect(slider, &QSlider::valueChanged, this, [this] {
        if (!settingSlider_) {
            slideAction(slider);
        }
    });
}

void SimilarPreferenceViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    initData();
    setText();
    setView();
}

void SimilarPreferenceViewController::initData() {
    // setRange can itself move the value and emit valueChanged, so the guard covers the whole
    // setup, not just setValue.
    settingSlider_ = true;
    slider->setRange(3, 9);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    // A stored level outside 3 to 9 stands at the nearest end and stays stored.
    slider->setValue(static_cast<int>(std::clamp<std::int64_t>(PreferenceService::getSimilarPhoto(), 3, 9)));
    settingSlider_ = false;
}

void SimilarPreferenceViewController::showLevel(int level) {
    // The whole line is first reset to the main text colour with plain text; setView then restyles
    // only the percentage prefix, so it must come after.
    label->setTextColor(UIInfo::defaults().nsColor(QStringLiteral("MainTextColor")));
    label->setStringValue(percent(level) + QStringLiteral(", ") +
                          LocalizationInfo::valueOf(QStringLiteral(
                              "The larger the value, the more similar images will be found.")));
}

void SimilarPreferenceViewController::setText() {
    showLevel(slider->value());
}

void SimilarPreferenceViewController::setView() {
    // The percentage part, e.g. "70%", is given the TextFontHover style within the label's text.
    UIUtil::instance().setDifferentColor(label, percent(slider->value()), std::nullopt,
                                         UIInfo::defaults().nsMyUI(QStringLiteral("TextFontHover")));
}

void SimilarPreferenceViewController::updateView() {
    setText();
}

void SimilarPreferenceViewController::slideAction(QSlider* sender) {
    const int level = sender->value();
    // A level equal to the stored one stores nothing, redraws nothing and records no event.
    if (level == PreferenceService::getSimilarPhoto()) {
        return;
    }
    PreferenceService::setSimilarPhoto(level);
    showLevel(level);
    setView();
    if (AppDelegate::sessionService) {
        // The event carries the percentage text, e.g. level 7 is recorded as "70%".
        AppDelegate::sessionService->addEvent(
            app::SessionEvent("Preferences:SetSimilarityRatio", percent(level).toStdString()));
    }
}

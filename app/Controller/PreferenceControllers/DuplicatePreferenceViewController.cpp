/*
 * Builds and drives the preference pane that holds the size below which files are skipped. The
 * slider holds the value in kilobytes, from 1 to sliderMaximum. The editable field and its unit
 * label show the same value as KB below 1024 and as whole MB from 1024 up, and the sentence label
 * repeats it. Slider moves and typed numbers update each other, while settingSlider_ keeps slider
 * changes made in code from echoing back. Only OK stores the slider's value in the preferences and
 * closes the window.
 */
#include "Controller/PreferenceControllers/DuplicatePreferenceViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/PreferenceControllers/PreferencePaneNib.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/PreferenceService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace {

QWidget* makeDuplicatePane() {
    auto* pane = makePreferencePane(DuplicatePreferenceViewController::nibIdentifier, QSize(520, 230));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(40, 28, 40, 24);
    layout->setSpacing(16);

    auto* sentence = new kit::TextField(pane);
    sentence->setObjectName(QStringLiteral("label"));
    sentence->setUsesSingleLineMode(false);
    sentence->setLineBreakMode(kit::LineBreakMode::WordWrapping);
    sentence->setMinimumHeight(36);
    layout->addWidget(sentence);

    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    auto* slider = new QSlider(Qt::Horizontal, pane);
    slider->setObjectName(QStringLiteral("sliderView"));
    row->addWidget(slider, 1);
    auto* box = new QWidget(pane);
    box->setObjectName(QStringLiteral("textOutView"));
    box->setFixedSize(110, 28);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 2, 8, 2);
    boxLayout->setSpacing(4);
    auto* number = new kit::TextField(box);
    number->setObjectName(QStringLiteral("textfield"));
    // The field is the one editable text on the pane; its Enter action feeds textAction().
    number->setEditable(true);
    // The box behind the field is its background.
    if (auto* editor = number->findChild<QLineEdit*>()) {
        editor->setFrame(false);
        editor->setAttribute(Qt::WA_TranslucentBackground);
        editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    }
    boxLayout->addWidget(number, 1);
    auto* unit = new kit::TextField(box);
    unit->setObjectName(QStringLiteral("formatLabel"));
    unit->setFixedWidth(26);
    boxLayout->addWidget(unit);
    row->addWidget(box);
    layout->addLayout(row);

    layout->addStretch(1);
    auto* ok = new kit::Button(pane);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setFixedSize(96, 30);
    layout->addWidget(ok, 0, Qt::AlignRight);
    return pane;
}

locale_t cLocale() {
    // The C locale is made once and kept for the whole process, so numbers always read with "." as
    // the decimal point whatever the user's locale.
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

void DuplicatePreferenceViewController::registerNib() {
    registerPreferencePaneNib(nibIdentifier, makeDuplicatePane);
}

DuplicatePreferenceViewController::DuplicatePreferenceViewController(QObject* parent)
    : kit::ViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

void DuplicatePreferenceViewController::loadView() {
    kit::ViewController::loadView();
    QWidget* root = view();
    label = kit::findOutlet<kit::TextField>(root, QStringLiteral("label"));
    textOutView = kit::findOutlet<QWidget>(root, QStringLiteral("textOutView"));
    sliderView = kit::findOutlet<QSlider>(root, QStringLiteral("sliderView"));
    textfield = kit::findOutlet<kit::TextField>(root, QStringLiteral("textfield"));
    formatLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("formatLabel"));
    okButton = kit::findOutlet<kit::Button>(root, QStringLiteral("okButton"));

    connect(sliderView, &QSlider::valueChanged, this, [this] {
        if (!settingSlider_) {
            slideAction(sliderView);
        }
    });
    connect(textfield, &kit::TextField::action, this, [this] { textAction(textfield); });
    connect(okButton, &QAbstractButton::clicked, this, [this] { okAction(okButton); });
}

void DuplicatePreferenceViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    setText();
    setView();
}

std::optional<double> DuplicatePreferenceViewController::readNumber(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Leading white space is refused here because strtod would skip it. Together with the end
    // check below, this makes the whole text a single number. Example: "12.5" gives 12.5, while "
    // 12" and "12 MB" give nothing. Forms such as "inf" and "nan" also read, and textAction clamps
    // them.
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front()))) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = ::strtod_l(bytes.constData(), &end, cLocale());
    if (end == bytes.constData() || end != bytes.constData() + bytes.size()) {
        return std::nullopt;
    }
    return value;
}

void DuplicatePreferenceViewController::setSliderValue(int value) {
    // The flag is up during the call, so the valueChanged handler skips slideAction and the field
    // keeps the text just shown.
    settingSlider_ = true;
    sliderView->setValue(value);
    settingSlider_ = false;
}

void DuplicatePreferenceViewController::showSize(std::int64_t kilobytes) {
    // Integer division cuts toward zero: 1536 KB and 2047 KB both show as "1 MB".
    if (kilobytes < 1024) {
        textfield->setStringValue(QString::number(kilobytes));
        formatLabel->setStringValue(QStringLiteral("KB"));
    } else {
        textfield->setStringValue(QString::number(kilobytes / 1024));
        formatLabel->setStringValue(QStringLiteral("MB"));
    }
}

void DuplicatePreferenceViewController::showSentence() {
    const QString inserted = textfield->stringValue() + QStringLiteral(" ") + formatLabel->stringValue();
    QString sentence = LocalizationInfo::valueOf(
        QStringLiteral("Files' size smaller than ### will be automatically skipped."));
    // The marker is checked before replacing, so a translation without ### gets an empty string
    // for the coloured part.
    const bool marked = sentence.contains(QStringLiteral("###"));
    sentence.replace(QStringLiteral("###"), inserted);
    label->setStringValue(sentence);
    UIUtil::instance().setDifferentColor(label, marked ? inserted : QString(), std::nullopt,
                                         UIInfo::defaults().nsMyUI(QStringLiteral("TextFontHover")));
}

void DuplicatePreferenceViewController::setView() {
    kit::setBackground(textOutView, QColor(0, 0, 0, 77), 6);
    // The window's look is drawn here, not the system's: texts follow the style table.
    const QColor text = UIInfo::defaults().nsColor(QStringLiteral("MainTextColor"));
    label->setTextColor(text);
    textfield->setTextColor(text);
    textfield->setEditingColors(text, UIInfo::defaults().nsColor(QStringLiteral("TextFontHover")));
    formatLabel->setTextColor(text);

    // The field shows the stored value as it is, while the slider takes it clamped to
    // 1..sliderMaximum. A stored value outside that range can therefore differ between the two.
    showSize(PreferenceService::getDuplicate());
    showSentence();
    textfield->setFocus();
    // The range is changed with the flag up because narrowing it can move the value and fire
    // valueChanged.
    settingSlider_ = true;
    sliderView->setRange(1, sliderMaximum);
    settingSlider_ = false;
    setSliderValue(
        static_cast<int>(std::clamp<std::int64_t>(PreferenceService::getDuplicate(), 1, sliderMaximum)));

    // The button takes no focus, so the focus given to the field above stays there.
    okButton->setFocusPolicy(Qt::NoFocus);
    UIUtil::instance().setBackground(okButton, QStringLiteral("TextFontHover"), 6);
    okButton->setAttributedTitle(UIUtil::instance().getAttributedString(
        LocalizationInfo::valueOf(QStringLiteral("OK")), QStringLiteral("Font#14"),
        QStringLiteral("WhiteColor"), kit::TextAlignment::Center));
}

void DuplicatePreferenceViewController::updateView() {
    setView();
}

void DuplicatePreferenceViewController::slideAction(QSlider* sender) {
    showSize(sender->value());
    showSentence();
}

void DuplicatePreferenceViewController::textAction(kit::TextField* sender) {
    const auto number = readNumber(sender->stringValue());
    if (!number) {
        return;
    }
    // A number typed while the unit shows MB is read as megabytes. Example: 2.5 with MB becomes
    // 2560 KB. NaN and anything above sliderMaximum, infinity included, become the maximum.
    double value = formatLabel->stringValue() == QStringLiteral("MB") ? *number * 1024 : *number;
    if (std::isnan(value) || value > sliderMaximum) {
        value = sliderMaximum;
    }
    // Below the slider's range the slider takes its minimum, and the field shows what it took.
    if (value < 1) {
        value = 1;
    }
    // The int conversion cuts fractions toward zero: 1.9 KB becomes 1. The slider and the field
    // then get the same value.
    setSliderValue(static_cast<int>(value));
    showSize(static_cast<std::int64_t>(value));
    showSentence();
}

void DuplicatePreferenceViewController::okAction(QObject*) {
    // The slider, not the field, gives the stored value, so typed text that never went through
    // textAction is not saved.
    const int value = sliderView->value();
    PreferenceService::setDuplicate(value);
    if (AppDelegate::sessionService) {
        AppDelegate::sessionService->addEvent(
            app::SessionEvent("Preferences:SetSkippedFileSize", std::to_string(value)));
    }
    // The window is closed only when the pane sits inside another widget.
    if (view()->parentWidget()) {
        view()->window()->close();
    }
}

#pragma once

#include "Util/SwitchLanguageUtil.h"
#include "kit/Button.h"
#include "kit/TextField.h"
#include "kit/ViewController.h"

#include <QPointer>
#include <QSlider>
#include <QString>

#include <cstdint>
#include <optional>

// The Duplicate Files tab: the size below which the duplicate search skips files, shown as a slider in
// KB, a number with its unit ("KB" below 1024 KB, "MB" from there) and a sentence; OK stores it and
// closes the window. Each showing drops what OK did not store. Main thread only.
class DuplicatePreferenceViewController : public kit::ViewController, public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "DuplicatePreference";
    static constexpr int sliderMaximum = 102400;

    explicit DuplicatePreferenceViewController(QObject* parent = nullptr);

    QPointer<kit::TextField> label;
    QPointer<QWidget> textOutView;
    QPointer<QSlider> sliderView;
    QPointer<kit::TextField> textfield;
    QPointer<kit::TextField> formatLabel;
    QPointer<kit::Button> okButton;

    virtual void setText() {}
    using kit::ViewController::setView;
    virtual void setView();
    void updateView() override;
    // The user moved the slider (programmatic moves do not come here).
    virtual void slideAction(QSlider* sender);
    // Return in the text field.
    virtual void textAction(kit::TextField* sender);
    virtual void okAction(QObject* sender);

    void loadView() override;
    void viewWillAppear() override;

    // The whole text as a number read in the C locale (sign, exponent, "inf", "nan"); nothing for
    // blanks around it, a decimal comma or any other text.
    static std::optional<double> readNumber(const QString& text);

    static void registerNib();

private:
    void showSize(std::int64_t kilobytes);
    void showSentence();
    void setSliderValue(int value);

    bool settingSlider_ = false;
};

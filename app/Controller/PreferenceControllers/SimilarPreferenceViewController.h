#pragma once

#include "Util/SwitchLanguageUtil.h"
#include "kit/TextField.h"
#include "kit/ViewController.h"

#include <QPointer>
#include <QSlider>

// The Similar Images tab: the similarity level (3 to 9) on a slider of seven stops and a line that
// shows it as a percentage with a short explanation. A new stop is stored at once. The slider acts on
// release and on keyboard steps, so a drag stores one level. Main thread only.
class SimilarPreferenceViewController : public kit::ViewController, public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "SimilarPreference";

    explicit SimilarPreferenceViewController(QObject* parent = nullptr);

    QPointer<kit::TextField> label;
    QPointer<QSlider> slider;

    virtual void initData();
    virtual void setText();
    using kit::ViewController::setView;
    virtual void setView();
    void updateView() override;
    // The user settled the slider on a stop (programmatic moves do not come here).
    virtual void slideAction(QSlider* sender);

    void loadView() override;
    void viewWillAppear() override;

    static void registerNib();

private:
    void showLevel(int level);
    bool settingSlider_ = false;
};

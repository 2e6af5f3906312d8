#pragma once

#include "View/AnimateView.h"
#include "View/MaskView.h"
#include "kit/ViewController.h"

#include <QPointer>
#include <QRect>
#include <QString>

// Hosts one tool over the main window: at each appearance it lays a dimming mask over its view, grows a
// white rounded panel over the mask and then embeds the tool's container in the panel; hideMask()
// records the tool's closing event, shrinks the panel away, detaches the container and takes the
// overlay down. The host is reused for every opening. Made from the builder entry "MaskView".
//
// One close per showing: a close asked while the panel grows runs once the tool is in, and a close
// asked while the panel shrinks does nothing. Main thread only.
class MaskViewController : public kit::ViewController {
    Q_OBJECT
public:
    static constexpr const char* identifier = "MaskView";

    explicit MaskViewController(QObject* parent = nullptr);

    QPointer<QWidget> parentWindow;
    QRect parentViewRect;
    QPointer<AnimateView> animateView;
    QPointer<kit::ViewController> insideViewController;

    virtual void animateViewShowComplete();
    // Invokable by name too: a tool that cannot include this header closes itself through
    // QMetaObject::invokeMethod(host, "hideMask").
    Q_INVOKABLE virtual void hideMask();
    virtual void animateViewDismissComplete();

    // The word of the usage events of the tool in `controller` ("" when it is none of the three).
    static QString toolWord(const kit::ViewController* controller);
    // The host of a tool's Home screen: three parents up (the tool's tab container, the tool's container,
    // the host); null when that one is no overlay host, as in a plain window.
    static MaskViewController* hostOf(const kit::ViewController* home);
    MaskView* maskView() const { return mask_; }
    bool isClosing() const { return phase_ == Phase::Closing; }

    void loadView() override;
    void viewWillAppear() override;

    // Registers the builder entry (harmless twice).
    static void registerController();

private:
    enum class Phase { Hidden, Growing, Shown, Closing };

    QPointer<MaskView> mask_;
    Phase phase_ = Phase::Hidden;
    bool closeRequested_ = false;  // a close asked while the panel grew
};

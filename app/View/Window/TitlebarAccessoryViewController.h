#pragma once

#include "View/Window/DispatchUntil.h"
#include "kit/View.h"
#include "kit/ViewController.h"

#include <QPointer>

// The strip below a window's title bar that makes the bar taller. Its layout hook runs on every
// layout pass until the view has first been shown, never after.
class TitlebarAccessoryViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit TitlebarAccessoryViewController(QObject* parent = nullptr);
    // The controller's view is `view` (a new plain View when null).
    explicit TitlebarAccessoryViewController(kit::View* view, QObject* parent = nullptr);

    kit::View* contentView() const { return contentView_; }
    bool isLayoutHookFulfilled() const { return layoutUntil_.isFulfilled(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;
    void viewDidAppear() override;

protected:
    virtual void setupUI() {}
    virtual void setupLayout() {}
    virtual void setupHandlers() {}
    virtual void setupDefaults() {}
    virtual void setupLayoutDefaults() {}

private:
    QPointer<kit::View> contentView_;
    DispatchUntil layoutUntil_;
};

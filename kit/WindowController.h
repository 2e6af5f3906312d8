#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "kit/ViewController.h"

namespace kit {

// Owns a top-level window and the controller whose view fills it. The window is made on first use
// of window(): loadWindow() (an empty top-level widget unless overridden), then windowDidLoad().
class WindowController : public QObject {
    Q_OBJECT
public:
    explicit WindowController(QObject* parent = nullptr);
    ~WindowController() override;

    QWidget* window();
    bool isWindowLoaded() const { return window_ != nullptr; }

    ViewController* contentViewController() const { return content_; }
    // Takes the controller (parented to this object when it has no parent) and fills the window with its view.
    void setContentViewController(ViewController* controller);

    void showWindow();
    void close();

    virtual void loadWindow();
    virtual void windowDidLoad() {}

protected:
    void setWindow(QWidget* window);

private:
    QPointer<QWidget> window_;
    QPointer<ViewController> content_;
};

}  // namespace kit

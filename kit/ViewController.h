#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "kit/Builder.h"

class QDialog;

namespace kit {

// Owns one QWidget and tells subclasses about its life. The view is made on first use of view():
// loadView() (the builder's view for nibName() when registered, else an empty widget), then
// viewDidLoad(). Appearance hooks follow the view's non-spontaneous show and hide events:
// viewWillAppear at the show, viewDidAppear one event-loop turn later while still shown,
// viewWillDisappear and viewDidDisappear at the hide. Main thread only.
class ViewController : public QObject, public Awakable {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Installs a view built elsewhere (before first use of view()); the controller deletes it with
    // itself unless a parent widget owns it by then.
    void setView(QWidget* view);

    QString nibName() const { return nibName_; }
    void setNibName(const QString& name) { nibName_ = name; }
    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }

    void addChildViewController(ViewController* child);
    void insertChildViewController(ViewController* child, int index);
    void removeFromParentViewController();
    const std::vector<ViewController*>& childViewControllers() const { return children_; }
    ViewController* parentViewController() const { return parentController_; }

    // Shows `controller`'s view in a window-modal sheet over this controller's window (non-blocking).
    void presentAsSheet(ViewController* controller);
    // Shows `controller`'s view in an application-modal window (non-blocking).
    void presentAsModalWindow(ViewController* controller);
    // Closes a sheet or modal window this controller presented; calling it on the presented controller
    // itself closes its own presentation.
    void dismissViewController(ViewController* controller);
    void dismiss();
    ViewController* presentingViewController() const { return presenting_; }
    const std::vector<ViewController*>& presentedViewControllers() const { return presented_; }

    bool isAppeared() const { return appeared_; }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
    virtual void viewWillLayout() {}
    virtual void viewDidLayout() {}
    void awakeFromNib() override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present(ViewController* controller, bool sheet);
    void presentationClosed(ViewController* controller);

    QPointer<QWidget> view_;
    QString nibName_;
    QString title_;
    std::vector<ViewController*> children_;
    ViewController* parentController_ = nullptr;
    ViewController* presenting_ = nullptr;
    std::vector<ViewController*> presented_;
    QPointer<QDialog> presentation_;  // the sheet or window this controller is shown in
    bool loading_ = false;
    bool willAppearSent_ = false;
    bool appeared_ = false;
    quint64 showGeneration_ = 0;
};

}  // namespace kit

/*
 * Loads a controller's view lazily and filters that view's show, hide and layout events into hook
 * calls. It also keeps the child list and presents controllers in QDialogs. Presenter and
 * presented point at each other through presenting_ and presented_, and presentationClosed()
 * undoes both links and takes the view back out of the dialog.
 */
#include "kit/ViewController.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kit {

ViewController::ViewController(QObject* parent) : QObject(parent) {}

ViewController::~ViewController() {
    // Iterates over a copy, because each dismissal erases that controller from presented_.
    for (auto* child : std::vector<ViewController*>(presented_)) {
        dismissViewController(child);
    }
    if (presenting_) {
        auto& list = presenting_->presented_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    removeFromParentViewController();
    for (auto* child : children_) {
        // Children that are also QObject children of this controller are deleted after this body
        // runs. Clearing their link first keeps their destructors from editing this controller's
        // list.
        child->parentController_ = nullptr;
    }
    if (view_) {
        view_->removeEventFilter(this);
        // A view that sits inside another widget is left to that parent to delete. view_ is
        // already null if the view was deleted.
        if (!view_->parentWidget()) {
            delete view_.data();
        }
    }
}

QWidget* ViewController::view() {
    // loading_ makes a call to view() from inside loadView() return null instead of recursing.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) {
            setView(new QWidget());
        }
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(QWidget* view) {
    if (view_ == view) {
        return;
    }
    if (view_) {
        view_->removeEventFilter(this);
    }
    view_ = view;
    if (view_) {
        view_->installEventFilter(this);
    }
}

void ViewController::loadView() {
    if (!nibName_.isEmpty()) {
        if (QWidget* built = Builder::shared().instantiateView(nibName_)) {
            setView(built);
            return;
        }
    }
    setView(new QWidget());
}

bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Show:
            // Spontaneous events, which come from the window system, are ignored. willAppearSent_
            // keeps a second show from repeating viewWillAppear.
            if (!event->spontaneous() && !willAppearSent_) {
                willAppearSent_ = true;
                const quint64 generation = ++showGeneration_;
                viewWillAppear();
                // The generation ties the deferred call to this show. A hide in between bumps
                // showGeneration_ from 1 to 2, so the timer carrying 1 does nothing.
                QTimer::singleShot(0, this, [this, generation] {
                    if (generation == showGeneration_ && willAppearSent_ && !appeared_ && view_ && view_->isVisible()) {
                        appeared_ = true;
                        viewDidAppear();
                    }
                });
            }
            break;
        case QEvent::Hide:
            if (!event->spontaneous() && willAppearSent_) {
                ++showGeneration_;
                willAppearSent_ = false;
                appeared_ = false;
                viewWillDisappear();
                viewDidDisappear();
            }
            break;
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            viewWillLayout();
            viewDidLayout();
            break;
        default:
            break;
    }
    // Never consumes the event, so the view still handles it as usual.
    return false;
}

void ViewController::addChildViewController(ViewController* child) {
    insertChildViewController(child, static_cast<int>(children_.size()));
}

void ViewController::insertChildViewController(ViewController* child, int index) {
    if (!child || child == this) {
        return;
    }
    child->removeFromParentViewController();
    // Out-of-range indexes are clamped: 5 in a list of 2 appends, and -1 inserts at the front.
    index = std::clamp(index, 0, static_cast<int>(children_.size()));
    children_.insert(children_.begin() + index, child);
    child->parentController_ = this;
    // A child that already has a QObject parent keeps it. Otherwise this controller becomes its
    // owner and deletes it with itself.
    if (!child->parent()) {
        child->setParent(this);
    }
}

void ViewController::removeFromParentViewController() {
    if (!parentController_) {
        return;
    }
    auto& siblings = parentController_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parentController_ = nullptr;
}

void ViewController::presentAsSheet(ViewController* controller) { present(controller, true); }

void ViewController::presentAsModalWindow(ViewController* controller) { present(controller, false); }

void ViewController::present(ViewController* controller, bool sheet) {
    if (!controller || controller == this || controller->presentation_) {
        return;
    }
    QWidget* anchor = view()->window();
    // A sheet is parented to this controller's window, loading this view if needed. A modal window
    // has no parent.
    auto* dialog = new QDialog(sheet ? anchor : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(sheet ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setWindowTitle(controller->title());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    controller->presentation_ = dialog;
    controller->presenting_ = this;
    presented_.push_back(controller);
    QPointer<ViewController> presented(controller);
    QPointer<ViewController> self(this);
    // The guards skip the bookkeeping if either controller is gone by the time the dialog
    // finishes.
    connect(dialog, &QDialog::finished, this, [self, presented] {
        if (self && presented) {
            self->presentationClosed(presented);
        }
    });
    dialog->open();
}

void ViewController::presentationClosed(ViewController* controller) {
    presented_.erase(std::remove(presented_.begin(), presented_.end(), controller), presented_.end());
    if (controller->presentation_) {
        // The view belongs to the controller, not to the window that is going away.
        if (controller->view_) {
            controller->view_->hide();
            // The view is detached first because the dialog, deleted on close, takes its child
            // widgets with it.
            controller->view_->setParent(nullptr);
        }
        controller->presentation_ = nullptr;
    }
    controller->presenting_ = nullptr;
}

void ViewController::dismissViewController(ViewController* controller) {
    if (!controller || std::find(presented_.begin(), presented_.end(), controller) == presented_.end()) {
        return;
    }
    // Read before presentationClosed() clears presentation_. If closing the dialog emits finished,
    // the second presentationClosed() finds nothing left to undo.
    QPointer<QDialog> dialog = controller->presentation_;
    presentationClosed(controller);
    if (dialog) {
        dialog->close();
    }
}

void ViewController::dismiss() {
    if (presenting_) {
        presenting_->dismissViewController(this);
    }
}

}  // namespace kit

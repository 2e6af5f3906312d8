/*
 * Implements the check logic the review screens share. Every check write goes through
 * submitCheckWrite(), which counts pending writes on the main thread, runs each write on the
 * screen's serial queue and then posts its handler back to the main queue. categoryCheckHandler()
 * and detailCheckHandler() supply the writes; the detail write pushes a state down through
 * recursiveChildren() and back up through recursiveParent().
 */
#include "Controller/FeaturesControllers/FeatureDoingViewController.h"

#include "Util/LocalizationInfo.h"
#include "Util/UIUtil.h"
#include "kit/AlertPresenter.h"
#include "platform/dispatch/Dispatch.h"

#include <QPointer>

#include <memory>

FeatureDoingViewController::FeatureDoingViewController(QObject* parent)
    : SuperViewController(parent), checkQueue_(platform::dispatch::makeSerialQueue("FeatureDoing.check")) {}

void FeatureDoingViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    isCleaning = false;
}

QWidget* FeatureDoingViewController::getOutlineCellViewReflect(kit::OutlineView* outlineView,
                                                               const kelvra::FileInformationPtr& item) {
    if (!outlineView || !item) {
        return nullptr;
    }
    const int row = outlineView->rowForItem(item);
    // A negative row means the item is not in the outline.
    return row >= 0 ? outlineView->view(0, row, false) : nullptr;
}

void FeatureDoingViewController::submitCheckWrite(std::function<void()> write,
                                                  std::function<void()> handler) {
    // The count is changed only on the main thread: it is raised here before queuing and lowered
    // in the main-queue hop. A true/false pair therefore brackets any run of overlapping writes.
    if (pendingWrites_++ == 0) {
        checkWritesPendingChanged(true);
    }
    QPointer<FeatureDoingViewController> self(this);
    checkQueue_->async([self, write = std::move(write), handler = std::move(handler)] {
        write();
        platform::dispatch::mainQueue()->async([self, handler] {
            // With the screen gone, neither the count nor the handler is touched.
            if (!self) {
                return;
            }
            if (--self->pendingWrites_ == 0) {
                self->checkWritesPendingChanged(false);
            }
            if (handler) {
                handler();
            }
        });
    });
}

void FeatureDoingViewController::categoryCheckHandler(const QVCategoryModelPtr& model, std::int64_t newState,
                                                      std::function<void()> doneHandler) {
    submitCheckWrite([model, newState] { model->changeCheckState(newState); }, std::move(doneHandler));
}

void FeatureDoingViewController::detailCheckHandler(
    const kelvra::FileInformationPtr& detailInfo, std::int64_t newState,
    std::function<void(const kelvra::FileInformationPtr&, const kelvra::FileInformationPtr&)> doneHandler) {
    // top starts as the file itself and is overwritten on the check queue with the outermost
    // ancestor. The handler reads it on the main queue only after the write has run.
    auto top = std::make_shared<kelvra::FileInformationPtr>(detailInfo);
    submitCheckWrite(
        [detailInfo, newState, top] {
            detailInfo->state = newState;
            recursiveChildren(detailInfo->childrens, newState);
            if (const auto parent = detailInfo->parentFileInfo.lock()) {
                *top = recursiveParent(parent);
            }
        },
        [detailInfo, top, doneHandler = std::move(doneHandler)] {
            if (doneHandler) {
                doneHandler(detailInfo, *top);
            }
        });
}

void FeatureDoingViewController::recursiveChildren(
    const std::vector<kelvra::FileInformationPtr>& children,
    const std::function<void(const kelvra::FileInformationPtr&)>& childrenHandler) {
    for (const auto& file : children) {
        childrenHandler(file);
        recursiveChildren(file->childrens, childrenHandler);
    }
}

void FeatureDoingViewController::recursiveChildren(const std::vector<kelvra::FileInformationPtr>& children,
                                                   std::int64_t newState) {
    for (const auto& file : children) {
        file->state = newState;
        recursiveChildren(file->childrens, newState);
    }
}

kelvra::FileInformationPtr FeatureDoingViewController::recursiveParent(
    const kelvra::FileInformationPtr& parent) {
    // Recomputes the parent's tri-state from its direct children only, then continues upward, so
    // only the chain of ancestors is touched and the outermost one is returned. Example: children
    // at 1, 1 and 0 give -1; all at 1 give 1; all at 0 give 0; any child at -1 also makes the
    // parent -1.
    const auto total = parent->childrens.size();
    std::size_t on = 0;
    std::size_t off = 0;
    for (const auto& child : parent->childrens) {
        const auto state = child->state.load();
        on += state == 1 ? 1 : 0;
        off += state == 0 ? 1 : 0;
    }
    // A parent without children has nothing to follow and reads as mixed.
    parent->state = total == 0 ? -1 : on == total ? 1 : off == total ? 0 : -1;
    if (const auto grandParent = parent->parentFileInfo.lock()) {
        return recursiveParent(grandParent);
    }
    return parent;
}

bool FeatureDoingViewController::confirmLeavingResults() {
    // True only when the first button of the warning was pressed; any other answer keeps the
    // results.
    return UIUtil::instance().confirmAndExitDialog(
               LocalizationInfo::valueOf(QStringLiteral("Do you want to reset current scan results ?")), QString(),
               kit::AlertStyle::Warning) == kit::AlertFirstButtonReturn;
}

bool FeatureDoingViewController::confirmStartingOver() {
    return UIUtil::instance().confirmAndExitDialog(
               LocalizationInfo::valueOf(QStringLiteral("Do you want to reset current scan results and start over?")),
               LocalizationInfo::valueOf(QStringLiteral(
                   "Current scan results won't be saved and you will need to run a new scan to locate the items.")),
               kit::AlertStyle::Warning) == kit::AlertFirstButtonReturn;
}

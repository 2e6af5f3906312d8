#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Model/QVCategoryModel.h"
#include "engine/core/FileInformation.h"
#include "kit/OutlineView.h"
#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <functional>
#include <vector>

// The base of the Doing screens (the review of a scan's results): the clean flag, the reload hook and
// the check propagation through a category's tree.
//
// Check writes run off the main thread, in the order they were asked for, on one serial queue of the
// screen, so two quick clicks under one parent leave parents consistent with their children. Each
// handler then runs on the main queue, exactly once, after its write; a handler whose screen is gone
// is dropped. checkWritesPendingChanged() tells the screen when the first write starts waiting and
// when the last one has been handed back, so it can hold Clean and Select All meanwhile.
class FeatureDoingViewController : public SuperViewController {
    Q_OBJECT
public:
    explicit FeatureDoingViewController(QObject* parent = nullptr);

    bool isCleaning = false;

    // Reloads the lists from the feature's scan driver; empty here.
    virtual void reviewReload() {}

    // The already made view of the item's row in column 0; null when the item has no row or no view.
    virtual QWidget* getOutlineCellViewReflect(kit::OutlineView* outlineView,
                                               const kelvra::FileInformationPtr& item);

    // Writes `newState` to the category and every file at every depth under it.
    virtual void categoryCheckHandler(const QVCategoryModelPtr& model, std::int64_t newState,
                                      std::function<void()> doneHandler);
    // Writes `newState` to the file and all its descendants, then recomputes each ancestor from its
    // direct children; the handler gets the file and its outermost ancestor (the file itself when it
    // has no parent file).
    virtual void detailCheckHandler(
        const kelvra::FileInformationPtr& detailInfo, std::int64_t newState,
        std::function<void(const kelvra::FileInformationPtr&, const kelvra::FileInformationPtr&)>
            doneHandler);
    // Every file of the list and every descendant, each before its children, in list order.
    virtual void recursiveChildren(
        const std::vector<kelvra::FileInformationPtr>& children,
        const std::function<void(const kelvra::FileInformationPtr&)>& childrenHandler);

    int pendingCheckWrites() const { return pendingWrites_; }

    void viewWillDisappear() override;

protected:
    // The questions a results screen asks before it leaves its results; true when the user confirmed.
    // Back: "Do you want to reset current scan results ?".
    static bool confirmLeavingResults();
    // Re-Scan: "Do you want to reset current scan results and start over?" with its note.
    static bool confirmStartingOver();

    // True when the first write starts waiting, false when the last one's handler has run.
    virtual void checkWritesPendingChanged(bool /*pending*/) {}
    // Runs `write` on the check queue, then `handler` on the main queue if the screen still exists.
    void submitCheckWrite(std::function<void()> write, std::function<void()> handler);

private:
    static void recursiveChildren(const std::vector<kelvra::FileInformationPtr>& children,
                                  std::int64_t newState);
    static kelvra::FileInformationPtr recursiveParent(const kelvra::FileInformationPtr& parent);

    platform::dispatch::QueuePtr checkQueue_;
    int pendingWrites_ = 0;  // main thread only
};

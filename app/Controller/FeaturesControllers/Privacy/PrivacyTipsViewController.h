#pragma once

#include "kit/RunningApplication.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "kit/ViewController.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <vector>

class StartButton;
class UntouchableMaskWindow;
class PrivacySheetWindow;

// The close-the-browsers sheet: one row per running browser with its icon, name and Close, and the
// buttons Close all and Skip. Closing asks the browser to quit as its own close button does, waits for
// it to end, and ends the sheet with -1002 when none is left (Close all: when all have ended or the
// wait is over); Skip ends it with 0. Each showing ends once. Built from the builder entry
// "PrivacyTips"; its rows from "PrivacyTipsCell". Main thread only.
class PrivacyTipsViewController : public kit::ViewController,
                                  public kit::TableViewDataSource,
                                  public kit::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kContinue = -1002;
    static constexpr int kCancel = 0;

    explicit PrivacyTipsViewController(QObject* parent = nullptr);

    QPointer<kit::TableView> scrollView;  // the table scrolls itself
    QPointer<kit::TableView> tableView;
    QPointer<kit::TextField> tipsLabel;
    QPointer<StartButton> ignoreButton;
    QPointer<StartButton> quitAllButton;
    QPointer<UntouchableMaskWindow> parentWindow;
    std::vector<kit::RunningApplicationPtr> browsers;

    // How often a quit is looked at, and how long a browser is given to quit.
    std::chrono::milliseconds recheckInterval{500};
    std::chrono::milliseconds quitLimit{10000};

    using kit::ViewController::setView;
    virtual void setView();
    virtual void updateView() { setView(); }
    virtual void reloadData();
    virtual void quitOneAction(QObject* sender);
    virtual void ignoreAction();
    virtual void quitAllAction();

    void loadView() override;
    void viewWillAppear() override;

    int numberOfRows(kit::TableView& tableView) override;
    int heightOfRow(kit::TableView& tableView, int row) override;
    bool shouldSelectRow(kit::TableView& tableView, int row) override;
    QWidget* viewFor(kit::TableView& tableView, const kit::TableColumn* column, int row) override;

    // Every running application with one of the browser identifiers, whatever its policy.
    static std::vector<kit::RunningApplicationPtr> redetectBrowsers();

    // Registers "PrivacyTips" and "PrivacyTipsCell" (harmless twice).
    static void registerNib();

private:
    // Ends this showing once through the sheet window.
    void endSheet(int code);
    // Calls `then` on the main queue once every one of `asked` has ended or the limit has passed;
    // nothing when this showing has ended meanwhile.
    void waitForQuit(std::vector<kit::RunningApplicationPtr> asked, std::function<void()> then);
    void waitStep(std::vector<kit::RunningApplicationPtr> asked, std::chrono::steady_clock::time_point deadline,
                  std::uint64_t showing, std::function<void()> then);
    bool isCurrent(std::uint64_t showing) const { return showing == showing_ && !ended_; }

    std::uint64_t showing_ = 0;
    bool ended_ = false;
};

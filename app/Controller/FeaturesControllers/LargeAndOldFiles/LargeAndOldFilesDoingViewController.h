#pragma once

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Data&DD/DetailListLoader.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "engine/core/CategoryInformation.h"

#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class CheckButton;
class DetailInfoDD;
class FeaturesTabViewController;
class LargeAndOldFilesDoneViewController;
class LargeAndOldFilesHomeViewController;
class MyOutlineView;
class SearchTextField;
class StartButton;
class TypeDD;
namespace kit {
class Button;
class OutlineView;
class PopUpButton;
}  // namespace kit

// The review screen of the large and old files feature (child 1 of its container): the scan
// result's categories by type, age and size on the left, the chosen category's files with check
// boxes on the right, search, sort, select all, Back, Re-Scan and Clean. A file is one shared record
// in "All" and in its three categories: ticks are made on the record, and categories derive their
// state from their files. Main thread only.
class LargeAndOldFilesDoingViewController : public FeatureDoingViewController,
                                            public FilterDataDelegate,
                                            public SwitchThemeDelegate,
                                            public LocalizationDelegate {
    Q_OBJECT
public:
    explicit LargeAndOldFilesDoingViewController(QObject* parent = nullptr);
    ~LargeAndOldFilesDoingViewController() override;

    QPointer<QWidget> backButtonOutView;
    QPointer<kit::Button> backButton;
    QPointer<QWidget> searchOutView;
    QPointer<SearchTextField> searchInput;
    QPointer<kit::OutlineView> leftTableView;
    QPointer<QWidget> leftScrollView;
    QPointer<CheckButton> detailSelectAllButton;
    QPointer<kit::PopUpButton> detailPopupButton;
    QPointer<QWidget> detailScrollTable;
    QPointer<MyOutlineView> detailOutlineTable;
    QPointer<kit::Button> rescanButton;
    QPointer<StartButton> cleanButton;
    QPointer<kit::Button> tipsButton;

    std::unique_ptr<TypeDD> categoryInfoDD;
    std::unique_ptr<DetailInfoDD> detailInfoDD;
    std::map<int, QString> rightSortDict;

    // How long a refill waits before it chooses the first category; tests shorten it.
    int firstCategoryDelayMs = 200;
    // File lists and category counts at least this long are prepared off the GUI thread on
    // `listLoader`'s queue; shorter ones at once.
    std::size_t listPreparedAsideFrom = 5000;
    DetailListLoader listLoader{"LargeAndOldFilesDoing.list"};

    FeaturesTabViewController* tabViewController();
    LargeAndOldFilesHomeViewController* homeViewController();
    LargeAndOldFilesDoneViewController* doneViewController();

    using kit::ViewController::setView;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    virtual void initData();
    void filterDataHandler(bool state) override;
    virtual void setView();
    void updateView() override;
    virtual void setSort(bool flag);
    virtual void initLeftTable();
    virtual void eraseTableView();
    virtual void initTypeData(const kelvra::CategoryInformationPtr& data);
    virtual void reloadCategoryData();
    virtual void reloadDetailData(std::vector<kelvra::FileInformationPtr> data = {}, bool flag = false);
    // After ticks of listed files: neither the list nor its order can change, so only the check boxes of
    // `files` (of every shown row when empty) are drawn again and the select-all button titled again.
    virtual void reloadDetailStates(const std::vector<kelvra::FileInformationPtr>& files = {});
    // Rebuilds the left outline from the scan driver's result and chooses "Archives" a moment later;
    // without a result every row is unbound and the file outline emptied.
    void reviewReload() override;

    virtual void categorySelectAction(int row);
    virtual void detailSelectAction(const kelvra::FileInformationPtr& info);
    virtual void detailCheckAction(QObject* sender);
    virtual void startOver();
    virtual void backAction();
    virtual void controlTextDidChange(QObject* sender);
    // Ticks the listed files unless every one is ticked already, then unticks them.
    virtual void detailSelectAllAction(CheckButton* sender);
    virtual void detailPopupAction(QObject* sender);
    virtual void rescanAction();
    virtual void cleanAction();
    virtual void tipsAction(QWidget* sender);

    // The category rows' counts are still being made aside; a tick meanwhile has them counted at once.
    bool isCounting() const { return tallyPending_; }

private:
    // The category rows count their files by state: at once for a small result, else on the list queue.
    void tallyCategories();
    void titleSelectAll();

    std::optional<QPointer<FeaturesTabViewController>> tabViewController_;
    std::optional<QPointer<LargeAndOldFilesHomeViewController>> homeViewController_;
    std::optional<QPointer<LargeAndOldFilesDoneViewController>> doneViewController_;
    std::size_t listedTicked_ = 0;  // listed files with state 1
    std::optional<bool> selectAllTitled_;  // the select-all state the button was last titled with
    std::uint64_t tallyGeneration_ = 0;  // a tally still being made is taken only while this stays
    bool tallyPending_ = false;
};

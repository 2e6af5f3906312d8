#pragma once

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Data&DD/DetailListLoader.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "engine/core/FileInformation.h"

#include <QPointer>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DuplicateCategoryInfoDD;
class DuplicateDetailInfoDD;
class DuplicateFinderDoneViewController;
class DuplicateFinderHomeViewController;
class FeaturesTabViewController;
class MyOutlineView;
class PaddingButton;
class SearchTextField;
class StartButton;
namespace kit {
class Button;
class PopUpButton;
class TableView;
class TextField;
}  // namespace kit

// The review screen of the duplicate finder (child 1 of its container): the scan's categories on the
// left (the whole result, then one per kind), the chosen category's groups with their copies on the
// right, search, sort, Auto Select (keep one copy of each group), Deselect All, Back, Re-Scan and
// Clean, and a line counting the ticked copies of the whole result. A group is one record listed in
// every kind it belongs to, so its ticks show wherever it is listed.
//
// Tick writes (a click, auto-select, deselect) run in order on the screen's check-write queue, never
// beside a reader on the main thread; while any is pending, Clean, Auto Select and Deselect All are
// disabled. Each write also works out what it changed in the count line's totals, so the line never
// walks the whole result after a tick. Long lists are filtered and sorted on a queue of their own.
// A clean that would delete every copy of some group asks first. Main thread only.
class DuplicateFinderDoingViewController : public FeatureDoingViewController,
                                          public FilterDataDelegate,
                                          public SwitchThemeDelegate,
                                          public LocalizationDelegate {
    Q_OBJECT
public:
    explicit DuplicateFinderDoingViewController(QObject* parent = nullptr);
    ~DuplicateFinderDoingViewController() override;

    QPointer<QWidget> backBtnView;
    QPointer<kit::Button> backBtn;
    QPointer<QWidget> searchView;
    QPointer<SearchTextField> searchInputTextField;
    QPointer<QWidget> leftScrollView;
    QPointer<kit::TableView> leftTableView;
    QPointer<PaddingButton> autoSelectButton;
    QPointer<PaddingButton> deselectAllButton;
    QPointer<kit::PopUpButton> rightPopupBtn;
    QPointer<QWidget> rightScrollView;
    QPointer<MyOutlineView> rightOutlineView;
    QPointer<QWidget> selectedInfoView;
    QPointer<kit::TextField> countLabel;
    QPointer<kit::Button> rescanBtn;
    QPointer<StartButton> cleanBtn;
    QPointer<kit::Button> tipsBtn;

    std::vector<QVCategoryModelPtr> categoryModels;
    std::unique_ptr<DuplicateCategoryInfoDD> categoryInfoDD;
    std::unique_ptr<DuplicateDetailInfoDD> detailInfoDD;
    std::map<int, QString> rightSortDict;
    // Lists of at least this many groups are filtered and sorted off the GUI thread.
    std::size_t listPreparedAsideFrom = 5000;

    // The count line's totals over the whole result: copies, ticked copies (state exactly 1) and
    // their bytes; or what one write changed in them. `count` names the whole count they stand on: a
    // change worked out before a later count is already in it.
    struct SelectionTally {
        std::int64_t copies = 0;
        std::int64_t ticked = 0;
        std::int64_t bytes = 0;
        std::uint64_t count = 0;
        SelectionTally& operator+=(const SelectionTally& other);
        SelectionTally& operator-=(const SelectionTally& other);
    };
    // The totals of one group's copies.
    static SelectionTally tallyOf(const kelvra::FileInformationPtr& group);

    // The bytes the last scan found, for the home screen's scan-done event.
    std::int64_t totalSize() const;
    // True while the outline shows rows (it is see-through and takes no clicks otherwise).
    bool isOutlineShown() const { return outlineShown_; }

    FeaturesTabViewController* tabViewController();
    DuplicateFinderHomeViewController* homeViewController();
    DuplicateFinderDoneViewController* doneViewController();

    using kit::ViewController::setView;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    virtual void initData();
    virtual void setView();
    void updateView() override;
    virtual void setSort(bool flag);
    void filterDataHandler(bool state) override;
    virtual void initLeftTableView();
    // Refills both lists from the scan driver and chooses the first category.
    void reviewReload() override;
    virtual void reloadCategoryData(std::vector<QVCategoryModelPtr> data = {});
    virtual void safeReloadCategoryTable();
    virtual void reloadDetailData(std::vector<kelvra::FileInformationPtr> data = {}, bool flag = false);

    virtual void categorySelectAction(int row);
    virtual void detailSelectAction(const kelvra::FileInformationPtr& info);
    virtual void detailCheckAction(QObject* sender);
    virtual void startOver();
    virtual void backAction();
    virtual void controlTextDidChange(QObject* sender);
    virtual void autoSelectAction();
    virtual void deselectAction();
    virtual void rightSortAction(QObject* sender);
    virtual void rescanAction();
    virtual void cleanAction();
    virtual void tipsAction(QWidget* sender);

    // The copy auto-select keeps: the first of the smallest copies; null for a group without copies.
    static kelvra::FileInformationPtr keeperOf(const kelvra::FileInformationPtr& group);
    // Ticks every copy but the keeper (and copies at its URL, and hidden ones), marks the group mixed.
    static void autoSelectGroup(const kelvra::FileInformationPtr& group);

    // The base's write, with the count line's totals following by what it changed in the record's group.
    void detailCheckHandler(
        const kelvra::FileInformationPtr& detailInfo, std::int64_t newState,
        std::function<void(const kelvra::FileInformationPtr&, const kelvra::FileInformationPtr&)>
            doneHandler) override;

protected:
    void checkWritesPendingChanged(bool pending) override;

private:
    // The chosen category's node, or null.
    QVCategoryModelPtr chosenCategory() const;
    // Redraws the check box of the record's live row; makes no cell.
    void refreshRow(const kelvra::FileInformationPtr& record);
    // Shows the totals on the count line.
    void updateSelectedInfo();
    // Counts the totals of the whole result again (after the writes still pending, if any).
    void recountSelection();
    // Redraws the check boxes of every live row.
    void refreshLiveRows();
    // Adds what a write changed to the totals, unless a later count holds it already.
    void addChange(const SelectionTally& change);
    // Applies `write` to each group in order on the check-write queue, adding what it changed to the
    // totals; the live rows, then `last`, follow from the data group's notify on the main queue.
    void writeGroups(std::vector<kelvra::FileInformationPtr> groups,
                     std::function<void(const kelvra::FileInformationPtr&)> write, std::function<void()> last);
    // After a tick's writes: the group's rows again, and the result category's state from its groups.
    void checkApplied(const kelvra::FileInformationPtr& top);
    // Steps of the clean after the nothing-to-clean test.
    void continueClean();
    void keepOneCopyOfFullGroups();

    std::optional<QPointer<FeaturesTabViewController>> tabViewController_;
    std::optional<QPointer<DuplicateFinderHomeViewController>> homeViewController_;
    std::optional<QPointer<DuplicateFinderDoneViewController>> doneViewController_;
    bool outlineShown_ = true;
    SelectionTally tally_;
    std::shared_ptr<std::atomic<std::uint64_t>> counts_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    DetailListLoader listLoader_;  // after the lists it fills, so it goes first
};

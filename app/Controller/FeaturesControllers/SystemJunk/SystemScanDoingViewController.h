#pragma once

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "Data&DD/DetailListLoader.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kit {
class Button;
class ImageView;
class PopUpButton;
class TableView;
class TextField;
}  // namespace kit
class CategoryInfoDD;
class CheckButton;
class DetailInfoDD;
class FeaturesTabViewController;
class MyOutlineView;
class SearchTextField;
class StartButton;
class SystemScanDoneViewController;

// The system junk results screen: the scan driver's categories on the left, the chosen category's
// entries in an outline on the right, tri-state ticks, select-all, search and sort, and Clean, which
// hands the ticked categories to the clean driver and slides on to the Done screen.
// Main thread only; tick writes run on the base's serial queue and come back here.
class SystemScanDoingViewController : public FeatureDoingViewController,
                                      public FilterDataDelegate,
                                      public SwitchThemeDelegate,
                                      public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "SystemScanDoingViewController";

    explicit SystemScanDoingViewController(QObject* parent = nullptr);
    ~SystemScanDoingViewController() override;

    QPointer<QWidget> backBtnView;
    QPointer<kit::Button> backBtn;
    QPointer<QWidget> searchView;
    QPointer<SearchTextField> searchInputTextField;
    QPointer<CheckButton> leftSelectAllBtn;
    QPointer<kit::PopUpButton> leftPopupBtn;
    QPointer<kit::TableView> leftTableView;
    QPointer<kit::PopUpButton> rightPopupBtn;
    QPointer<CheckButton> rightSelectAllBtn;
    QPointer<QWidget> featureView;
    QPointer<kit::ImageView> featureImage;
    QPointer<kit::TextField> featureTitle;
    QPointer<kit::TextField> featureDescription;
    QPointer<QWidget> rightScrollView;
    QPointer<MyOutlineView> rightOutlineView;
    QPointer<kit::Button> rescanBtn;
    QPointer<StartButton> cleanBtn;
    QPointer<kit::Button> tipsBtn;

    std::unique_ptr<CategoryInfoDD> categoryInfoDD;
    std::unique_ptr<DetailInfoDD> detailInfoDD;
    std::map<int, QString> leftSortDict;
    std::map<int, QString> rightSortDict;

    FeaturesTabViewController* tabViewController() const;
    SystemScanDoneViewController* doneViewController() const;

    // Rows whose category is not empty, and how many of them stand in each check state.
    int categoryInfoTotalCount() const;
    std::map<std::int64_t, int> categoryInfoDict() const;

    // Entry lists at least this long are filtered and sorted off the GUI thread; shorter ones at once.
    std::size_t listPreparedAsideFrom = 5000;
    // True while an entry list is being prepared off the GUI thread; the outline still shows the last one.
    bool isListLoading() const { return listLoader_.isLoading(); }

    void reviewReload() override;
    void filterDataHandler(bool state) override;
    void updateView() override;

    void backAction();
    void rescanAction();
    void cleanAction();
    void leftSelectAllAction();
    void rightSelectAllAction(CheckButton* sender);
    void leftSortAction(int tag);
    void rightSortAction(int tag);
    void categoryCheckAction(CheckButton* sender);
    void searchTextDidChange(const QString& text);
    void categorySelectAction(int row);
    void detailSelectAction(const kelvra::FileInformationPtr& item);
    void detailCheckAction(CheckButton* sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    static void registerNib();

protected:
    void checkWritesPendingChanged(bool pending) override;

private:
    void initData();
    void setSort(bool flag);
    void setView();
    void initLeftTableView();
    void safeReloadTableView();
    void reloadCategoryData(std::vector<QVCategoryModelPtr> data = {});
    // With `entriesOf`, the category's entries are listed (a long list is copied on the list queue).
    void reloadDetailData(std::vector<kelvra::FileInformationPtr> data = {}, bool flag = false,
                          const kelvra::CategoryInformationPtr& entriesOf = nullptr);
    void setSelectAllTitle();
    void startOver();
    // Picks the key or the direction in `popup` and stores both in `by` and `direction`.
    static void applySort(kit::PopUpButton* popup, const std::map<int, QString>& dict, int tag, QString& by,
                          QString& direction);

    std::int64_t totalSize_ = 0;
    // Entry lists are prepared on its queue, one at a time; only the latest request is shown.
    DetailListLoader listLoader_{"SystemScanDoing.list"};
    // A Clean pressed while tick writes are still pending runs once they are all handed back.
    bool cleanWaitsForTicks_ = false;
};

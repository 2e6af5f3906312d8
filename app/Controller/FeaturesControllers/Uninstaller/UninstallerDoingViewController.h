#pragma once

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Data&DD/DetailListLoader.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QPointer>

#include <map>
#include <memory>

class CheckButton;
class DetailInfoDD;
class FeaturesTabViewController;
class MyOutlineView;
class StartButton;
class UninstallerDoneViewController;
class UninstallerHomeViewController;
class UninstallerInfoDD;
class UninstallerCleanService;
class UninstallerScanService;
class SearchTextField;
namespace kit {
class Button;
class PopUpButton;
class TableView;
class View;
}  // namespace kit

// The uninstaller's results screen: the applications on the left, the chosen application's items on
// the right, tri-state ticks, search, sort, Back, Re-Scan and Clean. It keeps no copy of the
// results: it reads and ticks the scan driver's records in place. Main thread only.
//
// Ticks of boxes and of "Select All" run through the base's check queue; while any is pending,
// Clean and both "Select All" boxes are disabled, so a clean never takes a half-applied tick.
class UninstallerDoingViewController : public FeatureDoingViewController,
                                       public SwitchThemeDelegate,
                                       public LocalizationDelegate,
                                       public FilterDataDelegate {
    Q_OBJECT
public:
    explicit UninstallerDoingViewController(QObject* parent = nullptr);
    ~UninstallerDoingViewController() override;

    QPointer<kit::View> backBtnView;
    QPointer<kit::Button> backBtn;
    QPointer<kit::View> searchView;
    QPointer<SearchTextField> searchInputTextField;
    QPointer<CheckButton> leftSelectAllBtn;
    QPointer<kit::PopUpButton> leftPopupBtn;
    QPointer<kit::TableView> leftTableView;
    QPointer<CheckButton> rightSelectAll;
    QPointer<kit::PopUpButton> rightPopupBtn;
    QPointer<MyOutlineView> rightOutlineView;
    QPointer<kit::Button> rescanBtn;
    QPointer<StartButton> cleanBtn;
    QPointer<kit::Button> tipsBtn;

    std::unique_ptr<UninstallerInfoDD> categoryInfoDD;
    std::unique_ptr<DetailInfoDD> detailInfoDD;
    std::map<int, QString> leftSortDict;
    std::map<int, QString> rightSortDict;

    UninstallerScanService* driver;
    UninstallerCleanService* cleaner;

    // Item lists at least this long are filtered and sorted off the GUI thread; shorter ones at once.
    std::size_t listPreparedAsideFrom = 5000;
    // True while an item list is being prepared off the GUI thread; the outline still shows the last one.
    bool isListLoading() const { return listLoader_.isLoading(); }

    FeaturesTabViewController* tabViewController();
    UninstallerHomeViewController* homeViewController();
    UninstallerDoneViewController* doneViewController();

    void reviewReload() override;
    virtual void initData();
    void filterDataHandler(bool state) override;
    virtual void setSort(bool flag);
    using kit::ViewController::setView;
    virtual void setView();
    void updateView() override;
    virtual void setSortAndSelectAll(bool state);
    virtual void initLeftTableView();
    virtual void reloadCategoryData(std::vector<QVCategoryModelPtr> data = {});
    virtual void reloadDetailData(std::vector<kelvra::FileInformationPtr> data = {}, bool flag = false);
    virtual void categorySelectAction(int row);
    virtual void categoryCheckAction(CheckButton* sender);
    virtual void detailSelectAction(const kelvra::FileInformationPtr& item);
    virtual void detailCheckAction(CheckButton* sender);
    // Ticks every listed application, or unticks them all when every one is ticked.
    virtual void leftSelectAllAction();
    // The same over the shown items of the chosen application; the application then follows its items.
    virtual void rightSelectAllAction();
    virtual void startOver();
    virtual void backAction();
    virtual void leftSortAction();
    virtual void controlTextDidChange();
    virtual void rightSortAction();
    virtual void rescanAction();
    virtual void cleanAction();
    virtual void tipsAction();
    virtual bool isAppRunning(const QString& bundleIdentifier);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

protected:
    void checkWritesPendingChanged(bool pending) override;

private:
    // The application's state from its items: 1 when all are ticked, 0 when none, else -1.
    void rollUpApplication(const kelvra::CategoryInformationPtr& app);
    void showApplicationState(const kelvra::CategoryInformationPtr& app);
    // Fills the item rows already made again from their records.
    void refillShownItems();
    // Decodes the icons the lists will show ahead of their rows.
    void warmIcons();
    void sortAction(kit::PopUpButton* popup, std::map<int, QString>& dict, bool left);

    bool reloadOnAppear_ = false;
    DetailListLoader listLoader_{"UninstallerDoing.list"};
};

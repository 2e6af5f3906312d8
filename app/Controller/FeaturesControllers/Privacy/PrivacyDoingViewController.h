#pragma once

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Data&DD/PrivacyCategoryInfoDD.h"
#include "Data&DD/PrivacyDetailInfoDD.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "View/CheckButton.h"
#include "View/MyOutlineView.h"
#include "View/SearchTextField.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"

#include <QPointer>

#include <map>
#include <memory>

class FeaturesTabViewController;
class PrivacyHomeViewController;
class PrivacyDoneViewController;

// The privacy results (child 1 of the feature's container): the browsers with records on the left,
// the chosen browser's kinds and records on the right, ticks spreading down and up the tree, search
// and sort, and Back, Re-Scan and Clean. Every tick write goes through the base's serial queue; Clean
// and both select-alls wait while writes are pending. While a clean runs the tree is the clean's:
// reloads do nothing. Main thread only.
class PrivacyDoingViewController : public FeatureDoingViewController,
                                   public FilterDataDelegate,
                                   public SwitchThemeDelegate,
                                   public LocalizationDelegate {
    Q_OBJECT
public:
    explicit PrivacyDoingViewController(QObject* parent = nullptr);

    QPointer<QWidget> backBtnView;
    QPointer<kit::Button> backBtn;
    QPointer<QWidget> searchView;
    QPointer<SearchTextField> searchInputTextField;
    QPointer<CheckButton> leftSelectAllBtn;
    QPointer<kit::PopUpButton> leftPopupBtn;
    QPointer<kit::TableView> leftTableView;
    QPointer<CheckButton> rightSelectAll;
    QPointer<kit::PopUpButton> rightPopupBtn;
    QPointer<MyOutlineView> rightOutlineView;
    QPointer<kit::Button> rescanBtn;
    QPointer<StartButton> cleanBtn;

    std::unique_ptr<PrivacyCategoryInfoDD> categoryInfoDD;
    std::unique_ptr<PrivacyDetailInfoDD> detailInfoDD;
    std::vector<QVCategoryModelPtr> categoryModels;
    std::map<int, QString> leftSortDict;
    std::map<int, QString> rightSortDict;
    // The right select-all's own on/off: each click turns it.
    bool rightSelectAllOn = false;

    FeaturesTabViewController* tabViewController();
    PrivacyHomeViewController* homeViewController();
    PrivacyDoneViewController* doneViewController();

    int categoryInfoTotalCount() const;
    std::map<std::int64_t, int> categoryInfoDict() const;

    virtual void initData();
    void filterDataHandler(bool state) override;
    virtual void setSort(bool flag);
    virtual void setView();
    void updateView() override;
    virtual void initLeftTableView();
    virtual void reloadCategoryData(std::vector<QVCategoryModelPtr> data = {});
    virtual void reloadDetailData(std::vector<kelvra::FileInformationPtr> data = {}, const QString& browserName = {},
                                  bool flag = false);
    virtual void categorySelectAction(int row);
    virtual void categoryCheckAction(CheckButton* sender);
    virtual void detailSelectAction(const kelvra::FileInformationPtr& item);
    virtual void detailCheckAction(CheckButton* sender);
    virtual void startOver();
    virtual void backAction();
    virtual void leftSelectAllAction();
    virtual void leftSortAction(kit::PopUpButton* sender);
    virtual void controlTextDidChange();
    virtual void rightSelectAllAction();
    virtual void rightSortAction(kit::PopUpButton* sender);
    virtual void rescanAction();
    virtual void cleanAction();
    void reviewReload() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    static void registerNib();

protected:
    void checkWritesPendingChanged(bool pending) override;

private:
    void applyLeftTitleByRows();
    // Rule T: over the listed rows with kinds, "Deselect All" when every one is ticked.
    void applyLeftTitleByTicks();
    void sortAction(kit::PopUpButton* sender, std::map<int, QString>& dict, bool left);
    void sendEvent(const std::string& event, const std::string& info = "");
    int rowOfCategory(const kelvra::CategoryInformationPtr& category) const;
    void updateControlsEnabled();

    bool looked_ = false;
    QPointer<FeaturesTabViewController> tab_;
    QPointer<PrivacyHomeViewController> home_;
    QPointer<PrivacyDoneViewController> done_;
    bool pendingWrites_ = false;
    bool rightListShown_ = false;
};

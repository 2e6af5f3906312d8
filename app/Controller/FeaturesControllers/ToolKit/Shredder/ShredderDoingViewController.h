#pragma once

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Data&DD/ShrederInfoDD.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "View/CheckButton.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "platform/foundation/URL.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class ShredderDoneViewController;

// The Shredder's list: one row per item of the shred list, with check boxes, select all, sort, adding
// files, reveal in the file manager, Back to the Home screen and Clean, which slides to the done screen
// and starts the shred there. The items are the shred list's own; this screen writes only their check
// state. Main thread only.
class ShredderDoingViewController : public FeatureDoingViewController,
                                    public SwitchThemeDelegate,
                                    public LocalizationDelegate,
                                    public FilterDataDelegate {
    Q_OBJECT
public:
    explicit ShredderDoingViewController(QObject* parent = nullptr);

    QPointer<kit::TextField> titleLabel;
    QPointer<kit::Button> backBtn;
    QPointer<kit::Button> addFilesBtn;
    QPointer<CheckButton> rightSelectAll;
    QPointer<kit::PopUpButton> rightPopupBtn;
    QPointer<kit::TableView> tableView;
    QPointer<StartButton> cleanBtn;
    std::unique_ptr<ShrederInfoDD> shrederInfoDD;
    std::map<int, QString> rightSortDict;

    FeaturesTabViewController* tabViewController();
    ShredderDoneViewController* doneViewController();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    virtual void initData();
    void filterDataHandler(bool state) override;
    virtual void setSort(bool flag);
    virtual void setView();
    void updateView() override;
    virtual void reloadData();
    virtual void scanSettingFiles(const std::vector<platform::foundation::URL>& urls);
    void reviewReload() override;
    virtual void selectAction(int row);
    virtual void checkAction(QObject* sender);
    virtual void openAction(QObject* sender);
    virtual void backAction();
    virtual void addFilesAction();
    virtual void rightSelectAllAction(QObject* sender);
    virtual void rightSortAction(QObject* sender);
    virtual void cleanAction();

private:
    // "Deselect All" once every item not shredded successfully is checked.
    void updateSelectAll();

    std::optional<QPointer<FeaturesTabViewController>> tabViewController_;
    std::optional<QPointer<ShredderDoneViewController>> doneViewController_;
};

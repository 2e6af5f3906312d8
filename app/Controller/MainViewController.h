#pragma once

#include "Controller/FeatureCellClickedDelegate.h"
#include "Controller/FeatureModel.h"
#include "Controller/FeaturesObject.h"
#include "Controller/MainTabViewController.h"
#include "Controller/SuperControllers/SuperViewController.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "kit/View.h"

#include <QPointer>

#include <memory>
#include <vector>

// The main window's content: a title bar with the product name and the shown feature's title, the
// feature sidebar, and the container of the feature switcher (its first child controller). Row n
// of the sidebar is child n of the switcher and entry n of the settings' `featureItems`.
class MainViewController : public SuperViewController,
                           public FeatureCellClickedDelegate,
                           public SwitchThemeDelegate,
                           public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* leftSideCellName = "LeftSideItemCell";

    explicit MainViewController(QObject* parent = nullptr);
    ~MainViewController() override;

    QPointer<kit::View> topView;
    QPointer<kit::TextField> appNameLabel;
    QPointer<kit::TextField> featureTitle;
    QPointer<kit::TableView> leftSideScrollView;  // the sidebar table scrolls itself
    QPointer<kit::TableView> leftSideTableView;
    QPointer<kit::View> leftSideView;
    QPointer<kit::View> containerView;

    std::vector<std::shared_ptr<FeatureModel>> featuresData;
    std::unique_ptr<FeaturesObject> featuresObject;
    QPointer<MainTabViewController> tabController;
    int selectedFeatureIndex = 0;

    virtual void setView();
    void updateView() override;
    virtual void leftSideTableReload();
    void cellDidClicked(int index) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    using kit::ViewController::setView;

private:
    void setFeatureTitle(int row);
};

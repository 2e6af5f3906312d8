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

class ImageHoverButton;

#include <QMenu>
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
    // The main menu behind the title bar's menu button (there is no global menu bar to hold it). Its
    // items come from AppDelegate::mainMenuItems() and are made again at every setView(), so they
    // follow the language; their shortcuts work in the main window while the menu is closed.
    QPointer<ImageHoverButton> mainMenuButton;
    QPointer<QMenu> mainMenu;

    std::vector<std::shared_ptr<FeatureModel>> featuresData;
    std::unique_ptr<FeaturesObject> featuresObject;
    QPointer<MainTabViewController> tabController;
    int selectedFeatureIndex = 0;

    virtual void setView();
    void updateView() override;
    virtual void leftSideTableReload();
    void cellDidClicked(int index) override;
    // Opens the main menu under its button.
    virtual void mainMenuAction();
    // Acts on the query of a URL of the application's schemes: exactly "vantorscan" shows the system
    // junk feature (0) and starts its scan from its Home screen; any other query holding "uninstaller="
    // shows the uninstaller (3); anything else does nothing. A routed switch records no ":Open" event.
    // Never brings the window forward.
    virtual void router(const QString& query);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    using kit::ViewController::setView;

private:
    void setFeatureTitle(int row);
    // Moves the sidebar mark to `index`, makes it the selected feature and slides the switcher there;
    // `completion(index)` runs on the main queue after the slide.
    void switchFeature(int index, std::function<void(int)> completion);
    void routedAction(int target);
    void rebuildMainMenu();
};

#pragma once

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionCategoryDD.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionDetailDD.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ExtensionHomeViewController;
class FeaturesTabViewController;
namespace kit {
class Button;
class ImageView;
class PopUpButton;
class TableView;
class TextField;
}  // namespace kit

// The extensions tool's review screen: the scan's categories on the left, the chosen category's
// header and its extensions on the right, each with a switch that moves the extension into its
// folder's " Disabled" twin or back through the engine. The switch turns over only after a successful
// move. One move at a time (`isCleaning`); while one is in flight the screen reads no item: category
// and item choices are ignored and a sort choice or a theme or language refresh waits for the answer.
// Built from the builder view "ExtensionDoingViewController". Main thread only.
class ExtensionDoingViewController : public FeatureDoingViewController,
                                     public FilterDataDelegate,
                                     public SwitchThemeDelegate,
                                     public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "ExtensionDoingViewController";

    explicit ExtensionDoingViewController(QObject* parent = nullptr);

    QPointer<kit::TextField> titleLabel;
    QPointer<kit::Button> backBtn;
    QPointer<QWidget> leftScrollView;
    QPointer<kit::TableView> leftTableView;
    QPointer<kit::PopUpButton> rightPopupBtn;
    QPointer<QWidget> featureView;
    QPointer<kit::ImageView> featureImage;
    QPointer<kit::TextField> featureTitle;
    QPointer<kit::TextField> featureDescription;
    QPointer<QWidget> rightScrollView;
    QPointer<kit::TableView> rightTableView;
    std::unique_ptr<ExtensionCategoryDD> categoryInfoDD;
    std::unique_ptr<ExtensionDetailDD> detailInfoDD;
    bool isProcessing = false;
    std::map<int, QString> leftSortDict;
    std::map<int, QString> rightSortDict;

    FeaturesTabViewController* tabViewController();
    ExtensionHomeViewController* homeViewController();

    virtual void initData();
    void filterDataHandler(bool state) override;
    virtual void setSort();
    virtual void setView();
    void updateView() override;
    virtual void initLeftTableView();
    virtual void reloadCategoryData(std::vector<QVCategoryModelPtr> data = {});
    virtual void reloadDetailData(std::vector<kelvra::FileInformationPtr> data = {}, bool flag = false);
    virtual void categorySelectAction(int index);
    virtual void detailSelectAction(int index);
    virtual void sliderRunAction(QWidget* sender);
    virtual void backAction();
    virtual void rightSortAction();
    void reviewReload() override;

    // The header's opacity (0 hidden, 1 shown).
    qreal featureViewOpacity() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    static void registerNib();

private:
    // Runs `work` now, or once the move in flight has been answered.
    void whenNoMoveRuns(std::function<void()> work);
    void setFeatureViewOpacity(qreal opacity);

    std::optional<QPointer<FeaturesTabViewController>> tabViewController_;
    std::optional<QPointer<ExtensionHomeViewController>> homeViewController_;
    std::vector<std::function<void()>> afterMove_;
};

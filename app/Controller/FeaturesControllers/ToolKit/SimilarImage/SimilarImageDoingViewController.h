#pragma once

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "platform/foundation/URL.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class CheckButton;
class FeaturesTabViewController;
class PaddingButton;
class PhotoCollection;
class PhotoCollectionInfoDD;
class SimilarImageDoneViewController;
class SimilarImageFinderCateDD;
class SimilarImageHomeViewController;
class StartButton;
class QDialog;
class QLabel;
class QMenu;
namespace kit {
class Button;
class PopUpButton;
class TableView;
class TextField;
}  // namespace kit

// The similar-image tool's review screen: the groups of the last scan on the left (the chosen one
// marked), the chosen group's thumbnails on the right, the sort menus, Auto Select, Deselect All, the
// selection summary, Re-Scan and Clean. Every selection write (group box, picture click, Auto Select,
// Deselect All) runs in click order on the base's serial check queue, deciding there from what earlier
// clicks wrote; the screen follows on the main queue, and Clean waits while writes are pending. Auto
// Select and a group's box never tick a picture inside a photo library. The grid's context menu offers
// Reveal in Finder and Preview. Main thread only.
class SimilarImageDoingViewController : public FeatureDoingViewController,
                                        public FilterDataDelegate,
                                        public SwitchThemeDelegate,
                                        public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "SimilarImageDoingViewController";
    static constexpr const char* photoItemIdentifier = "photoItemIdentifier";

    explicit SimilarImageDoingViewController(QObject* parent = nullptr);
    ~SimilarImageDoingViewController() override;

    QPointer<kit::TextField> titleLabel;
    QPointer<kit::Button> backBtn;
    QPointer<kit::PopUpButton> leftPopupBtn;
    QPointer<QWidget> leftScrollView;
    QPointer<kit::TableView> leftTableView;
    QPointer<PaddingButton> autoSelectButton;
    QPointer<PaddingButton> deselectAllButton;
    QPointer<kit::PopUpButton> rightPopupBtn;
    QPointer<QWidget> rightScrollView;
    QPointer<PhotoCollection> rightCollectionView;
    QPointer<kit::TextField> selectedLabel;
    QPointer<kit::TextField> itemCountLabel;
    QPointer<kit::Button> rescanBtn;
    QPointer<StartButton> cleanBtn;

    std::unique_ptr<SimilarImageFinderCateDD> similarInfoDD;
    std::unique_ptr<PhotoCollectionInfoDD> collectionDetailInfoDD;
    std::optional<platform::foundation::URL> previewURL;
    std::map<int, QString> leftSortDict;
    std::map<int, QString> rightSortDict;
    // The preview window, made on first use and reused.
    QPointer<QDialog> previewDialog;

    FeaturesTabViewController* tabViewController();
    SimilarImageHomeViewController* homeViewController();
    SimilarImageDoneViewController* doneViewController();

    void initData();
    void filterDataHandler(bool state) override;
    void setSort(bool flag);
    void setView();
    void configureCollectionView();
    void updateView() override;
    void setSortAndSelectAll(bool state);
    void initLeftTableView();
    void updateSelectedInfo();
    void reloadCategoryData();
    void eraseTableData();
    void reloadCollectionDetailData(std::vector<kelvra::FileInformationPtr> data = {}, bool flag = false);
    void reviewReload() override;
    void categorySelectAction(int row);

    void categoryCheckAction(CheckButton* sender);
    void detailCheckAction(QObject* sender);
    void leftSortAction();
    void rightSortAction();
    void autoSelectAction();
    void deselectAllAction();
    void backAction();
    void rescanAction();
    void startOver();
    void cleanAction();
    void menuNeedsUpdate(QMenu* menu);
    void revealInFinder();
    void preview();
    void previewHandler(const platform::foundation::URL& url);

    // The summary text: "<selected> / <### Files Selected with the total>\n<bytes>".
    static QString selectionSummary(const std::vector<kelvra::FileInformationPtr>& groups);
    // The clean report: {"cate":[titles]} of the groups taking part.
    static std::string cleanReport(const std::vector<kelvra::FileInformationPtr>& groups);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    static void registerNib();

protected:
    void checkWritesPendingChanged(bool pending) override;

private:
    void showItemCount(std::size_t count);
    // Looks at theme or language changes that came while a clean was being handed over.
    bool restylePending_ = false;
    QPointer<QMenu> gridMenu_;
};

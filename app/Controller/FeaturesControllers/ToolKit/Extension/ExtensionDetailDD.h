#pragma once

#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionDetailCellView.h"
#include "Service/ScanService/RootScanService/FilterDataDelegate.h"
#include "engine/core/FileInformation.h"
#include "kit/TableView.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

// The extensions tool's item list: the chosen category's extensions filtered by `keyword` and sorted by
// name, each row with a switch that is on while the extension lies in its regular folder. A switch
// click goes to `sliderAction` with the switch; the list never turns a switch itself. Main thread only.
class ExtensionDetailDD : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    ExtensionDetailDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight, FilterDataDelegate* delegate,
                      std::function<void(int)> selectRowAction);

    std::vector<kelvra::FileInformationPtr> data;
    std::vector<kelvra::FileInformationPtr> filteredData;
    QString cellName = QString::fromLatin1(ExtensionDetailCellView::identifier);
    int rowHeight;
    QString sortDirection = QStringLiteral("Ascending");
    QString sortBy = QStringLiteral("Name");
    QString keyword;
    FilterDataDelegate* delegate;  // the review screen, which owns this list
    std::function<void(int)> selectRowAction;
    std::function<void(QWidget*)> sliderAction;
    int currentIndex = -1;
    std::map<int, QPointer<ExtensionDetailCellView>> rowCell;

    // A list with items replaces `data`; an empty one refreshes the items held. Filters, then sorts.
    virtual void reloadData(std::vector<kelvra::FileInformationPtr> newData);
    virtual void filterData(const QString& word);
    virtual void sort(const QString& by, const QString& with);
    virtual void eraseData();
    virtual void setCellView(ExtensionDetailCellView* cell, const kelvra::FileInformationPtr& info);

    // Whether an item lies in a " Disabled" twin folder (its switch is off).
    static bool isSwitchedOff(const kelvra::FileInformationPtr& info);

    void attach(kit::TableView& tableView);

    int numberOfRows(kit::TableView& tableView) override;
    int heightOfRow(kit::TableView& tableView, int row) override;
    QWidget* viewFor(kit::TableView& tableView, const kit::TableColumn* column, int row) override;
    bool shouldSelectRow(kit::TableView& tableView, int row) override;
    kit::TableRowView* rowViewForRow(kit::TableView& tableView, int row) override;
};

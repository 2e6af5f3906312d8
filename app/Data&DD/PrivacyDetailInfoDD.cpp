/*
 * Presents one browser's privacy records as a two-level outline of kinds and their records, on top
 * of DetailInfoDD. filterData rebuilds filteredData from data and reports to the delegate.
 * sortData reorders filteredData only, so each filter resets the order to that of data until
 * sortData runs again. Top-level rows come from the base class, a kind's rows come straight from
 * its childrens list, and updateCellView styles each row by its level.
 */
#include "Data&DD/PrivacyDetailInfoDD.h"

#include "Data&DD/ListOrder.h"
#include "Data&DD/PrivacyCategoryInfoDD.h"
#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "engine/core/SuperScanService.h"
#include "View/CheckButton.h"
#include "kit/Image.h"

#include <filesystem>

PrivacyDetailInfoDD::PrivacyDetailInfoDD(std::vector<kelvra::FileInformationPtr> data, int rowHeight,
                                         FilterDataDelegate* delegate, DetailCheckDelegate* detailCheckDelegate)
    : DetailInfoDD(std::move(data), rowHeight, delegate, detailCheckDelegate) {}

void PrivacyDetailInfoDD::filterData(const QString& word) {
    keyword = word;
    filteredData.clear();
    const QLocale locale;
    for (const auto& kind : data) {
        // Null kinds and kinds without records never appear, whatever the keyword.
        if (!kind || kind->childrens.empty()) {
            continue;
        }
        // Kind titles only: a record's title never makes its kind match.
        if (!keyword.isEmpty() &&
            !locale.toLower(QString::fromStdString(kind->title)).contains(locale.toLower(keyword))) {
            continue;
        }
        filteredData.push_back(kind);
    }
    // The delegate is told whether any kind is left, including when none is.
    if (delegate) delegate->filterDataHandler(!filteredData.empty());
}

void PrivacyDetailInfoDD::sortData(const QString& direction, const QString& by) {
    sortDirection = direction;
    sortBy = by;
    const bool ascending = direction == QLatin1String("Ascending");
    const QString key = by.toLower();
    if (key == QLatin1String("name")) {
        listorder::sortByTitle(filteredData, ascending, [](const auto& kind) -> const std::string& { return kind->title; });
    } else if (key == QLatin1String("size")) {
        listorder::sortBySize(filteredData, ascending,
                              [](const auto& kind) { return static_cast<std::int64_t>(kind->childrens.size()); });
    }
}

bool PrivacyDetailInfoDD::isItemExpandable(kit::OutlineView& /*outlineView*/, const kit::OutlineItem& item) {
    const auto node = recordOf(item);
    return node && !node->childrens.empty();
}

int PrivacyDetailInfoDD::numberOfChildren(kit::OutlineView& outlineView, const kit::OutlineItem& item) {
    // A null item is the root, so its rows come from the base class.
    if (!item) return DetailInfoDD::numberOfChildren(outlineView, item);
    return static_cast<int>(recordOf(item)->childrens.size());
}

kit::OutlineItem PrivacyDetailInfoDD::child(kit::OutlineView& outlineView, int index, const kit::OutlineItem& item) {
    if (!item) return DetailInfoDD::child(outlineView, index, item);
    const auto& records = recordOf(item)->childrens;
    // An index outside the records gives a null item instead of failing.
    return index >= 0 && index < static_cast<int>(records.size()) ? itemOf(records[static_cast<size_t>(index)]) : nullptr;
}

void PrivacyDetailInfoDD::updateCellView(DetailInfoCellView* cell, const kelvra::FileInformationPtr& info,
                                         kit::OutlineView& outlineView, const kit::OutlineItem& item) {
    if (cell->openBtn) {
        // Only a record with a file of its own (a download, a storage file) can be shown; web pages
        // and the placeholder cannot.
        std::error_code error;
        const bool file = !(info->url == kelvra::SuperScanService::defaultURL()) && info->url.isFileURL() &&
                          std::filesystem::exists(info->url.path(), error);
        cell->openBtn->setVisible(file);
    }
    const bool isKind = !info->childrens.empty();
    if (cell->checkBtn) {
        // Only a kind shows its stored state; a record's box is always drawn unticked.
        cell->checkBtn->setState(isKind ? int(info->state.load()) : 0);
    }
    const MyUI style = UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor"));
    if (outlineView.levelForItem(item) == 0) {
        if (cell->typeIcon) {
            // The icon is named by the title without spaces, so "Local Storage" becomes
            // "LocalStorage".
            cell->typeIcon->setImage(kit::Image::named(QString::fromStdString(info->title).remove(QLatin1Char(' '))));
            cell->typeIcon->show();
        }
        if (cell->sizeLabel) {
            cell->sizeLabel->setAttributedStringValue(UIUtil::instance().getAttributedString(
                PrivacyCategoryInfoDD::itemsText(static_cast<std::int64_t>(info->childrens.size())), style,
                kit::TextAlignment::Right));
        }
    } else {
        if (cell->typeIcon) cell->typeIcon->hide();
        if (cell->sizeLabel) {
            // An empty text clears anything a reused cell may still show from a kind row.
            cell->sizeLabel->setAttributedStringValue(
                UIUtil::instance().getAttributedString(QString(), style, kit::TextAlignment::Right));
        }
    }
    const QString title = LocalizationInfo::valueOf(QString::fromStdString(info->title));
    if (cell->nameLabel) {
        cell->nameLabel->setAttributedStringValue(
            UIUtil::instance().getAttributedString(title, style, kit::TextAlignment::Left));
        // The title is escaped so that markup in it shows as text, and white-space:pre keeps the
        // tip on one unwrapped line.
        cell->nameLabel->setToolTip(QStringLiteral("<p style='white-space:pre'>") + title.toHtmlEscaped() +
                                    QStringLiteral("</p>"));
    }
}

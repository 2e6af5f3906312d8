/*
 * Styles the browser rows of the privacy results on top of CategoryInfoDD. Each cell gets a record
 * count, an icon and a check box wired to checkAction, and empty browsers are dimmed, disabled and
 * unticked.
 */
#include "Data&DD/PrivacyCategoryInfoDD.h"

#include "Util/LocalizationInfo.h"
#include "View/CheckButton.h"
#include "kit/Backgrounds.h"
#include "kit/Image.h"

PrivacyCategoryInfoDD::PrivacyCategoryInfoDD(std::vector<QVCategoryModelPtr> data, int rowHeight,
                                             std::function<void(int)> selectRowAction)
    : CategoryInfoDD(std::move(data), rowHeight, std::move(selectRowAction)) {}

QString PrivacyCategoryInfoDD::itemsText(std::int64_t count) {
    // For 3 this gives "3 " followed by the localized "Items" word.
    return QString::number(count) + QLatin1Char(' ') + LocalizationInfo::valueOf(QStringLiteral("Items"));
}

void PrivacyCategoryInfoDD::setCellView(CategoryInfoCellView* cell, const QVCategoryModelPtr& info, int row) {
    const auto& category = info->categoryInformation;
    const bool selected = row == currentIndex;
    kit::ensureLayer(cell->backgroundView);
    cell->isNoImage = false;
    showLoaded(cell);
    if (category->size == 0) {
        cell->setAlphaValue(0.4);
        cell->isEnabled = false;
        category->state = 0;
        // The record's state is set to 0 as well as the box's.
        if (cell->checkButton) cell->checkButton->setState(0, selected);
    } else {
        cell->setAlphaValue(1.0);
        cell->isEnabled = true;
        if (cell->checkButton) cell->checkButton->setState(int(category->state.load()), selected);
    }
    cell->setSize(itemsText(category->size));
    const QString title = QString::fromStdString(category->title);
    const QString lower = title.toLower();
    if (cell->categoryIcon) {
        // The title is matched in lower case, so "Chrome" gives "chrome"; any other title uses
        // "browser".
        cell->categoryIcon->setImage(kit::Image::named(browerList.contains(lower) ? lower : QStringLiteral("browser")));
    }
    cell->setTitle(title);
    cell->changeStatus(selected);
    if (cell->checkButton) {
        // A reused cell keeps one connection, to this list.
        QObject::disconnect(cell->checkButton, &QAbstractButton::clicked, nullptr, nullptr);
        QPointer<CheckButton> button = cell->checkButton;
        // The button is the connection's context, so the connection ends with the button; the
        // QPointer check covers a call that arrives after it is gone.
        QObject::connect(button, &QAbstractButton::clicked, button, [this, button] {
            if (checkAction && button) checkAction(button);
        });
    }
}

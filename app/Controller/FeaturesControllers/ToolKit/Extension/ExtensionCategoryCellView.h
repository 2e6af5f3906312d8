#pragma once

#include "kit/ImageView.h"
#include "kit/TableCellView.h"
#include "kit/TextField.h"

#include <QPointer>
#include <QString>

// One row of the extensions tool's category list: the category's icon and translated title on a
// panel, in a normal and a chosen look. A category without items is dimmed and cannot be chosen.
class ExtensionCategoryCellView : public kit::TableCellView {
    Q_OBJECT
public:
    static constexpr const char* identifier = "CategoryInfoCell";

    explicit ExtensionCategoryCellView(QWidget* parent = nullptr);

    QPointer<QWidget> bgView;
    QPointer<kit::ImageView> iconView;
    QPointer<kit::TextField> titleLabel;
    bool isEnabled = true;
    QString iconString = QStringLiteral("Login");
    QString titleString;
    QString normalBackgroundColor = QStringLiteral("ToolKitPanelBackgroundColor");

    // Every configuration starts from an enabled cell with a layer-backed panel.
    void awakeFromNib() override;
    void changeStatus(bool newStatus);

    // The cell with its outlets, for the table's cell factory.
    static QWidget* makeLayout();
};

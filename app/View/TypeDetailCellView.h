#pragma once

#include <QPointer>
#include <QString>

#include "kit/TableCellView.h"
#include "kit/TextField.h"

// The cell of a category row of the large and old files outline: title and size on a panel, with a
// normal and a selected look that depend on nothing but the flag, in the style table's colours of the
// moment. Its layout is registered as "DetailCell" (registerLayout()).
class TypeDetailCellView : public kit::TableCellView {
    Q_OBJECT
public:
    explicit TypeDetailCellView(QWidget* parent = nullptr);

    QPointer<QWidget> backgroundView;
    QPointer<kit::TextField> titleLabel;
    QPointer<kit::TextField> sizeLabel;
    QString normalBackGroundColor = QStringLiteral("MainWindowBackgroundColor");

    void awakeFromNib() override;
    void setTitle(const QString& string);
    void setSizeLabel(const QString& string);
    void changeStatus(bool newStatus);

    static void registerLayout();
    static QWidget* makeLayout();
};

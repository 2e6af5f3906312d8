#pragma once

#include <QPointer>

#include "kit/TableCellView.h"
#include "kit/TextField.h"

// The cell of a group row ("By Type", "By Date", "By Size") of the large and old files outline: the
// group's title only. Its layout is registered as "TypeCell" (registerLayout()).
class TypeCellView : public kit::TableCellView {
    Q_OBJECT
public:
    explicit TypeCellView(QWidget* parent = nullptr);

    QPointer<kit::TextField> titleLabel;

    void setTitleLabel(const QString& string);

    static void registerLayout();
    static QWidget* makeLayout();
};

#pragma once

#include <QString>
#include <QVariant>

#include "kit/Builder.h"
#include "kit/Button.h"

// The three-state check box of the list rows, also the "Select All" buttons of the result screens.
// It never changes its own state on a click: owners decide and call one of its operations.
class CheckButton : public kit::Button, public kit::Awakable {
    Q_OBJECT
public:
    explicit CheckButton(QWidget* parent = nullptr);

    const QString uncheckunselect = QStringLiteral("UncheckUnselect");
    const QString uncheckselected = QStringLiteral("UncheckSelected");
    const QString checkedunselect = QStringLiteral("CheckedUnselect");
    const QString checkedselected = QStringLiteral("CheckedSelected");
    const QString mixedunselected = QStringLiteral("MixedUnselect");
    const QString mixedselected = QStringLiteral("MixedSelected");

    // An integer shows its check image (never the dark one) and leaves `state` alone; a value of
    // any other type changes nothing.
    void setState(const QVariant& state, bool isSelected = false);
    // `status` picks the selected variant; the dark image only in the mode "Dark".
    void changeImage(bool status, bool isCheck);
    void changeImage(bool status, int checkState);
    // Title beside the image: "Deselect All" for true.
    void changeState(bool state);
    // Title without image: "Select All" for true. Nothing restores the image position afterwards.
    void setSelectAllButtonState(bool state);

    void awakeFromNib() override;

private:
    void showImage(QString name);
    void showTitle(const QString& key);
};

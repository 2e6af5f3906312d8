#pragma once

#include "View/SliderSwitch.h"
#include "engine/core/FileInformation.h"
#include "kit/Button.h"
#include "kit/ImageView.h"
#include "kit/TableCellView.h"
#include "kit/TextField.h"

#include <QPointer>
#include <QString>

// One row of the extensions tool's item list: the extension's icon, name and on/off switch, in a
// normal and a chosen look. The reveal button stays hidden.
class ExtensionDetailCellView : public kit::TableCellView {
    Q_OBJECT
public:
    static constexpr const char* identifier = "DetailInfoCell";

    explicit ExtensionDetailCellView(QWidget* parent = nullptr);

    QPointer<QWidget> bgView;
    QPointer<kit::ImageView> iconView;
    QPointer<kit::TextField> titleLabel;
    QPointer<SliderSwitch> switchView;
    QPointer<kit::Button> openBtn;
    QString normalBackgroundColor = QStringLiteral("ToolKitPanelBackgroundColor");
    kelvra::FileInformationPtr info;

    void awakeFromNib() override;
    void changeStatus(bool newStatus);
    // Shows `info` in the file manager; "Fail to open" when there is none or the file is gone.
    void openAction();

    static QWidget* makeLayout();
};

#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "View/CheckButton.h"
#include "engine/core/FileInformation.h"
#include "kit/Button.h"
#include "kit/ImageView.h"
#include "kit/TableCellView.h"
#include "kit/TextField.h"

class DetailCheckDelegate;

// One file row of a results screen's detail outline: check box, icon, name, size and a button that shows
// the file in the file manager. The normal look and the current look are switched by changeStatus();
// while `isEnable` is false the cell keeps its look and ignores both buttons. Its layout is registered
// as "DetailInfoCell" (registerLayout()).
class DetailInfoCellView : public kit::TableCellView {
    Q_OBJECT
public:
    explicit DetailInfoCellView(QWidget* parent = nullptr);

    QPointer<QWidget> backgroundView;
    QPointer<CheckButton> checkBtn;
    QPointer<kit::ImageView> typeIcon;
    QPointer<kit::TextField> nameLabel;
    QPointer<kit::Button> openBtn;
    QPointer<kit::TextField> sizeLabel;
    kelvra::FileInformationPtr info;
    DetailCheckDelegate* delegate = nullptr;  // kept for the owner; the cell never calls it
    std::function<void(CheckButton*)> detailCheckAction;
    bool isEnable = true;
    bool status = false;

    // Cheap and idempotent: the list calls it every time it hands the cell out.
    void awakeFromNib() override;
    void changeStatus(bool status);
    void changeCheckState();
    void checkAction(CheckButton* sender);
    // Shows the file selected in the file manager (never opens it); a path that is gone is logged.
    void openAction();

    static void registerLayout();
    static QWidget* makeLayout();

private:
    int infoState() const;
};

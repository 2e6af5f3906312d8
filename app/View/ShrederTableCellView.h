#pragma once

#include "View/CheckButton.h"
#include "kit/Button.h"
#include "kit/ImageView.h"
#include "kit/TableCellView.h"
#include "kit/TextField.h"

#include <QPointer>

#include <functional>

// One row of the shredder's list: background panel, check box, icon, full path, size (or the shred
// result) and an open button. Two looks, selected and not; assigning `status` applies one. Clicks on
// the check box and the open button go to `checkAction` and `openAction` with the button as sender.
// Its layout is registered as "ShrederInfoCell". Main thread only.
class ShrederTableCellView : public kit::TableCellView {
    Q_OBJECT
public:
    static constexpr const char* identifier = "ShrederInfoCell";

    explicit ShrederTableCellView(QWidget* parent = nullptr);

    QPointer<QWidget> bgView;
    QPointer<CheckButton> checkButton;
    QPointer<kit::ImageView> icon;
    QPointer<kit::TextField> pathLabel;
    QPointer<kit::TextField> sizeLabel;
    QPointer<kit::Button> openButton;
    std::function<void(QObject*)> checkAction;
    std::function<void(QObject*)> openAction;

    bool status() const { return status_; }
    // Restyles the row for the new value, also when it does not change.
    void setStatus(bool status);

    void awakeFromNib() override;
    void checkButtonClicked();
    void openButtonClicked();

    // The cell's alpha: an opacity effect below 1, none at 1.
    void setAlphaValue(qreal alpha);
    qreal alphaValue() const;


    static void registerLayout();
    static QWidget* makeLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();

    bool status_ = false;
};

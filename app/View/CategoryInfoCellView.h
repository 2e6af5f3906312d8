#pragma once

#include <QPointer>
#include <QString>

#include "View/CheckButton.h"
#include "kit/ImageView.h"
#include "kit/Spinner.h"
#include "kit/TableCellView.h"
#include "kit/TextField.h"

// One row of a results screen's category list: background panel, check box, icon, name, size and a
// spinner while the category loads. Two looks, selected (the current category) and unselected; the
// list fills the content and the screen switches the look. Its layout is registered as
// "CategoryInfoCell" (registerLayout()).
class CategoryInfoCellView : public kit::TableCellView {
    Q_OBJECT
public:
    explicit CategoryInfoCellView(QWidget* parent = nullptr);

    QPointer<QWidget> backgroundView;
    QPointer<CheckButton> checkButton;
    QPointer<kit::ImageView> categoryIcon;
    QPointer<kit::TextField> categoryTitle;
    QPointer<kit::TextField> categorySize;
    QPointer<kit::Spinner> spinningIcon;
    bool isProcessing = true;
    QString iconString = QStringLiteral("UserLog");
    bool isNoImage = true;
    bool isEnabled = true;
    QString normalBackGroundColor = QStringLiteral("MainWindowBackgroundColor");

    // The loading look; cheap and idempotent, as the list calls it every time it hands the cell out.
    void awakeFromNib() override;
    void setTitle(const QString& string);
    void setSize(const QString& string);
    void changeStatus(bool newStatus);
    // changeStatus, then the check box redrawn for that look with its current state.
    void changeViewStatus(bool newStatus);

    // The cell's alpha: an opacity effect below 1, none at 1.
    void setAlphaValue(qreal alpha);
    qreal alphaValue() const;

    // Registers the layout under "CategoryInfoCell" with the builder (once).
    static void registerLayout();
    static QWidget* makeLayout();

private:
    void setBackground(const QString& style);
};

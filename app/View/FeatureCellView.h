#pragma once

#include "Controller/FeatureCellClickedDelegate.h"
#include "Controller/FeatureModel.h"
#include "kit/Layer.h"
#include "kit/TableCellView.h"
#include "kit/TextField.h"
#include "kit/View.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>

// One sidebar row: icon, title, and a background that fades in with a 4-point bar at its left edge
// while the row is selected. The light look when the style table's mode is "Light", else the dark
// one. awakeFromNib() rebuilds the whole look from `data`. Main thread only.
class FeatureCellView : public kit::TableCellView {
    Q_OBJECT
public:
    static constexpr const char* backgroundAnimationKey = "bgviewLayerBackgroundColorAnimation";

    explicit FeatureCellView(QWidget* parent = nullptr);

    QPointer<kit::View> bgView;
    QPointer<QLabel> iconView;
    QPointer<kit::TextField> label;
    QPointer<QPushButton> selectButton;
    kit::LayerPtr bgBorderLayer;
    std::shared_ptr<FeatureModel> data;
    int index = -1;
    FeatureCellClickedDelegate* delegate = nullptr;  // not owned

    bool isSelected() const { return isSelected_; }
    // Every assignment, also of the same value, runs the selection look (and its fade) again.
    void setIsSelected(bool selected);

    // The image name the icon shows now.
    QString iconName() const { return iconName_; }

    void awakeFromNib() override;
    virtual void iconButtonClickAction();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isLight() const;
    QString stem() const;
    void setIcon(const QString& name);
    void setTitleColor(const QString& colorStyle);
    void createAnimateLayer();
    void updateAnimateBgLayer(bool status);
    // The bar, icon and title of the hovered or selected look (true) or the normal one.
    void applyHighlight(bool highlighted);

    bool isSelected_ = false;
    QString iconName_;
};

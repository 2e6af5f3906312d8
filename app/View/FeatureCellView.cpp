/*
 * Draws one tile of the feature list: a background view, a centred icon under a clear button, and
 * a title. Hover and selection share applyHighlight, which swaps the icon variant, the title
 * colour and a 4-point left border. In light mode that border is a plain colour; in other modes it
 * is a gradient that stays hidden until highlighted. Selection fades the background in or out, and
 * a click on the tile or on its icon reports `index` to the delegate.
 */
#include "View/FeatureCellView.h"

#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Backgrounds.h"
#include "kit/GradientLayer.h"
#include "kit/HoverTracker.h"
#include "kit/Image.h"

#include <QMouseEvent>

namespace {

constexpr int kIconSide = 40;

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

}  // namespace

FeatureCellView::FeatureCellView(QWidget* parent) : kit::TableCellView(parent) {
    bgView = kit::View::make();
    bgView->setParent(this);
    bgView->setObjectName(QStringLiteral("bgView"));
    iconView = new QLabel(this);
    iconView->setObjectName(QStringLiteral("iconView"));
    iconView->setAlignment(Qt::AlignCenter);
    label = new kit::TextField(this);
    label->setObjectName(QStringLiteral("label"));
    selectButton = new QPushButton(this);
    selectButton->setObjectName(QStringLiteral("selectButton"));
    selectButton->setFlat(true);
    selectButton->setFocusPolicy(Qt::NoFocus);
    // The button only catches clicks on the icon; the stylesheet keeps it invisible.
    selectButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(selectButton, &QPushButton::clicked, this, [this] { iconButtonClickAction(); });
    // A placeholder, so resizeEvent and a hover before awakeFromNib find a layer.
    bgBorderLayer = kit::Layer::make();
    kit::HoverTracker::attach(
        this, [this] { applyHighlight(true); },
        [this] {
            // Leaving restores the plain look only for an unselected tile, so the selected one
            // stays highlighted.
            if (!isSelected_) {
                applyHighlight(false);
            }
        });
    resize(180, 94);
}

bool FeatureCellView::isLight() const {
    return UIInfo::defaults().mode() == QStringLiteral("Light");
}

QString FeatureCellView::stem() const {
    return data ? data->imageStem() : QString();
}

void FeatureCellView::setIcon(const QString& name) {
    iconName_ = name;
    const kit::Image image = kit::Image::named(name);
    if (image.isNull()) {
        iconView->clear();
        return;
    }
    // Scaled proportionally down into the icon's frame, never up.
    QSize size = image.size().isValid() ? image.size() : QSize(kIconSide, kIconSide);
    // For example, an 80 by 60 image becomes 40 by 30, while a 32 by 32 one stays as it is.
    if (size.width() > kIconSide || size.height() > kIconSide) {
        size.scale(kIconSide, kIconSide, Qt::KeepAspectRatio);
    }
    iconView->setPixmap(image.pixmap(size, devicePixelRatioF()));
}

void FeatureCellView::setTitleColor(const QString& colorStyle) {
    // Restyles the text the label already holds, so the title must be set first.
    label->setAttributedStringValue(UIUtil::instance().getAttributedString(
        label->stringValue(), QStringLiteral("Font#12"), colorStyle, kit::TextAlignment::Center));
}

void FeatureCellView::resizeEvent(QResizeEvent* event) {
    kit::TableCellView::resizeEvent(event);
    // The icon is 40 points square, centred horizontally, with the button laid over it.
    bgView->setGeometry(rect());
    iconView->setGeometry((width() - kIconSide) / 2, 14, kIconSide, kIconSide);
    selectButton->setGeometry(iconView->geometry());
    label->setGeometry(4, 60, width() - 8, 22);
    // The strip and its gradient follow the new height.
    if (bgBorderLayer) {
        bgBorderLayer->setFrame(QRectF(0, 0, 4, bgView->height()));
        for (const auto& gradient : bgBorderLayer->sublayers()) {
            gradient->setFrame(QRectF(0, 0, 4, bgView->height()));
        }
    }
}

void FeatureCellView::awakeFromNib() {
    kit::TableCellView::awakeFromNib();
    kit::setBackground(this, UIInfo::defaults().nsColor(QStringLiteral("LeftSideBackgroundColor")));
    setIcon(isLight() ? stem() : stem() + QStringLiteral("Dark"));
    const QString title = LocalizationInfo::valueOf(data ? data->name : QString());
    label->setStringValue(title);
    setAccessibleName(title);
    setTitleColor(QStringLiteral("MainTextColor"));
    // Rebuilt on every awake, so a mode change between uses gets the matching border.
    createAnimateLayer();
    updateAnimateBgLayer(isSelected_);
}

void FeatureCellView::createAnimateLayer() {
    const kit::LayerPtr layer = bgView->layer();
    layer->setMasksToBounds(true);
    layer->setBackgroundColor(
        withAlpha(UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")), 0));
    if (bgBorderLayer) {
        bgBorderLayer->removeFromSuperlayer();
    }
    bgBorderLayer = kit::Layer::make();
    bgBorderLayer->setAnchorPoint(QPointF(0, 0));
    bgBorderLayer->setFrame(QRectF(0, 0, 4, bgView->height()));
    bgBorderLayer->setPosition(QPointF(0, 0));
    // Dark mode gets a gradient sublayer shown only while highlighted; light mode colours the
    // strip itself, clear until highlighted.
    if (!isLight()) {
        // Cocoa's (0, 1) → (0, 0) runs top to bottom; in Qt's y-down space that is (0, 0) → (0, 1).
        auto gradient = UIUtil::instance().getGradientLayer(
            bgBorderLayer->frame(), UIInfo::defaults().nsGradualColor(QStringLiteral("MainGradualColors")),
            {0.0, 1.0}, QPointF(0, 0), QPointF(0, 1));
        gradient->setHidden(true);
        gradient->setAnchorPoint(QPointF(0, 0));
        gradient->setPosition(QPointF(0, 0));
        bgBorderLayer->addSublayer(gradient);
    } else {
        bgBorderLayer->setBackgroundColor(
            withAlpha(UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor")), 0));
    }
    layer->addSublayer(bgBorderLayer);
}

void FeatureCellView::applyHighlight(bool highlighted) {
    if (isLight()) {
        const QColor hover = UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor"));
        bgBorderLayer->setBackgroundColor(highlighted ? hover : withAlpha(hover, 0));
        setIcon(highlighted ? stem() + QStringLiteral("Hover") : stem());
        setTitleColor(highlighted ? QStringLiteral("MainTextHoverColor") : QStringLiteral("MainTextColor"));
    } else {
        // The placeholder border has no sublayer, hence the check.
        if (!bgBorderLayer->sublayers().empty()) {
            bgBorderLayer->sublayers().front()->setHidden(!highlighted);
        }
        setIcon(highlighted ? stem() + QStringLiteral("HoverDark") : stem() + QStringLiteral("Dark"));
        setTitleColor(highlighted ? QStringLiteral("FeatureTextHoverColorDark")
                                  : QStringLiteral("MainTextColor"));
    }
    bgView->update();
}

void FeatureCellView::updateAnimateBgLayer(bool status) {
    const kit::LayerPtr layer = bgView->layer();
    // Earlier fades are dropped, so a quick reselect starts from the given colours instead of
    // stacking.
    layer->removeAllAnimations();
    const QColor shown = UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor"));
    const QColor clear = withAlpha(shown, 0);
    // Selecting fades from clear to the window colour over 500 ms, and deselecting runs the
    // reverse.
    kit::Animation fade = kit::Animation::basic(QStringLiteral("backgroundColor"), status ? clear : shown,
                                                status ? shown : clear, 500);
    fade.timing = kit::TimingFunction::EaseInEaseOut;
    fade.holdingFinalValue();
    // The border, icon and title change at once; only the background is animated.
    applyHighlight(status);
    layer->addAnimation(fade, QString::fromLatin1(backgroundAnimationKey));
}

void FeatureCellView::setIsSelected(bool selected) {
    updateAnimateBgLayer(selected);
    // Stored after the update; the hover tracker reads it to decide whether leaving clears the
    // highlight.
    isSelected_ = selected;
}

void FeatureCellView::mousePressEvent(QMouseEvent* event) {
    // The base still handles the press; accepting keeps it from reaching the list behind.
    kit::TableCellView::mousePressEvent(event);
    event->accept();
    if (delegate) {
        delegate->cellDidClicked(index);
    }
}

void FeatureCellView::iconButtonClickAction() {
    // Same report as a tile click, because the icon button takes the click before the tile sees
    // it.
    if (delegate) {
        delegate->cellDidClicked(index);
    }
}

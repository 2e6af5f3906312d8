/*
 * Draws a clickable title with an optional image, over a lazily made layer that paints background
 * and sublayers beneath the content. The title's measured size and QTextLayout are cached in
 * titleLayout_; retitleLayout keeps the previous title's cache in previousTitleLayout_ so
 * switching back and forth reuses it, and font changes clear both. sizeHint and imageRect both
 * read titleSize, and paintEvent rebuilds the layout only when width or alignment changed.
 */
#include "kit/Button.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "kit/TextField.h"

namespace kit {

namespace {

constexpr int kImageSpacing = 4;

}  // namespace

Button::Button(QWidget* parent) : QAbstractButton(parent) {
    // Clicks do not take keyboard focus.
    setFocusPolicy(Qt::NoFocus);
}

LayerPtr Button::layer() {
    // Made on first request with a frame matching the current size, then repainted so the
    // background shows.
    if (!layer_) {
        layer_ = Layer::make();
        layer_->setFrame(QRectF(QPointF(0, 0), size()));
        layer_->setHost(this);
        update();
    }
    return layer_;
}

void Button::setWantsLayer(bool wants) {
    if (wants) {
        layer();
    } else if (layer_) {
        // Detaches the layer from this widget before dropping the reference.
        layer_->setHost(nullptr);
        layer_.reset();
        update();
    }
}

void Button::setTitle(const QString& title) {
    setAttributedTitle(AttributedString(title));
}

void Button::setAttributedTitle(const AttributedString& title) {
    // An equal title keeps the caches and geometry as they are.
    if (title == title_) return;
    title_ = title;
    retitleLayout();
    // QAbstractButton's text feeds accessibility and mnemonics; it is never drawn.
    QAbstractButton::setText(title_.string());
    updateGeometry();
    update();
}

void Button::setImage(const Image& image) {
    // No image for one that has none (a title-only button told so again) asks for no new layout.
    if (image.isNull() && image_.isNull() && image.name() == image_.name()) return;
    image_ = image;
    updateGeometry();
    update();
}

void Button::setImagePosition(ImagePosition position) {
    if (position == imagePosition_) return;
    imagePosition_ = position;
    updateGeometry();
    update();
}

void Button::setImageScaling(ImageScaling scaling) {
    imageScaling_ = scaling;
    // Scaling only changes how the image fits when drawn; sizeHint uses the unscaled image size,
    // so geometry is not updated.
    update();
}

void Button::setState(int state) {
    state_ = state;
    update();
}

bool Button::drawsImage() const {
    return imagePosition_ != ImagePosition::NoImage && !image_.isNull();
}

bool Button::drawsTitle() const {
    return imagePosition_ != ImagePosition::ImageOnly && !title_.isEmpty();
}

void Button::forgetTitleLayout() {
    // A new font invalidates the cached size and layout of both titles; the current title is kept
    // for the match in retitleLayout.
    titleLayout_ = {};
    titleLayout_.title = title_;
    previousTitleLayout_ = {};
}

void Button::retitleLayout() {
    // Example: title A, then B, then A again; the second change swaps A's saved cache back in and
    // keeps it because its title matches. Any other title starts an empty cache.
    std::swap(titleLayout_, previousTitleLayout_);
    if (titleLayout_.title == title_) return;
    titleLayout_ = {};
    titleLayout_.title = title_;
}

QSizeF Button::titleSize() const {
    if (!drawsTitle()) return {0, 0};
    if (titleLayout_.size) return *titleLayout_.size;
    // The line height is the tallest of the button's font and every run font.
    qreal height = QFontMetricsF(font()).height();
    for (const auto& run : title_.runs()) {
        if (run.attributes.font) height = std::max(height, QFontMetricsF(*run.attributes.font).height());
    }
    // Cached until the title or font changes.
    titleLayout_.size = QSizeF(attributedStringWidth(title_, font()), height);
    return *titleLayout_.size;
}

QRect Button::imageRect() const {
    if (!drawsImage()) return {};
    const QSizeF text = titleSize();
    const int textWidth = int(std::ceil(text.width()));
    const int spacing = textWidth > 0 ? kImageSpacing : 0;
    // The image may use the width left after the title and spacing. Example: width 100, title 40:
    // room is 56 wide; an image scaled to 20 gives content 64 and left 18, and paintEvent starts
    // the title at 42.
    const QSize room(std::max(0, width() - textWidth - spacing), height());
    const QSize size = scaledImageSize(image_.size(), room, imageScaling_);
    const int contentWidth = size.width() + spacing + textWidth;
    const int left = (width() - contentWidth) / 2;
    return {QPoint(left, (height() - size.height()) / 2), size};
}

QSize Button::sizeHint() const {
    const QSizeF text = titleSize();
    QSize size(int(std::ceil(text.width())), int(std::ceil(text.height())));
    if (drawsImage()) {
        const QSize image = image_.size();
        // Spacing counts only when a title sits beside the image; the image's unscaled size is
        // used.
        size.setWidth(size.width() + image.width() + (size.width() > 0 ? kImageSpacing : 0));
        size.setHeight(std::max(size.height(), image.height()));
    }
    return size;
}

void Button::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The layer is painted first so image and title lie on top; restoring the painter keeps its
    // opacity from dimming the content.
    if (layer_ && !layer_->isHidden()) {
        clipToRootLayer(painter, *layer_);
        painter.save();
        painter.setOpacity(layer_->presentationValue(QStringLiteral("opacity")).toReal());
        layer_->paintBackground(painter);
        layer_->paintSublayers(painter);
        painter.restore();
    }
    QRect textRect = rect();
    if (drawsImage()) {
        const QRect target = imageRect();
        painter.drawPixmap(target, image_.pixmap(target.size(), devicePixelRatioF()));
        // Beside an image the title follows it directly; the pair is centred together.
        if (drawsTitle()) textRect = QRect(target.right() + 1 + kImageSpacing, 0, width(), height());
    }
    if (!drawsTitle()) return;

    // Beside an image the title is left-aligned so it follows the image; otherwise the first run's
    // paragraph alignment applies, or centred without one.
    const TextAlignment alignment = drawsImage()            ? TextAlignment::Left
                                    : title_.paragraphStyle() ? title_.paragraphStyle()->alignment
                                                              : TextAlignment::Center;
    TitleLayout& laid = titleLayout_;
    // Title and font changes clear the cached layout in retitleLayout and forgetTitleLayout; here
    // it is also rebuilt when the text width or alignment differ.
    if (!laid.layout || laid.width != textRect.width() || laid.alignment != alignment) {
        laid.layout = std::make_unique<QTextLayout>(title_.string(), font());
        laid.layout->setFormats(textLayoutFormats(title_));
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(toQtAlignment(alignment));
        laid.layout->setTextOption(option);
        laid.layout->beginLayout();
        QTextLine line = laid.layout->createLine();
        // A single unwrapped line as wide as the text rectangle; the alignment places the text
        // within it.
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
        laid.layout->endLayout();
        laid.width = textRect.width();
        laid.alignment = alignment;
    }
    const QTextLine line = laid.layout->lineAt(0);
    // Runs without a colour draw in the platform's default text colour, whatever the palette says.
    painter.setPen(Qt::black);
    // Centres the line vertically in the text rectangle.
    laid.layout->draw(&painter, QPointF(textRect.left(), textRect.top() + (textRect.height() - line.height()) / 2));
}

bool Button::event(QEvent* event) {
    // setFont() straight on the button, or a font handed down from its parent.
    if (event->type() == QEvent::FontChange) forgetTitleLayout();
    if (event->type() == QEvent::Resize && layer_) {
        // Keeps the layer's frame at the button's size.
        layer_->setFrame(QRectF(QPointF(0, 0), size()));
    }
    return QAbstractButton::event(event);
}

}  // namespace kit

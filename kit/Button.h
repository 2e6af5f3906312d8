#pragma once

#include <QAbstractButton>
#include <QTextLayout>

#include <memory>
#include <optional>

#include "kit/AttributedString.h"
#include "kit/Image.h"
#include "kit/Layer.h"

namespace kit {

// Where a button draws its image relative to its title.
enum class ImagePosition : int { NoImage = 0, ImageOnly = 1, ImageLeft = 2 };

// The base of the custom buttons. It owns its root layer (ensureLayer answers it) and paints the
// layer tree first, then its image and attributed title over it. The title is plain text, never markup,
// and its colours come from the attributed title only, never from the palette: the screens style every
// button from the style table. `state` is an integer the owner sets; it is not limited to the check
// states and never changes on a click.
class Button : public QAbstractButton, public LayerOwner {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);

    LayerPtr layer() override;
    bool wantsLayer() const override { return layer_ != nullptr; }
    // False drops the root layer and its sublayers; true makes a fresh one when there is none.
    void setWantsLayer(bool wants);

    QString title() const { return title_.string(); }
    // The title as plain text without attributes (drawn in black in the button's font).
    void setTitle(const QString& title);
    const AttributedString& attributedTitle() const { return title_; }
    void setAttributedTitle(const AttributedString& title);

    const Image& image() const { return image_; }
    void setImage(const Image& image);
    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition position);
    ImageScaling imageScaling() const { return imageScaling_; }
    void setImageScaling(ImageScaling scaling);

    int state() const { return state_; }
    void setState(int state);

    // Where the image is drawn in the current geometry; empty when none is drawn.
    QRect imageRect() const;

    // The intrinsic content size: the title's width and line height, the image beside it.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool drawsImage() const;
    bool drawsTitle() const;
    QSizeF titleSize() const;
    // The title's measure and laid-out line are kept until the title or the font changes: a button is
    // painted far more often than it is retitled.
    void forgetTitleLayout();
    void retitleLayout();

    LayerPtr layer_;
    AttributedString title_;
    Image image_;
    ImagePosition imagePosition_ = ImagePosition::ImageLeft;
    ImageScaling imageScaling_ = ImageScaling::ProportionallyDown;
    int state_ = 0;
    // What the title was laid out as; a button flipping between two titles ("Select All", "Deselect
    // All") keeps the other one's too. `titleLayout_.title` is always `title_`.
    struct TitleLayout {
        AttributedString title;
        std::optional<QSizeF> size;
        std::unique_ptr<QTextLayout> layout;
        int width = -1;
        TextAlignment alignment = TextAlignment::Natural;
    };
    mutable TitleLayout titleLayout_;
    TitleLayout previousTitleLayout_;
};

}  // namespace kit

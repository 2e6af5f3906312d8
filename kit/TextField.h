#pragma once

#include "kit/AttributedString.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;
class QTextLayout;

namespace kit {

// Line-break modes with the toolkit's raw values.
enum class LineBreakMode : int {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

// Replaces the cut-off part of `text` with "…" so that it fits `width` pixels, keeping the beginning
// (tail), the end (head) or both (middle). Cuts only between grapheme clusters; the ellipsis takes the
// attributes of the character next to it. Returns the text unchanged when it fits.
AttributedString elideAttributedString(const AttributedString& text, const QFont& baseFont, qreal width,
                                       LineBreakMode mode);
// The laid-out width of one line of `text`, runs without a font using `baseFont`.
qreal attributedStringWidth(const AttributedString& text, const QFont& baseFont);

// The text field and label of the screens. It paints its attributed value itself, so outside texts
// (file names, titles) are never interpreted as markup. A single-line field elides by its line-break
// mode and shows the whole text as a tooltip only while it is elided. An editable field edits its
// plain text in an embedded line edit.
class TextField : public QWidget {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);
    explicit TextField(const QString& text, QWidget* parent = nullptr);
    ~TextField() override;

    QString stringValue() const { return value_.string(); }
    // Keeps the field's own font, colour and alignment; attributes of an earlier value are dropped.
    void setStringValue(const QString& text);
    const AttributedString& attributedStringValue() const { return value_; }
    void setAttributedStringValue(const AttributedString& value);

    QString placeholderString() const { return placeholder_.string(); }
    void setPlaceholderString(const QString& text);
    const AttributedString& placeholderAttributedString() const { return placeholder_; }
    void setPlaceholderAttributedString(const AttributedString& value);

    QFont textFont() const { return font(); }
    void setTextFont(const QFont& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment);

    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    bool usesSingleLineMode() const { return singleLine_; }
    void setUsesSingleLineMode(bool singleLine);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable);
    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);

    // Colours of the caret/text and of the selection while editing. Selected text that would not
    // stand out from `selectionBackground` is drawn in black or white instead, whichever contrasts more.
    void setEditingColors(const QColor& text, const QColor& selectionBackground);
    QColor selectedTextColor() const { return selectedTextColor_; }
    QColor selectionBackgroundColor() const { return selectionBackground_; }

    // True while the painted value is cut off (single-line modes only).
    bool isTruncated() const;
    AttributedString displayedString() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the text of an editable field.
    void textDidChange(const QString& text);
    // Return pressed in an editable field.
    void action();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    AttributedString withOwnAttributes(const QString& text) const;
    qreal availableWidth() const;
    void refresh();
    void forgetLayout();
    void applyEditorPalette();

    AttributedString value_;
    AttributedString placeholder_;
    QColor textColor_;
    TextAlignment alignment_ = TextAlignment::Natural;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
    bool singleLine_ = true;
    bool editable_ = false;
    bool selectable_ = false;
    bool bordered_ = false;
    QColor selectedTextColor_;
    QColor selectionBackground_;
    QLineEdit* editor_ = nullptr;
    // What the last paint laid out (and whether the value is cut off), kept until the text, its font,
    // colour or alignment or the modes change, or the width differs: shaping text costs more than
    // drawing it, and lists paint the same rows again and again.
    mutable std::optional<bool> truncated_;
    mutable qreal truncatedAt_ = 0;  // the available width truncated_ holds for
    std::unique_ptr<QTextLayout> layout_;
    qreal layoutWidth_ = 0;
    qreal layoutHeight_ = 0;
};

// WCAG contrast ratio of two opaque colours, from 1 (same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// `preferred` when it contrasts at least `minimum` with `background`, else black or white.
QColor readableColor(const QColor& preferred, const QColor& background, double minimum = 3.0);

}  // namespace kit

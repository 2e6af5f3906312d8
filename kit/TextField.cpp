/*
 * Shows an AttributedString as a label or, once made editable, through a child QLineEdit laid over
 * the whole widget. Setters update value_ and call refresh, which drops the cached truncation
 * answer and text layout, syncs the editor, and requests geometry and a repaint. Truncation is
 * measured as one unwrapped line. Eliding searches for the most grapheme clusters whose elided
 * form fits. paintEvent builds a QTextLayout once per available width and reuses it until the
 * width changes or a setter forgets it. Selection colours are chosen by the WCAG
 * relative-luminance contrast ratio.
 */
#include "kit/TextField.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Left and right padding in pixels, taken off the width twice.
constexpr int kHorizontalInset = 2;
const QString kEllipsis = QStringLiteral("\u2026");

// Returns cluster boundaries from 0 through text.size(), so the cluster count is the list size
// minus one. "abc" gives 0,1,2,3; an empty string gives only 0, so zero clusters.
QVector<int> graphemeBoundaries(const QString& text) {
    QVector<int> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = 0; position >= 0; position = finder.toNextBoundary())
        result.push_back(int(position));
    if (result.isEmpty() || result.back() != text.size()) result.push_back(int(text.size()));
    return result;
}

// The ellipsis borrows the attributes of the character at the cut, clamped into range, so it
// matches the surrounding font and colour. Empty text gives a plain ellipsis.
AttributedString ellipsisLike(const AttributedString& text, int index) {
    AttributedString ellipsis(kEllipsis);
    if (text.length() > 0) ellipsis.addAttributes(text.attributesAt(std::clamp(index, 0, text.length() - 1)));
    return ellipsis;
}

// `kept` counts whole clusters. Head mode keeps the last `kept` clusters. Tail mode keeps the
// first `kept` clusters. Middle mode gives the head the larger half: kept 5 keeps 3 head and 2
// tail clusters.
AttributedString elidedCandidate(const AttributedString& text, const QVector<int>& bounds, int kept,
                                 LineBreakMode mode) {
    const int clusters = int(bounds.size()) - 1;
    AttributedString result;
    if (mode == LineBreakMode::TruncatingHead) {
        const int from = bounds[clusters - kept];
        result = ellipsisLike(text, from);
        result.append(text.substring(from, text.length() - from));
    } else if (mode == LineBreakMode::TruncatingMiddle) {
        const int headClusters = (kept + 1) / 2;
        const int headEnd = bounds[headClusters];
        const int tailStart = bounds[clusters - (kept - headClusters)];
        result = text.substring(0, headEnd);
        result.append(ellipsisLike(text, std::max(headEnd - 1, 0)));
        result.append(text.substring(tailStart, text.length() - tailStart));
    } else {
        const int cut = bounds[kept];
        result = text.substring(0, cut);
        result.append(ellipsisLike(text, std::max(cut - 1, 0)));
    }
    return result;
}

QString plainToolTip(const QString& text) {
    // Tool tips guess rich text from the content; escaping inside an explicit document keeps a file
    // name such as "<b>x" literal.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Same text, fonts and paragraph styles run by run: only colours differ, so the width is the same.
bool sameWidth(const AttributedString& a, const AttributedString& b) {
    // Different text or a different number of runs is treated as a different width.
    if (a.string() != b.string() || a.runs().size() != b.runs().size()) return false;
    for (qsizetype i = 0; i < a.runs().size(); ++i) {
        const auto& x = a.runs()[i];
        const auto& y = b.runs()[i];
        if (x.location != y.location || x.length != y.length || x.attributes.font != y.attributes.font) return false;
        const auto& p = x.attributes.paragraphStyle;
        const auto& q = y.attributes.paragraphStyle;
        if (p.has_value() != q.has_value()) return false;
        if (p && (p->alignment != q->alignment || p->tailIndent != q->tailIndent)) return false;
    }
    return true;
}

}  // namespace

// Lays the whole string out on one unwrapped line and returns its natural width; empty text is 0.
qreal attributedStringWidth(const AttributedString& text, const QFont& baseFont) {
    if (text.isEmpty()) return 0;
    QTextLayout layout(text.string(), baseFont);
    layout.setFormats(textLayoutFormats(text));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setNumColumns(text.length());
    layout.endLayout();
    return line.naturalTextWidth();
}

AttributedString elideAttributedString(const AttributedString& text, const QFont& baseFont, qreal width,
                                       LineBreakMode mode) {
    const bool truncating = mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingTail ||
                            mode == LineBreakMode::TruncatingMiddle;
    // Non-truncating modes, and text that already fits, come back unchanged, so no boundaries are
    // computed.
    if (!truncating || attributedStringWidth(text, baseFont) <= width) return text;
    const QVector<int> bounds = graphemeBoundaries(text.string());
    const int clusters = int(bounds.size()) - 1;
    // Largest number of kept clusters whose elided form still fits; widths grow with the count.
    int low = 0;
    // The upper bound is one less than the cluster count, so at least one cluster is always
    // dropped.
    int high = clusters - 1;
    while (low < high) {
        // Rounding the middle up keeps the loop moving when low and high differ by one. If nothing
        // fits, low stays 0 and the result is the ellipsis alone.
        const int middle = (low + high + 1) / 2;
        if (attributedStringWidth(elidedCandidate(text, bounds, middle, mode), baseFont) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return elidedCandidate(text, bounds, low, mode);
}

// Ranges from 1 for equal luminance to 21 for black against white: (1 + 0.05) / (0 + 0.05). Alpha
// is ignored.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& color) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// If the preferred colour falls short, whichever of black or white contrasts more with the
// background is used; black wins a tie.
QColor readableColor(const QColor& preferred, const QColor& background, double minimum) {
    if (contrastRatio(preferred, background) >= minimum) return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

// The selected-text colour is checked against the highlight, so a palette pairing with poor
// contrast is replaced by black or white.
TextField::TextField(QWidget* parent) : QWidget(parent) {
    textColor_ = palette().color(QPalette::WindowText);
    selectionBackground_ = palette().color(QPalette::Highlight);
    selectedTextColor_ = readableColor(palette().color(QPalette::HighlightedText), selectionBackground_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TextField::TextField(const QString& text, QWidget* parent) : TextField(parent) {
    setStringValue(text);
}

TextField::~TextField() = default;

// One run covers the whole string, with the field's font, colour and alignment, and a tail indent
// of 0.
AttributedString TextField::withOwnAttributes(const QString& text) const {
    TextAttributes attributes;
    attributes.font = font();
    attributes.foregroundColor = textColor_;
    attributes.paragraphStyle = ParagraphStyle{alignment_, 0};
    return AttributedString(text, attributes);
}

void TextField::setStringValue(const QString& text) {
    // Any earlier per-run styling is discarded.
    value_ = withOwnAttributes(text);
    // Screen readers hear what the field shows, as the target platform's labels report it.
    setAccessibleName(value_.string());
    refresh();
}

void TextField::setAttributedStringValue(const AttributedString& value) {
    // Restyling with the very same text and attributes (a row chosen again) keeps the laid-out text.
    if (value == value_ && (!editor_ || editor_->text() == value_.string())) return;
    // A new colour (a row chosen or left) is laid out again, but its width need not be measured again.
    const auto truncated = sameWidth(value, value_) ? truncated_ : std::nullopt;
    value_ = value;
    setAccessibleName(value_.string());
    refresh();
    truncated_ = truncated;
}

void TextField::setPlaceholderString(const QString& text) {
    placeholder_ = AttributedString(text);
    refresh();
}

void TextField::setPlaceholderAttributedString(const AttributedString& value) {
    placeholder_ = value;
    refresh();
}

void TextField::setTextFont(const QFont& newFont) {
    setFont(newFont);
    // Overwrites the font of every run, not just the default font.
    value_.addAttributes(TextAttributes{std::nullopt, newFont, std::nullopt});
    refresh();
}

void TextField::setTextColor(const QColor& color) {
    textColor_ = color;
    value_.addAttributes(TextAttributes{color, std::nullopt, std::nullopt});
    refresh();
}

void TextField::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    // Alignment reaches the runs only when the value already has a paragraph style; otherwise
    // alignment_ is used at paint time.
    if (value_.paragraphStyle()) {
        ParagraphStyle style = *value_.paragraphStyle();
        style.alignment = alignment;
        value_.addAttributes(TextAttributes{std::nullopt, std::nullopt, style});
    }
    refresh();
}

void TextField::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    refresh();
}

void TextField::setUsesSingleLineMode(bool singleLine) {
    singleLine_ = singleLine;
    refresh();
}

void TextField::setEditable(bool editable) {
    editable_ = editable;
    // The editor is created once and then only hidden or shown. User edits rebuild value_ with the
    // field's own attributes, which drops any runs.
    if (editable_ && !editor_) {
        editor_ = new QLineEdit(this);
        editor_->setFrame(bordered_);
        connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
            value_ = withOwnAttributes(text);
            forgetLayout();
            emit textDidChange(text);
        });
        connect(editor_, &QLineEdit::returnPressed, this, &TextField::action);
    }
    if (editor_) {
        editor_->setVisible(editable_);
        editor_->setGeometry(rect());
    }
    refresh();
}

void TextField::setSelectable(bool selectable) {
    // Only stored; nothing in this code reads it.
    selectable_ = selectable;
}

void TextField::setBordered(bool bordered) {
    bordered_ = bordered;
    if (editor_) editor_->setFrame(bordered);
    update();
}

void TextField::setEditingColors(const QColor& text, const QColor& selectionBackground) {
    textColor_ = text;
    selectionBackground_ = selectionBackground;
    // Derived from the new text colour against the new selection background, not from the palette.
    selectedTextColor_ = readableColor(text, selectionBackground);
    applyEditorPalette();
    forgetLayout();
    update();
}

void TextField::applyEditorPalette() {
    if (!editor_) return;
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text, textColor_);
    palette.setColor(QPalette::Highlight, selectionBackground_);
    palette.setColor(QPalette::HighlightedText, selectedTextColor_);
    editor_->setPalette(palette);
}

// A positive tail indent caps the width and a negative one shrinks it from the right. At widget
// width 104 the base is 100; a tail indent of 80 gives 80 and -10 gives 90. The result never goes
// below 0.
qreal TextField::availableWidth() const {
    qreal width = this->width() - 2 * kHorizontalInset;
    if (const auto style = value_.paragraphStyle(); style && style->tailIndent != 0) {
        width = style->tailIndent > 0 ? std::min(width, style->tailIndent) : width + style->tailIndent;
    }
    return std::max<qreal>(width, 0);
}

bool TextField::isTruncated() const {
    const bool wraps = !singleLine_ && (lineBreakMode_ == LineBreakMode::WordWrapping ||
                                        lineBreakMode_ == LineBreakMode::CharWrapping);
    // Wrapping and clipping modes never elide, so they never count as truncated.
    if (wraps || lineBreakMode_ == LineBreakMode::Clipping) return false;
    // Hidden fields get their resize events only when shown: the width is compared, not followed.
    const qreal width = availableWidth();
    // The answer is cached together with the width it was measured at, and is measured again
    // whenever that width differs.
    if (!truncated_ || truncatedAt_ != width) {
        truncated_ = attributedStringWidth(value_, font()) > width;
        truncatedAt_ = width;
    }
    return *truncated_;
}

AttributedString TextField::displayedString() const {
    if (!isTruncated()) return value_;
    return elideAttributedString(value_, font(), availableWidth(), lineBreakMode_);
}

QSize TextField::sizeHint() const {
    // An empty value is sized by its placeholder; the height is the font height plus 4.
    const AttributedString& shown = value_.isEmpty() ? placeholder_ : value_;
    const int width = int(std::ceil(attributedStringWidth(shown, font()))) + 2 * kHorizontalInset;
    return {width, fontMetrics().height() + 4};
}

QSize TextField::minimumSizeHint() const {
    return {2 * kHorizontalInset, fontMetrics().height() + 4};
}

void TextField::forgetLayout() {
    truncated_.reset();
    layout_.reset();
}

void TextField::refresh() {
    forgetLayout();
    if (editor_) {
        // Pushing text only when it differs avoids writing the user's own typing, already in
        // value_, back into the editor.
        if (editor_->text() != value_.string()) editor_->setText(value_.string());
        editor_->setFont(font());
        editor_->setPlaceholderText(placeholder_.string());
        editor_->setAlignment(toQtAlignment(alignment_) | Qt::AlignVCenter);
        applyEditorPalette();
    }
    updateGeometry();
    update();
}

void TextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the editor covering the whole field.
    if (editor_) editor_->setGeometry(rect());
}

void TextField::changeEvent(QEvent* event) {
    // setFont() straight on the widget, or a font handed down from its parent.
    if (event->type() == QEvent::FontChange) forgetLayout();
    QWidget::changeEvent(event);
}

bool TextField::event(QEvent* event) {
    // An explicit tool tip takes the default path. Otherwise the full text is offered only when
    // truncated; in either branch the event counts as handled.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (isTruncated()) {
            QToolTip::showText(help->globalPos(), plainToolTip(value_.string()), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void TextField::paintEvent(QPaintEvent*) {
    // A visible editor draws the text itself.
    if (editable_ && editor_ && editor_->isVisible()) return;
    const bool wraps = !singleLine_ && (lineBreakMode_ == LineBreakMode::WordWrapping ||
                                        lineBreakMode_ == LineBreakMode::CharWrapping);
    // The height only moves the laid-out lines; another width lays them out anew.
    const qreal lineWidth = availableWidth();
    if (layout_ && layoutWidth_ != lineWidth) layout_.reset();
    if (!layout_) {
        // The placeholder is never elided; only the value goes through displayedString.
        const AttributedString shown = value_.isEmpty() ? placeholder_ : displayedString();
        // Nothing is cached for empty text, so every paint tries again.
        if (shown.isEmpty()) return;
        // A text layout takes '\n' for a mere space; a wrapping field starts a new line there, as the
        // target platform's labels do. Same length, so the formats still line up.
        QString laidOut = shown.string();
        if (wraps) laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout_ = std::make_unique<QTextLayout>(laidOut, font());
        layout_->setFormats(textLayoutFormats(shown));
        QTextOption option;
        const TextAlignment alignment = shown.paragraphStyle() ? shown.paragraphStyle()->alignment : alignment_;
        option.setAlignment(toQtAlignment(alignment));
        option.setWrapMode(!wraps                                          ? QTextOption::NoWrap
                           : lineBreakMode_ == LineBreakMode::CharWrapping ? QTextOption::WrapAnywhere
                                                                           : QTextOption::WordWrap);
        layout_->setTextOption(option);
        layoutWidth_ = lineWidth;
        layoutHeight_ = 0;
        layout_->beginLayout();
        // Lines are stacked from y 0, and layoutHeight_ collects their total height for centring.
        for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, layoutHeight_));
            layoutHeight_ += line.height();
        }
        layout_->endLayout();
    }

    QPainter painter(this);
    painter.setClipRect(rect());
    // This pen is the colour for text without its own colour; run formats may override it.
    painter.setPen(value_.isEmpty() ? palette().color(QPalette::PlaceholderText) : textColor_);
    // A single line is centred vertically, while wrapped text starts at the top. At height 20 with
    // text 14 high, top is 3.
    const qreal top = wraps ? 0 : (this->height() - layoutHeight_) / 2;
    layout_->draw(&painter, QPointF(kHorizontalInset, top));
}

}  // namespace kit

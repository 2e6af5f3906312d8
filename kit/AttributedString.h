#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QVector>

#include <optional>

namespace kit {

// Text alignment with the toolkit's raw values (left 0, right 1, centre 2, justified 3, natural 4).
enum class TextAlignment : int { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

Qt::Alignment toQtAlignment(TextAlignment alignment);

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    // 0 means none; a positive value is measured from the leading edge, a negative one from the
    // trailing edge (the toolkit's tail-indent convention).
    qreal tailIndent = 0;
};

// Attributes of one run. An absent member means "the field's own", never "default".
struct TextAttributes {
    std::optional<QColor> foregroundColor;
    std::optional<QFont> font;
    std::optional<ParagraphStyle> paragraphStyle;

    bool operator==(const TextAttributes& other) const;
};

// A text with attributes over ranges of UTF-16 code units. The text is always plain: nothing in it
// is read as markup, so a file name such as "<b>x" shows exactly as it is spelt.
class AttributedString {
public:
    struct Run {
        int location = 0;
        int length = 0;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(QString text, const TextAttributes& attributes = {});

    const QString& string() const { return text_; }
    int length() const { return static_cast<int>(text_.size()); }
    bool isEmpty() const { return text_.isEmpty(); }

    // Adds the present members of `attributes` over [location, location + length), keeping members
    // they do not name. A range outside the text is clipped; an empty range changes nothing.
    void addAttributes(const TextAttributes& attributes, int location, int length);
    void addAttributes(const TextAttributes& attributes) { addAttributes(attributes, 0, length()); }

    // Maximal runs of equal attributes covering the whole text in order.
    const QVector<Run>& runs() const { return runs_; }
    TextAttributes attributesAt(int index) const;
    // The paragraph style of the first character, which the toolkit applies to the whole line.
    std::optional<ParagraphStyle> paragraphStyle() const;

    AttributedString substring(int location, int length) const;
    void append(const AttributedString& other);

    bool operator==(const AttributedString& other) const;

private:
    void normalize();

    QString text_;
    QVector<Run> runs_;
};

// The runs' fonts and colours as formats of a QTextLayout over the same text.
QList<QTextLayout::FormatRange> textLayoutFormats(const AttributedString& text);

}  // namespace kit

/*
 * Keeps text as a plain string plus a list of runs, each a range of UTF-16 units with optional
 * font, colour and paragraph style. addAttributes and append rebuild the run list and then call
 * normalize, which drops empty runs and merges neighbours with equal attributes, so runs stay
 * ordered, contiguous and maximal. operator== depends on that form to compare run lists entry by
 * entry. textLayoutFormats turns the runs into QTextLayout formats for drawing.
 */
#include "kit/AttributedString.h"

#include <algorithm>

namespace kit {

Qt::Alignment toQtAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::Right: return Qt::AlignRight;
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Justified: return Qt::AlignJustify;
    case TextAlignment::Left: return Qt::AlignLeft;
    case TextAlignment::Natural: break;
    }
    // Natural follows the writing direction: leading edge.
    return Qt::AlignLeading;
}

bool TextAttributes::operator==(const TextAttributes& other) const {
    const auto sameParagraph = [](const std::optional<ParagraphStyle>& a, const std::optional<ParagraphStyle>& b) {
        if (a.has_value() != b.has_value()) return false;
        // Two absent styles are equal; two present ones compare alignment and tailIndent.
        return !a || (a->alignment == b->alignment && a->tailIndent == b->tailIndent);
    };
    return foregroundColor == other.foregroundColor && font == other.font &&
           sameParagraph(paragraphStyle, other.paragraphStyle);
}

AttributedString::AttributedString(QString text, const TextAttributes& attributes) : text_(std::move(text)) {
    // Empty text gets no run, so an empty string has an empty run list.
    if (!text_.isEmpty()) runs_.push_back({0, length(), attributes});
}

void AttributedString::addAttributes(const TextAttributes& attributes, int location, int rangeLength) {
    const int start = std::clamp(location, 0, length());
    // A negative length counts as zero and the end is clipped into [start, length()]. Example:
    // length 10, location 8, range length 5 gives start 8, end 10.
    const int end = std::clamp(location + std::max(rangeLength, 0), start, length());
    if (start == end) return;
    QVector<Run> result;
    for (const Run& run : runs_) {
        const int runEnd = run.location + run.length;
        const int overlapStart = std::max(run.location, start);
        const int overlapEnd = std::min(runEnd, end);
        // Runs outside the range are kept unchanged.
        if (overlapStart >= overlapEnd) {
            result.push_back(run);
            continue;
        }
        // Each overlapping run splits into up to three parts: an untouched head, the merged
        // overlap and an untouched tail. Example: one run [0,10) with font F and colour C over
        // [2,5) gives [0,2) F, [2,5) F+C, [5,10) F.
        if (run.location < overlapStart) result.push_back({run.location, overlapStart - run.location, run.attributes});
        TextAttributes merged = run.attributes;
        if (attributes.foregroundColor) merged.foregroundColor = attributes.foregroundColor;
        if (attributes.font) merged.font = attributes.font;
        if (attributes.paragraphStyle) merged.paragraphStyle = attributes.paragraphStyle;
        result.push_back({overlapStart, overlapEnd - overlapStart, merged});
        if (overlapEnd < runEnd) result.push_back({overlapEnd, runEnd - overlapEnd, run.attributes});
    }
    runs_ = std::move(result);
    // Merges pieces that ended up equal, e.g. when a colour is set to the value it already had.
    normalize();
}

TextAttributes AttributedString::attributesAt(int index) const {
    for (const Run& run : runs_) {
        if (index >= run.location && index < run.location + run.length) return run.attributes;
    }
    // An index outside the text gets attributes with every member absent.
    return {};
}

std::optional<ParagraphStyle> AttributedString::paragraphStyle() const {
    if (runs_.isEmpty()) return std::nullopt;
    return runs_.front().attributes.paragraphStyle;
}

AttributedString AttributedString::substring(int location, int rangeLength) const {
    const int start = std::clamp(location, 0, length());
    const int end = std::clamp(location + std::max(rangeLength, 0), start, length());
    AttributedString result;
    result.text_ = text_.mid(start, end - start);
    for (const Run& run : runs_) {
        const int overlapStart = std::max(run.location, start);
        const int overlapEnd = std::min(run.location + run.length, end);
        // Runs are shifted so the substring starts at 0; clipping keeps neighbouring runs
        // distinct, so no normalize is needed.
        if (overlapStart < overlapEnd) result.runs_.push_back({overlapStart - start, overlapEnd - overlapStart, run.attributes});
    }
    return result;
}

void AttributedString::append(const AttributedString& other) {
    const int offset = length();
    text_ += other.text_;
    for (const Run& run : other.runs_) runs_.push_back({run.location + offset, run.length, run.attributes});
    // Merges this string's last run with the first run of `other` when their attributes match,
    // e.g. plain "ab" plus plain "cd" becomes one run [0,4).
    normalize();
}

bool AttributedString::operator==(const AttributedString& other) const {
    // Because both sides are normalized, equal text with equal styling yields identical run lists.
    if (text_ != other.text_ || runs_.size() != other.runs_.size()) return false;
    for (qsizetype i = 0; i < runs_.size(); ++i) {
        const Run& a = runs_[i];
        const Run& b = other.runs_[i];
        if (a.location != b.location || a.length != b.length || !(a.attributes == b.attributes)) return false;
    }
    return true;
}

void AttributedString::normalize() {
    QVector<Run> merged;
    for (const Run& run : runs_) {
        // Drops zero-length pieces, such as a head or tail left empty by a split.
        if (run.length <= 0) continue;
        if (!merged.isEmpty() && merged.back().attributes == run.attributes) {
            merged.back().length += run.length;
        } else {
            merged.push_back(run);
        }
    }
    runs_ = std::move(merged);
}

QList<QTextLayout::FormatRange> textLayoutFormats(const AttributedString& text) {
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : text.runs()) {
        QTextCharFormat format;
        // Absent members stay unset, so the layout's own font and default colour apply; paragraph
        // styles are not carried into formats.
        if (run.attributes.font) format.setFont(*run.attributes.font);
        if (run.attributes.foregroundColor) format.setForeground(*run.attributes.foregroundColor);
        formats.push_back({run.location, run.length, format});
    }
    return formats;
}

}  // namespace kit

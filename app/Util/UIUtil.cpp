/*
 * Applies style-table records to toolkit widgets: backgrounds, text attributes, button titles,
 * text measurement and modal alerts. Most methods resolve style keys through UIInfo::defaults(),
 * so the current mode picks dark twins, and turn a MyUI's colour and font into
 * kit::TextAttributes. Each method that takes a widget returns without effect when given null.
 * measure gives the widest line, and autoSize uses it to shrink the font until the text fits. The
 * dialog functions all go through runAlert, which runs a modal alert and returns the presenter's
 * result.
 */
#include "Util/UIUtil.h"

#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "kit/Backgrounds.h"
#include "kit/Button.h"
#include "kit/Image.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPalette>

#include <algorithm>
#include <limits>

namespace {

// Widest line of the text: the toolkit measures a bounding box, and only line breaks start new lines.
qreal measure(const QString& text, const QFont& font) {
    // For "ab\ncdef" the width is that of "cdef"; empty text measures 0.
    const QFontMetricsF metrics(font);
    qreal width = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

}  // namespace

UIUtil& UIUtil::instance() {
    static UIUtil shared;
    return shared;
}

// Passing -1 keeps the record's own alpha.
void UIUtil::setBackground(QWidget* view, const QString& with) {
    if (!view) return;
    kit::setBackground(view, UIInfo::defaults().nsColor(with, -1));
}

void UIUtil::setBackground(QWidget* view, const QString& with, qreal radius) {
    if (!view) return;
    kit::setBackground(view, UIInfo::defaults().nsColor(with, -1), radius);
}

// These overloads only forward to kit::makeGradientLayer.
std::shared_ptr<kit::GradientLayer> UIUtil::getGradientLayer(const QRectF& rect, const QList<QColor>& colors) {
    return kit::makeGradientLayer(rect, colors);
}

std::shared_ptr<kit::GradientLayer> UIUtil::getGradientLayer(const QRectF& rect, const QList<QColor>& colors,
                                                             const QList<qreal>& locations) {
    return kit::makeGradientLayer(rect, colors, locations);
}

std::shared_ptr<kit::GradientLayer> UIUtil::getGradientLayer(const QRectF& rect, const QList<QColor>& colors,
                                                             const QList<qreal>& locations, const QPointF& startPoint,
                                                             const QPointF& endPoint) {
    return kit::makeGradientLayer(rect, colors, locations, startPoint, endPoint);
}

// Bundles colour, font and a paragraph style holding the alignment and tail indent.
kit::TextAttributes UIUtil::fullAttributes(const MyUI& myui, kit::TextAlignment alignment, qreal tailIndent) const {
    kit::TextAttributes attributes;
    attributes.foregroundColor = myui.color();
    attributes.paragraphStyle = kit::ParagraphStyle{alignment, tailIndent};
    attributes.font = myui.font();
    return attributes;
}

void UIUtil::setBackButton(kit::Button* button, kit::TextAlignment alignment) {
    if (!button) return;
    // Only the exact mode "Light" takes the light arrow; any other mode, such as "Dark", takes
    // "BackArrowDark".
    const bool light = UIInfo::defaults().mode() == QLatin1String("Light");
    button->setImage(kit::Image::named(light ? QStringLiteral("BackArrow") : QStringLiteral("BackArrowDark")));
    button->setImagePosition(kit::ImagePosition::ImageLeft);
    button->setAttributedTitle(getAttributedString(LocalizationInfo::valueOf(QStringLiteral("Back")),
                                                   QStringLiteral("Font#12"), QStringLiteral("MainTextColor"), alignment));
}

// Both text roles get the colour so it shows whichever one the widget's style paints with.
void UIUtil::setBtnAttribute(QAbstractButton* btn, const QString& title, const MyUI& myui) {
    if (!btn) return;
    // Buttons show plain text: the title is set as text, never as markup.
    btn->setText(title);
    btn->setFont(myui.font());
    QPalette palette = btn->palette();
    palette.setColor(QPalette::ButtonText, myui.color());
    palette.setColor(QPalette::WindowText, myui.color());
    btn->setPalette(palette);
    btn->setProperty("bezelStyle", 8);
}

void UIUtil::setTextAttribute(kit::TextField* field, const MyUI& myui) {
    setTextAttribute(field, myui, kit::TextAlignment::Left);
}

// Restyles the text already in the field, so the text must be set before this call.
void UIUtil::setTextAttribute(kit::TextField* field, const MyUI& myui, kit::TextAlignment fontStyle) {
    if (!field) return;
    field->setAttributedStringValue(kit::AttributedString(field->stringValue(), fullAttributes(myui, fontStyle)));
}

void UIUtil::setTextAttribute(kit::TextField* field, const MyUI& myui, kit::TextAlignment fontStyle, qreal tailIndet) {
    if (!field) return;
    field->setAttributedStringValue(
        kit::AttributedString(field->stringValue(), fullAttributes(myui, fontStyle, tailIndet)));
}

// Sets font, colour and alignment as field properties from two separate keys, not as an attributed
// string.
void UIUtil::setTextFieldAttribute(kit::TextField* field, const QString& font, const QString& color,
                                   kit::TextAlignment fontStyle) {
    if (!field) return;
    field->setTextFont(UIInfo::defaults().nsFont(font));
    field->setTextColor(UIInfo::defaults().nsColor(color, -1));
    field->setAlignment(fontStyle);
}

// Restyles the placeholder already set on the field.
void UIUtil::setTextPlaceholderAttribute(kit::TextField* field, const MyUI& myui, kit::TextAlignment fontStyle) {
    if (!field) return;
    field->setPlaceholderAttributedString(
        kit::AttributedString(field->placeholderString(), fullAttributes(myui, fontStyle)));
}

kit::AttributedString UIUtil::getAttributedString(const QString& text, const MyUI& myui, kit::TextAlignment fontStyle) {
    return kit::AttributedString(text, fullAttributes(myui, fontStyle));
}

// Same as the MyUI overload but built from two keys, with tail indent 0.
kit::AttributedString UIUtil::getAttributedString(const QString& text, const QString& font, const QString& color,
                                                  kit::TextAlignment fontStyle) {
    kit::TextAttributes attributes;
    attributes.foregroundColor = UIInfo::defaults().nsColor(color, -1);
    attributes.paragraphStyle = kit::ParagraphStyle{fontStyle, 0};
    attributes.font = UIInfo::defaults().nsFont(font);
    return kit::AttributedString(text, attributes);
}

// No paragraph style, so it can be laid over part of a string without changing its alignment, as
// setDifferentColor does.
kit::TextAttributes UIUtil::getAttributesSet(const MyUI& myui) {
    kit::TextAttributes attributes;
    attributes.foregroundColor = myui.color();
    attributes.font = myui.font();
    return attributes;
}

kit::AttributedString UIUtil::getAttributedString(const QString& text, const QString& fontName, qreal size,
                                                  const QColor& stringColor) {
    kit::TextAttributes attributes;
    attributes.foregroundColor = stringColor;
    // The weight is passed empty and the size given explicitly.
    attributes.font = style::fontWithName(fontName, QString(), size);
    return kit::AttributedString(text, attributes);
}

kit::AttributedString UIUtil::getAttibuteString(const QString& text, const MyUI& myui) {
    return kit::AttributedString(text, getAttributesSet(myui));
}

// The key is resolved under the current mode.
qreal UIUtil::getTextWidth(const QString& UIName, const QString& title) {
    return getTextWidth(UIInfo::defaults().nsMyUI(UIName), title);
}

qreal UIUtil::getTextWidth(const MyUI& myui, const QString& title) {
    return measure(title, myui.font());
}

// `size` overrides the record's own size.
qreal UIUtil::getTextWidth(const MyUI& myui, const QString& title, qreal size) {
    return measure(title, myui.font(size));
}

// Tries the record's size, then one point less down to 8, and keeps the first that fits. For size
// 14, a field 100 wide, and widths 120, 105 and 98 at 14, 13 and 12, the result is 12. If nothing
// fits, the last size tried is kept; below 8 the loop never runs.
void UIUtil::autoSize(kit::TextField* field, const QString& string, const MyUI& myui, kit::TextAlignment fontStyle) {
    if (!field) return;
    qreal chosen = myui.size;
    for (qreal candidate = myui.size; candidate >= 8; candidate -= 1) {
        chosen = candidate;
        if (field->width() >= getTextWidth(myui, string, candidate)) break;
    }
    kit::TextAttributes attributes = fullAttributes(myui, fontStyle);
    attributes.font = myui.font(chosen);
    field->setAttributedStringValue(kit::AttributedString(string, attributes));
}

void UIUtil::setDifferentColor(kit::TextField* field, const QString& in, const std::optional<MyUI>& normal,
                               const std::optional<MyUI>& special) {
    if (!field) return;
    // The field becomes read-only before it is restyled.
    field->setSelectable(false);
    field->setEditable(false);
    const QString text = field->stringValue();
    kit::AttributedString base = normal ? getAttibuteString(text, *normal) : kit::AttributedString(text);
    // Only a sub-text that occurs is coloured: an empty or absent one would colour an arbitrary place.
    const qsizetype location = in.isEmpty() ? -1 : text.indexOf(in);
    if (special && location >= 0) base.addAttributes(getAttributesSet(*special), int(location), int(in.size()));
    field->setAttributedStringValue(base);
}

// The icon is named only when withIcon is set; returnButton 0 points at the first button in the
// list.
int UIUtil::runAlert(const QString& title, const QString& text, kit::AlertStyle style, const QStringList& buttons,
                     bool withIcon) {
    kit::Alert alert;
    alert.messageText = title;
    alert.informativeText = text;
    alert.style = style;
    if (withIcon) alert.iconName = QStringLiteral("AppIcon");
    alert.buttons = buttons;
    alert.returnButton = 0;
    return kit::AlertPresenter::shared().runModal(alert);
}

// The presenter's result is discarded.
void UIUtil::normalDialog(const QString& title, const QString& text, kit::AlertStyle style) {
    runAlert(title, text, style, {LocalizationInfo::valueOf(QStringLiteral("Confirm"))}, false);
}

// Confirm comes first and the response button second.
int UIUtil::responseDialog(const QString& title, const QString& text, const QString& responseButtonTitle,
                           kit::AlertStyle style) {
    return runAlert(title, text, style, {LocalizationInfo::valueOf(QStringLiteral("Confirm")), responseButtonTitle},
                    false);
}

// Confirm and Cancel, shown with the icon.
int UIUtil::confirmAndExitDialog(const QString& title, const QString& text, kit::AlertStyle style) {
    return runAlert(title, text, style,
                    {LocalizationInfo::valueOf(QStringLiteral("Confirm")), LocalizationInfo::valueOf(QStringLiteral("Cancel"))},
                    true);
}

// Caller-given titles in the given order, shown with the icon.
int UIUtil::customDialog(const QString& title, const QString& text, const QString& firstButtonTitle,
                         const QString& secondButtonTitle, kit::AlertStyle style) {
    return runAlert(title, text, style, {firstButtonTitle, secondButtonTitle}, true);
}

int UIUtil::customDialog(const QString& title, const QString& text, const QString& firstButtonTitle,
                         const QString& secondButtonTitle, const QString& thirdButtonTitle, kit::AlertStyle style) {
    return runAlert(title, text, style, {firstButtonTitle, secondButtonTitle, thirdButtonTitle}, true);
}

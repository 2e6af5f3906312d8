#pragma once

#include "Util/MyUI.h"
#include "kit/AlertPresenter.h"
#include "kit/AttributedString.h"
#include "kit/GradientLayer.h"
#include "kit/TextField.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

class QAbstractButton;
class QWidget;

namespace kit {
class Button;
}

// Turns named styles into visible text, and asks the user questions. Stateless: every call builds its
// fonts, colours and alerts afresh. Main thread only.
//
// An argument named `fontStyle` is a text alignment, never a font.
class UIUtil {
public:
    static UIUtil& instance();
    virtual ~UIUtil() = default;

    // Layer background in the colour of a style key (the style's own alpha); see kit::setBackground.
    virtual void setBackground(QWidget* view, const QString& with);
    virtual void setBackground(QWidget* view, const QString& with, qreal radius);

    virtual void setBtnAttribute(QAbstractButton* btn, const QString& title, const MyUI& myui);
    // A feature screen's Back button in the current look and language: the arrow "BackArrow" (light) or
    // "BackArrowDark" left of the title "Back" in "Font#12" and "MainTextColor" with `alignment`. The
    // arrow fills the room the layouts keep left of the title.
    void setBackButton(kit::Button* button, kit::TextAlignment alignment = kit::TextAlignment::Right);
    virtual void setTextAttribute(kit::TextField* field, const MyUI& myui);
    virtual void setTextAttribute(kit::TextField* field, const MyUI& myui, kit::TextAlignment fontStyle);
    virtual void setTextAttribute(kit::TextField* field, const MyUI& myui, kit::TextAlignment fontStyle,
                                  qreal tailIndet);
    // Restyles the field itself (font, colour, alignment); its text is untouched.
    virtual void setTextFieldAttribute(kit::TextField* field, const QString& font, const QString& color,
                                       kit::TextAlignment fontStyle);
    virtual void setTextPlaceholderAttribute(kit::TextField* field, const MyUI& myui, kit::TextAlignment fontStyle);
    virtual kit::AttributedString getAttributedString(const QString& text, const MyUI& myui,
                                                      kit::TextAlignment fontStyle);
    virtual kit::AttributedString getAttributedString(const QString& text, const QString& font, const QString& color,
                                                      kit::TextAlignment fontStyle);

    // A notice with one "Confirm" button (Return presses it).
    virtual void normalDialog(const QString& title, const QString& text,
                              kit::AlertStyle style = kit::AlertStyle::Informational);
    // "Confirm" (1000) and `responseButtonTitle` (1001).
    virtual int responseDialog(const QString& title, const QString& text, const QString& responseButtonTitle,
                               kit::AlertStyle style = kit::AlertStyle::Informational);

    // Colour and font of the style, no paragraph style.
    virtual kit::TextAttributes getAttributesSet(const MyUI& myui);
    // The font of exactly `fontName` (no weight joined) at `size`.
    virtual kit::AttributedString getAttributedString(const QString& text, const QString& fontName, qreal size,
                                                      const QColor& stringColor = Qt::white);
    virtual kit::AttributedString getAttibuteString(const QString& text, const MyUI& myui);

    // New gradient layers; see kit::makeGradientLayer for the defaults.
    virtual std::shared_ptr<kit::GradientLayer> getGradientLayer(const QRectF& rect, const QList<QColor>& colors);
    virtual std::shared_ptr<kit::GradientLayer> getGradientLayer(const QRectF& rect, const QList<QColor>& colors,
                                                                 const QList<qreal>& locations);
    virtual std::shared_ptr<kit::GradientLayer> getGradientLayer(const QRectF& rect, const QList<QColor>& colors,
                                                                 const QList<qreal>& locations,
                                                                 const QPointF& startPoint, const QPointF& endPoint);

    virtual qreal getTextWidth(const QString& UIName, const QString& title);
    virtual qreal getTextWidth(const MyUI& myui, const QString& title);
    virtual qreal getTextWidth(const MyUI& myui, const QString& title, qreal size);
    // Shows `string` at the largest size from the style's down to 8 (steps of 1) that fits the field's
    // width; the field's frame never changes.
    virtual void autoSize(kit::TextField* field, const QString& string, const MyUI& myui, kit::TextAlignment fontStyle);
    // The field's text in `normal` (no attributes when absent) with the first occurrence of `in` in
    // `special`. A sub-text that does not occur leaves the text uncoloured.
    virtual void setDifferentColor(kit::TextField* field, const QString& in, const std::optional<MyUI>& normal,
                                   const std::optional<MyUI>& special);

    // Asked before a screen throws away its results: "Confirm" (1000) and "Cancel" (1001). Escape or
    // closing the alert answers 1001.
    int confirmAndExitDialog(const QString& title, const QString& text,
                             kit::AlertStyle style = kit::AlertStyle::Informational);
    int customDialog(const QString& title, const QString& text, const QString& firstButtonTitle,
                     const QString& secondButtonTitle, kit::AlertStyle style = kit::AlertStyle::Informational);
    int customDialog(const QString& title, const QString& text, const QString& firstButtonTitle,
                     const QString& secondButtonTitle, const QString& thirdButtonTitle,
                     kit::AlertStyle style = kit::AlertStyle::Informational);

protected:
    UIUtil() = default;

private:
    kit::TextAttributes fullAttributes(const MyUI& myui, kit::TextAlignment alignment, qreal tailIndent = 0) const;
    int runAlert(const QString& title, const QString& text, kit::AlertStyle style, const QStringList& buttons,
                 bool withIcon);
};

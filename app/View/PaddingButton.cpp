/*
 * Adds the paddings, rounded to whole pixels, to the base button's size hint.
 */
#include "View/PaddingButton.h"

#include <cmath>

QSize PaddingButton::sizeHint() const {
    const QSize base = kit::Button::sizeHint();
    return {base.width() + int(std::lround(horizontalPadding)), base.height() + int(std::lround(verticalPadding))};
}

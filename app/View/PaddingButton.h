#pragma once

#include "kit/Button.h"

// A button whose size hint is its content's plus a fixed extra width and height (in total, not per
// side). Changing a padding does not ask the layout again; the next size request reads it.
class PaddingButton : public kit::Button {
    Q_OBJECT
public:
    using kit::Button::Button;

    qreal horizontalPadding = 0;
    qreal verticalPadding = 0;

    QSize sizeHint() const override;
};

#pragma once

#include "kit/PopUpButton.h"

// The pop-up button class the layouts name; it adds nothing to the kit's.
class CustomPopupButton : public kit::PopUpButton {
    Q_OBJECT
public:
    using kit::PopUpButton::PopUpButton;
};

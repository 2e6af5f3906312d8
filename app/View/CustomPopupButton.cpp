#include "View/CustomPopupButton.h"

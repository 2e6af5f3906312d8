#pragma once

#include "kit/ImageView.h"
#include "kit/TableCellView.h"
#include "kit/TextField.h"

#include <QWidget>

// The parts every row of the extensions tool's lists has: a panel behind the row that lets the mouse
// through, a 28-point icon at the left and the title beside it.
namespace extensionrows {

struct Parts {
    QWidget* panel = nullptr;
    kit::ImageView* icon = nullptr;
    kit::TextField* title = nullptr;
};

// Sizes `cell` to `width` × 46 under `identifier` and makes its parts; the title is `titleWidth` wide.
Parts make(kit::TableCellView* cell, const char* identifier, int width, int titleWidth, kit::LineBreakMode titleBreak);

}  // namespace extensionrows

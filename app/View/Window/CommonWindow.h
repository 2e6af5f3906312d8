#pragma once

#include "View/Window/TitleStripWindow.h"

// The other window class: an 8-point accessory, close and minimise at fixed places, no zoom.
class CommonWindow : public TitleStripWindow {
    Q_OBJECT
public:
    // The caller's flags are ignored, as the style of this window is fixed.
    explicit CommonWindow(const QRect& contentRect = QRect(0, 0, 480, 360), Qt::WindowFlags styleMask = {},
                          QWidget* parent = nullptr);

    virtual void setButton();

    void layoutIfNeeded() override;
};

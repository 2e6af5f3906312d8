#pragma once

#include "View/Window/TitleStripWindow.h"

// The application's main window class (also the full-disk-access guide's and the feedback window's):
// a 9-point accessory under the title bar, and the buttons re-placed on every layout pass.
class MainWindow : public TitleStripWindow {
    Q_OBJECT
public:
    // The caller's flags are ignored, as the style of this window is fixed.
    explicit MainWindow(const QRect& contentRect = QRect(0, 0, 980, 640), Qt::WindowFlags styleMask = {},
                        QWidget* parent = nullptr);

    // Hides the buttons whose flag is false and places the others from the left, 6 points apart, 6
    // points up from the bar's bottom. A true flag never shows a hidden button again; the offsets come
    // from the neighbour's frame, hidden or not.
    virtual void setButton(bool hasCloseButton, bool hasMiniButton, bool hasZoomButton);
    void setButton() { setButton(true, true, true); }

    void layoutIfNeeded() override;
};

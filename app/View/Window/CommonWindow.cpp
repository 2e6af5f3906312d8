/*
 * Places the close and minimise buttons of a TitleStripWindow with an 8-point accessory side by
 * side at the left and hides zoom, after every layout pass of the base.
 */
#include "View/Window/CommonWindow.h"

CommonWindow::CommonWindow(const QRect& contentRect, Qt::WindowFlags /*styleMask*/, QWidget* parent)
    : TitleStripWindow(contentRect, 8, parent) {}

void CommonWindow::setButton() {
    QAbstractButton* close = standardWindowButton(WindowButton::Close);
    QAbstractButton* mini = standardWindowButton(WindowButton::Miniaturize);
    QAbstractButton* zoom = standardWindowButton(WindowButton::Zoom);
    if (!close || !mini || !zoom) {
        return;
    }
    // stripTop(8) = 28 - 8 - 16 = 4, so both buttons sit at y 4; minimise starts at 8 + 14 + 6 =
    // 28.
    const int top = stripTop(8);
    close->move(8, top);
    mini->move(close->x() + close->width() + 6, top);
    zoom->hide();
}

void CommonWindow::layoutIfNeeded() {
    TitleStripWindow::layoutIfNeeded();
    setButton();
}

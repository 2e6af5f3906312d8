/*
 * Places the three buttons of a TitleStripWindow with a 9-point accessory in a row at the left,
 * each either hidden or moved, and redoes it with all three enabled after every base layout pass.
 */
#include "View/Window/MainWindow.h"

namespace {

// Button origin measured upward from the bar's bottom edge.
constexpr int kButtonOffsetY = 6;

int maxX(const QWidget* view) {
    return view->x() + view->width();
}

}  // namespace

MainWindow::MainWindow(const QRect& contentRect, Qt::WindowFlags /*styleMask*/, QWidget* parent)
    : TitleStripWindow(contentRect, 9, parent) {}

void MainWindow::setButton(bool hasCloseButton, bool hasMiniButton, bool hasZoomButton) {
    QAbstractButton* close = standardWindowButton(WindowButton::Close);
    QAbstractButton* mini = standardWindowButton(WindowButton::Miniaturize);
    QAbstractButton* zoom = standardWindowButton(WindowButton::Zoom);
    if (!close || !mini || !zoom) {
        return;
    }
    // stripTop(6) = 28 - 6 - 16 = 6, the y of every placed button.
    const int top = stripTop(kButtonOffsetY);
    if (!hasCloseButton) {
        close->hide();
    } else {
        close->move(8, top);
    }
    if (!hasMiniButton) {
        mini->hide();
    } else {
        // With 14-point buttons, close at x 8 puts minimise at 8 + 14 + 6 = 28 and zoom at 28 + 14
        // + 6 = 48.
        mini->move(maxX(close) + 6, top);
    }
    if (!hasZoomButton) {
        zoom->hide();
    } else {
        zoom->move(maxX(mini) + 6, top);
    }
}

// The base layout runs first, so the buttons are re-placed inside the strip at its new size.
void MainWindow::layoutIfNeeded() {
    TitleStripWindow::layoutIfNeeded();
    setButton(true, true, true);
}

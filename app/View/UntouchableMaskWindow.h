#pragma once

#include <QPointer>
#include <QWidget>

// An invisible window of the size of the window it covers. Shown as a sheet over that window it
// keeps the window from taking input; a sheet shown on the mask is modal to the mask. Main thread only.
class UntouchableMaskWindow : public QWidget {
    Q_OBJECT
public:
    // `parent` is the window the mask floats above; the caller's flags are ignored.
    explicit UntouchableMaskWindow(const QRect& frame, QWidget* parent = nullptr,
                                   Qt::WindowFlags styleMask = {});

    // Adds a full-size view in white at alpha 0.1 to the content.
    void setContentView();
    // Removes every view of the content.
    void resetContentView();

    // Covers `window` (its frame) window-modally, so it takes no input until endSheet().
    void beginSheet(QWidget* window);
    void endSheet();
    QWidget* sheetParent() const { return sheetParent_; }

private:
    QPointer<QWidget> sheetParent_;
};

#pragma once

#include <QPointer>
#include <QWidget>

// Stands in for a borderless child window laid over a whole window: a child widget of that top-level
// window covering all of it (its title strip included) and following its resizes, so it works where
// one top-level window cannot be placed over another. It paints nothing itself: what it holds does
// the dimming. orderOut() hands its content back (hidden, without a parent), deletes the overlay later
// and gives the focus back to the window. Main thread only.
class ToolOverlayWindow : public QWidget {
    Q_OBJECT
public:
    explicit ToolOverlayWindow(QWidget* window);

    QWidget* parentWindow() const { return window_; }
    // Fills the overlay with `view` (reparented into it).
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }
    // Shows the overlay above everything else in the window.
    void orderFront();
    void orderOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    QPointer<QWidget> window_;
    QPointer<QWidget> content_;
};

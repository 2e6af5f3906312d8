#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class TitlebarAccessoryViewController;

// The frameless top-level window both application window classes stand on. Its own title strip (a
// 28-point bar with the accessory below it) floats over the content, which fills the window; the
// close, minimise and zoom buttons live in the strip. A press on the strip moves the window, a press
// at the window's edge resizes it, and a press that no child takes moves it when the window is
// movable by its background. Every resize and layout pass runs layoutIfNeeded(). Main thread only.
class TitleStripWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int titleBarHeight = 28;
    static constexpr int buttonWidth = 14;
    static constexpr int buttonHeight = 16;

    enum class WindowButton { Close, Miniaturize, Zoom };

    ~TitleStripWindow() override;

    TitlebarAccessoryViewController* titleBarAccessoryViewController() const { return accessory_; }
    QAbstractButton* standardWindowButton(WindowButton kind) const;
    QWidget* titleStrip() const { return strip_; }

    // The look that SuperWindowController sets for its windows.
    bool isTitleVisible() const { return titleVisible_; }
    void setTitleVisible(bool visible);
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void setMovableByWindowBackground(bool movable) { movableByBackground_ = movable; }
    bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool transparent);
    // With a full-size content view the content reaches under the strip, else it starts below it.
    bool hasFullSizeContentView() const { return fullSizeContentView_; }
    void setFullSizeContentView(bool fullSize);

    // Converts a button origin given upward from the bar's bottom edge into the strip's y.
    static int stripTop(int yUp) { return titleBarHeight - yUp - buttonHeight; }

    virtual void layoutIfNeeded();

protected:
    // The caller's window flags are ignored: the window is always frameless and resizable.
    TitleStripWindow(const QRect& contentRect, int accessoryHeight, QWidget* parent);

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class Strip;
    int stripHeight() const;
    Qt::Edges edgesAt(const QPoint& position) const;

    TitlebarAccessoryViewController* accessory_;
    int accessoryHeight_;
    QWidget* strip_;
    QPointer<QAbstractButton> close_;
    QPointer<QAbstractButton> miniaturize_;
    QPointer<QAbstractButton> zoom_;
    bool titleVisible_ = true;
    bool movableByBackground_ = false;
    bool titlebarTransparent_ = false;
    bool fullSizeContentView_ = true;
};

/*
 * Builds a frameless top-level window with a Strip child holding the accessory view and three
 * StripButtons, which layoutIfNeeded lays over the content and raises. event() reruns that layout
 * on resize, layout request and show, and repaints the strip when the title changes. Presses on
 * the strip start a system move; presses that reach the window itself start a system resize near
 * an edge, or a move when the window is movable by its background. With a full-size content view
 * the strip's mask leaves out visible content buttons under it so they keep their presses.
 */
#include "View/Window/TitleStripWindow.h"

#include "View/Window/TitlebarAccessoryViewController.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Width in pixels of the band along each edge where a press resizes the window.
constexpr int kResizeMargin = 5;

// The round close, minimise and zoom buttons; the glyph shows while the pointer is over the button.
class StripButton : public QAbstractButton {
public:
    StripButton(TitleStripWindow::WindowButton kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
        setFixedSize(TitleStripWindow::buttonWidth, TitleStripWindow::buttonHeight);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
        // Both lookup tables are indexed by the enum's value, so they keep the order Close,
        // Miniaturize, Zoom.
        static const char* names[] = {"close", "minimise", "zoom"};
        setAccessibleName(QString::fromLatin1(names[static_cast<int>(kind)]));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        static const QColor fills[] = {QColor(237, 94, 88), QColor(244, 190, 79), QColor(98, 196, 84)};
        const QColor fill = fills[static_cast<int>(kind_)];
        // A 12-point circle inside the 14 by 16 button leaves 1 point at each side and 2 at top
        // and bottom.
        const QRectF circle(1, 2, 12, 12);
        painter.setPen(QPen(fill.darker(120), 0.8));
        painter.setBrush(isDown() ? fill.darker(115) : fill);
        painter.drawEllipse(circle);
        // WA_Hover makes Qt repaint on entering and leaving, so the glyph appears and goes without
        // further code.
        if (!underMouse()) {
            return;
        }
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = circle.center();
        switch (kind_) {
            case TitleStripWindow::WindowButton::Close:
                painter.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
                painter.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
                break;
            case TitleStripWindow::WindowButton::Miniaturize:
                painter.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
                break;
            case TitleStripWindow::WindowButton::Zoom:
                painter.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
                painter.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 3.5));
                break;
        }
    }

private:
    TitleStripWindow::WindowButton kind_;
};

}  // namespace

// The title bar itself: draws the title (when visible) and an opaque bar (unless transparent); a
// press on it moves the window.
class TitleStripWindow::Strip : public QWidget {
public:
    explicit Strip(TitleStripWindow* window) : QWidget(window), window_(window) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Only the top 28 rows are filled; the accessory's band below is left to the accessory's
        // view.
        if (!window_->titlebarTransparent_) {
            painter.fillRect(QRect(0, 0, width(), titleBarHeight), palette().color(QPalette::Window));
        }
        if (window_->titleVisible_) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(0, 0, width(), titleBarHeight), Qt::AlignCenter, window_->windowTitle());
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // startSystemMove needs the native window handle, which exists only once the window has
        // been created.
        if (event->button() == Qt::LeftButton && window_->windowHandle()) {
            window_->windowHandle()->startSystemMove();
        }
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Double-clicking the bar toggles maximising, as the zoom button does.
        window_->isMaximized() ? window_->showNormal() : window_->showMaximized();
        event->accept();
    }

private:
    TitleStripWindow* window_;
};

TitleStripWindow::TitleStripWindow(const QRect& contentRect, int accessoryHeight, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      accessory_(new TitlebarAccessoryViewController(this)),
      accessoryHeight_(accessoryHeight),
      strip_(new Strip(this)) {
    setGeometry(contentRect);
    // Zero margins and spacing; layoutIfNeeded later sets the top margin according to the
    // full-size setting.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget* accessoryView = accessory_->view();
    accessoryView->setParent(strip_);
    // The accessory's band starts right under the 28-point bar and runs the window's full width.
    accessoryView->setGeometry(0, titleBarHeight, width(), accessoryHeight_);
    accessoryView->show();

    close_ = new StripButton(WindowButton::Close, strip_);
    miniaturize_ = new StripButton(WindowButton::Miniaturize, strip_);
    zoom_ = new StripButton(WindowButton::Zoom, strip_);
    // The buttons only act through these connections; the subclasses' setButton merely moves or
    // hides them.
    connect(close_, &QAbstractButton::clicked, this, &QWidget::close);
    connect(miniaturize_, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(zoom_, &QAbstractButton::clicked, this,
            [this] { isMaximized() ? showNormal() : showMaximized(); });
}

TitleStripWindow::~TitleStripWindow() {
    // The accessory's view is a child of the strip; the controller must not outlive it holding it.
    delete accessory_;
}

// Every enumerator has a case; a value outside the enum gives null, and callers check for null.
QAbstractButton* TitleStripWindow::standardWindowButton(WindowButton kind) const {
    switch (kind) {
        case WindowButton::Close:
            return close_;
        case WindowButton::Miniaturize:
            return miniaturize_;
        case WindowButton::Zoom:
            return zoom_;
    }
    return nullptr;
}

void TitleStripWindow::setTitleVisible(bool visible) {
    titleVisible_ = visible;
    strip_->update();
}

void TitleStripWindow::setTitlebarAppearsTransparent(bool transparent) {
    titlebarTransparent_ = transparent;
    strip_->update();
}

void TitleStripWindow::setFullSizeContentView(bool fullSize) {
    fullSizeContentView_ = fullSize;
    // Laying out at once moves the content's top edge without waiting for the next resize.
    layoutIfNeeded();
}

int TitleStripWindow::stripHeight() const {
    return titleBarHeight + accessoryHeight_;
}

void TitleStripWindow::layoutIfNeeded() {
    if (QLayout* content = layout()) {
        // Without full-size content the content starts under the strip: 28 + 9 = 37 for a 9-point
        // accessory.
        const int top = fullSizeContentView_ ? 0 : stripHeight();
        // setContentsMargins invalidates the layout and brings a new LayoutRequest back through
        // event(), so it is set only when the value differs.
        if (content->contentsMargins().top() != top) {
            content->setContentsMargins(0, top, 0, 0);
        }
    }
    strip_->setGeometry(0, 0, width(), stripHeight());
    if (accessory_->isViewLoaded()) {
        accessory_->view()->setGeometry(0, titleBarHeight, width(), accessoryHeight_);
    }
    // Raising after each pass keeps the strip above content widgets added to the layout later.
    strip_->raise();
    // Content drawn under the strip may hold controls of its own (a menu button in the title row):
    // the strip leaves their places out, so presses there reach them instead of moving the window.
    QRegion taken(strip_->rect());
    if (fullSizeContentView_) {
        // findChildren searches all descendants; the strip's own buttons and hidden controls are
        // skipped.
        for (QAbstractButton* control : findChildren<QAbstractButton*>()) {
            if (strip_->isAncestorOf(control) || !control->isVisibleTo(this)) {
                continue;
            }
            taken -= QRect(control->mapTo(this, QPoint(0, 0)), control->size());
        }
    }
    // A mask is set only when a control was cut out; otherwise any earlier mask is cleared.
    if (taken != QRegion(strip_->rect())) {
        strip_->setMask(taken);
    } else {
        strip_->clearMask();
    }
}

bool TitleStripWindow::event(QEvent* event) {
    // The base handles the event first and its result is returned as is; the layout work only
    // follows it.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::Show:
            layoutIfNeeded();
            break;
        case QEvent::WindowTitleChange:
            strip_->update();
            break;
        default:
            break;
    }
    return handled;
}

// For a 480-wide window a press at x below 5 takes the left edge and at x 475 or more the right; a
// corner press sets two edges.
Qt::Edges TitleStripWindow::edgesAt(const QPoint& position) const {
    Qt::Edges edges;
    if (position.x() < kResizeMargin) edges |= Qt::LeftEdge;
    if (position.x() >= width() - kResizeMargin) edges |= Qt::RightEdge;
    if (position.y() < kResizeMargin) edges |= Qt::TopEdge;
    if (position.y() >= height() - kResizeMargin) edges |= Qt::BottomEdge;
    return edges;
}

void TitleStripWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !windowHandle()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // A maximised window never resizes from its edges; such a press moves it if the background is
    // movable.
    if (edges && !isMaximized()) {
        windowHandle()->startSystemResize(edges);
    } else if (movableByBackground_) {
        windowHandle()->startSystemMove();
    }
    event->accept();
}

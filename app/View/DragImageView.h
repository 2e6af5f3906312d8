#pragma once

#include "kit/ImageView.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <memory>

// The application icon of the full-disk-access guide: a drag that starts on it carries the file URL of
// the installed application, so the user can drop it where access is granted.
class DragImageView : public kit::ImageView {
    Q_OBJECT
public:
    // How far, in window points, the pointer must move with the button held before a drag starts.
    static constexpr qreal dragThreshold = 3.0;

    // What one drag carries and shows: exactly one file URL, and a scaled copy of the icon drawn in
    // `frame` (view coordinates, centred on the press).
    struct DraggingItem {
        QUrl url;
        QRectF frame;
        QPixmap image;
    };

    explicit DragImageView(QWidget* parent = nullptr);

    // The last press received (replaced by each press, never cleared) and the path a drag carries.
    std::unique_ptr<QMouseEvent> mouseDownEvent;
    QString appPath;

    void initial(const QString& appPath) { this->appPath = appPath; }

    // The drop actions offered wherever the drop lands, inside the application or outside: the target
    // picks copy or link, as a generic drag lets it.
    static Qt::DropActions draggingSessionSourceOperationMask(bool insideApplication);
    // The size a drag shows an image of `size` points at: 30 × log10 of each side.
    static QSizeF draggedSize(const QSizeF& size);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Runs the drag; the toolkit tracks the pointer until the drop.
    virtual void beginDraggingSession(const DraggingItem& item);

private:
    bool dragStarted_ = false;
};

/*
 * Turns a press and a short move on the image into a drag of the application's file URL. Each
 * press is stored and re-arms dragging. A move with the left button held starts at most one drag
 * per press, once the pointer is past the threshold and an image is shown.
 */
#include "View/DragImageView.h"

#include <QDrag>
#include <QLineF>
#include <QMimeData>

#include <cmath>

DragImageView::DragImageView(QWidget* parent) : kit::ImageView(parent) {
    setCursor(Qt::OpenHandCursor);
}

Qt::DropActions DragImageView::draggingSessionSourceOperationMask(bool) {
    return Qt::CopyAction | Qt::LinkAction;
}

QSizeF DragImageView::draggedSize(const QSizeF& size) {
    // For example, a 512-point side gives 30 × log10(512) ≈ 81 points, and a side of 1 gives 0.
    return {30.0 * std::log10(size.width()), 30.0 * std::log10(size.height())};
}

void DragImageView::mousePressEvent(QMouseEvent* event) {
    // The base's handling is left out: the press only arms a drag.
    mouseDownEvent.reset(event->clone());
    dragStarted_ = false;
    event->accept();
}

void DragImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!mouseDownEvent || dragStarted_ || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    if (QLineF(mouseDownEvent->scenePosition(), event->scenePosition()).length() < dragThreshold) {
        return;
    }
    const kit::Image& shown = image();
    if (shown.isNull()) {
        return;
    }
    dragStarted_ = true;
    // A scaled copy travels with the pointer; the icon in the guide keeps its size for the next drag.
    const QSizeF size = draggedSize(QSizeF(shown.size()));
    // The press is stored in window coordinates, so it is mapped back into the view before the
    // frame is centred on it.
    const QPointF press = mapFrom(window(), mouseDownEvent->scenePosition());
    DraggingItem item;
    item.url = QUrl::fromLocalFile(appPath);
    item.frame = QRectF(press - QPointF(size.width() / 2, size.height() / 2), size);
    item.image = shown.pixmap(size.toSize(), devicePixelRatioF());
    beginDraggingSession(item);
}

void DragImageView::beginDraggingSession(const DraggingItem& item) {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData();
    data->setUrls({item.url});
    drag->setMimeData(data);
    drag->setPixmap(item.image);
    drag->setHotSpot((QPointF(item.frame.width(), item.frame.height()) / 2).toPoint());
    drag->exec(draggingSessionSourceOperationMask(false));
}

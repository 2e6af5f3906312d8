/*
 * Shows either an Image or a file path, centred in the widget. setImage and setImageByReference
 * each clear the other's state. For a path, only the file's dimensions are read up front.
 * paintEvent decodes the file once, at the target size, and keeps the result in image_; later
 * paints reuse it instead of reading the file again.
 */
#include "kit/ImageView.h"

#include <QImageReader>
#include <QPainter>

namespace kit {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(const Image& image) {
    image_ = image;
    referencedPath_.clear();
    update();
}

void ImageView::setImageByReference(const QString& path) {
    image_ = Image();
    referencedPath_ = path;
    // QImageReader::size reads dimensions without decoding. A file that is no image gives an
    // invalid size, so imageRect() is empty and nothing paints.
    referencedSize_ = QImageReader(path).size();
    update();
}

void ImageView::setImageScaling(ImageScaling scaling) {
    scaling_ = scaling;
    update();
}

QSize ImageView::naturalSize() const {
    return referencedPath_.isEmpty() ? image_.size() : referencedSize_;
}

QRect ImageView::imageRect() const {
    const QSize natural = naturalSize();
    if (!natural.isValid() || natural.isEmpty()) return {};
    const QSize size = scaledImageSize(natural, this->size(), scaling_);
    // Widget 300x200 with a drawn size of 100x50 gives an origin of (100, 75); integer division
    // rounds odd margins down.
    return {QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void ImageView::paintEvent(QPaintEvent* /*event*/) {
    const QRect target = imageRect();
    if (target.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!referencedPath_.isEmpty()) {
        if (image_.isNull()) {
            // Decoded once, at the drawn size: a large photograph is never read at full size.
            QImageReader reader(referencedPath_);
            // Scaled to device pixels: a 100x50 target at ratio 2 decodes 200x100.
            reader.setScaledSize(target.size() * devicePixelRatioF());
            const QImage decoded = reader.read();
            if (decoded.isNull()) return;
            image_ = Image::fromPixmap(QPixmap::fromImage(decoded), referencedPath_);
            // Sets the point size to the file's natural size, so image().size() does not report
            // the decoded pixel size.
            image_.setSize(referencedSize_);
        }
    }
    painter.drawPixmap(target, image_.pixmap(target.size(), devicePixelRatioF()));
}

}  // namespace kit

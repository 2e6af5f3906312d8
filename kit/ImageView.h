#pragma once

#include <QString>
#include <QWidget>

#include "kit/Image.h"

namespace kit {

// Shows one image inside its bounds, centred: scaled down to fit (never enlarged), or scaled up or down
// to fit, keeping its proportions either way. An image by reference is a file decoded at the first
// paint, at the size it is drawn, so a list of pictures costs nothing until its rows show.
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    const Image& image() const { return image_; }
    void setImage(const Image& image);
    // The picture at `path`, decoded when first painted; a file that is no picture shows nothing.
    void setImageByReference(const QString& path);
    const QString& referencedPath() const { return referencedPath_; }

    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling scaling);

    // Where the image is drawn in the current bounds (empty without one).
    QRect imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize naturalSize() const;

    Image image_;
    QString referencedPath_;
    QSize referencedSize_;
    ImageScaling scaling_ = ImageScaling::ProportionallyDown;
};

}  // namespace kit

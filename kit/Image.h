#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kit {

// How an image is fitted into the room it is drawn in, with the toolkit's raw values. Proportional modes
// keep the aspect ratio; ProportionallyDown never enlarges.
enum class ImageScaling : int { ProportionallyDown = 0, AxesIndependently = 1, None = 2, ProportionallyUpOrDown = 3 };

// The drawn size of an image of `natural` size in `room` under `scaling`.
QSize scaledImageSize(const QSize& natural, const QSize& room, ImageScaling scaling);

// A named bundle image (or an image loaded from a file). A name the bundle lacks gives a null image that
// still answers its name, so a screen's choice of image can be checked without the artwork.
class Image {
public:
    Image() = default;

    // Looks `name` up among the resource folders: name.svg, name.png (with name@2x.png for dense screens),
    // name.jpg, name.gif, name.ico; the first existing file wins. Cached per name.
    static Image named(const QString& name);
    // The dark twin (`name` + "Dark") when `dark` and the bundle has it, else the plain image.
    static Image named(const QString& name, bool dark);
    // Reads a file on disk; a file that is no image gives a null image named after the path.
    static Image fromFile(const QString& path);
    static Image fromPixmap(const QPixmap& pixmap, const QString& name = {});

    // Full path of the first file name.<extension> in the resource folders; empty when there is none.
    static QString resourcePath(const QString& name, const QString& extension);

    // Resource folders searched in order; default: the main bundle's Resources folder.
    static void setSearchDirectories(const QStringList& directories);
    static QStringList searchDirectories();

    bool isNull() const { return icon_.isNull(); }
    const QString& name() const { return name_; }
    // Point size: the one set on this image, else the file's natural size.
    QSize size() const;
    void setSize(const QSize& size) { size_ = size; }
    const QIcon& icon() const { return icon_; }
    QPixmap pixmap(const QSize& size, qreal devicePixelRatio = 1.0) const;
    QPixmap pixmap() const { return pixmap(size()); }

    // Same name and same artwork.
    bool operator==(const Image& other) const { return name_ == other.name_ && icon_.cacheKey() == other.icon_.cacheKey(); }

private:
    QString name_;
    QIcon icon_;
    QSize size_;
};

}  // namespace kit

/*
 * Finds images by resource name, and also builds them from files or pixmaps. One process-wide
 * catalogue holds the search folders and a cache keyed by name. named() checks the cache first. On
 * a miss it tries each extension in order through resourcePath(), loads the file with loadIcon(),
 * and caches the result even when it is null. setSearchDirectories() clears the cache, so later
 * lookups search the new folders. scaledImageSize() is the shared rule that fits a natural size
 * into a room for each scaling mode.
 */
#include "kit/Image.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include "platform/foundation/Bundle.h"

namespace kit {

namespace {

struct Catalogue {
    QStringList directories;
    // Separates a list that was set, even an empty one, from the bundle default; once set, an
    // empty list means no folder is searched.
    bool directoriesSet = false;
    QHash<QString, Image> cache;
};

// Function-local static, built on first use and shared by every Image call.
Catalogue& catalogue() {
    static Catalogue instance;
    return instance;
}

QStringList defaultDirectories() {
    return {QString::fromStdString(platform::foundation::Bundle::main().resourcesDirectory())};
}

const QStringList& imageExtensions() {
    static const QStringList extensions{QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("jpg"),
                                        QStringLiteral("gif"), QStringLiteral("ico"), QStringLiteral("tiff")};
    return extensions;
}

QIcon loadIcon(const QString& path) {
    QIcon icon;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        return icon;
    }
    icon.addPixmap(QPixmap::fromImage(image));
    const QFileInfo info(path);
    const QString dense = info.dir().filePath(info.completeBaseName() + QStringLiteral("@2x.") + info.suffix());
    if (QFileInfo::exists(dense)) {
        QImage denseImage(dense);
        if (!denseImage.isNull()) {
            // A ratio of 2 makes the dense copy the same size in points as the 1x one, which
            // size() relies on when it picks the smallest entry.
            denseImage.setDevicePixelRatio(2.0);
            icon.addPixmap(QPixmap::fromImage(denseImage));
        }
    }
    return icon;
}

}  // namespace

void Image::setSearchDirectories(const QStringList& directories) {
    auto& c = catalogue();
    c.directories = directories;
    c.directoriesSet = true;
    c.cache.clear();
}

QStringList Image::searchDirectories() {
    const auto& c = catalogue();
    return c.directoriesSet ? c.directories : defaultDirectories();
}

QString Image::resourcePath(const QString& name, const QString& extension) {
    // Names are resource names, never paths: a name that climbs out of the folder finds nothing.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
        return {};
    }
    for (const auto& directory : searchDirectories()) {
        const QString candidate = QDir(directory).filePath(name + QLatin1Char('.') + extension);
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return {};
}

Image Image::named(const QString& name) {
    auto& c = catalogue();
    // Cached misses are returned as well, so a missing name touches the disk only once until the
    // folders change.
    if (const auto found = c.cache.constFind(name); found != c.cache.constEnd()) {
        return *found;
    }
    Image image;
    image.name_ = name;
    for (const auto& extension : imageExtensions()) {
        const QString path = resourcePath(name, extension);
        if (!path.isEmpty()) {
            image.icon_ = loadIcon(path);
            // A file that exists but will not decode leaves the icon null, and the loop goes on to
            // the next extension.
            if (!image.icon_.isNull()) {
                break;
            }
        }
    }
    // Null results are cached too, under the name as given.
    c.cache.insert(name, image);
    return image;
}

Image Image::named(const QString& name, bool dark) {
    if (dark) {
        // For example, named("close", true) first tries "closeDark", which gets its own cache
        // entry, then falls back to "close".
        Image twin = named(name + QStringLiteral("Dark"));
        if (!twin.isNull()) {
            return twin;
        }
    }
    return named(name);
}

Image Image::fromFile(const QString& path) {
    Image image;
    image.name_ = path;
    image.icon_ = loadIcon(path);
    return image;
}

Image Image::fromPixmap(const QPixmap& pixmap, const QString& name) {
    Image image;
    image.name_ = name;
    if (!pixmap.isNull()) {
        image.icon_.addPixmap(pixmap);
    }
    return image;
}

QSize Image::size() const {
    if (size_.isValid()) {
        return size_;
    }
    const auto sizes = icon_.availableSizes();
    if (sizes.isEmpty()) {
        return {};
    }
    // The smallest entry is the 1x artwork; denser copies are the same size in points.
    QSize smallest = sizes.first();
    // Compares widths only; the 1x and 2x entries keep the same aspect, so the narrowest is the 1x
    // one.
    for (const auto& s : sizes) {
        if (s.width() < smallest.width()) {
            smallest = s;
        }
    }
    return smallest;
}

QPixmap Image::pixmap(const QSize& size, qreal devicePixelRatio) const {
    // A null icon or an empty requested size gives an empty pixmap instead of asking the icon.
    if (icon_.isNull() || size.isEmpty()) {
        return {};
    }
    return icon_.pixmap(size, devicePixelRatio);
}

QSize scaledImageSize(const QSize& natural, const QSize& room, ImageScaling scaling) {
    QSize size = natural;
    const bool larger = size.width() > room.width() || size.height() > room.height();
    // Natural 200x100 in a 100x100 room under ProportionallyDown is larger, so it becomes 100x50;
    // natural 50x20 stays 50x20. None keeps the natural size whatever the room.
    if (scaling == ImageScaling::ProportionallyUpOrDown || (scaling == ImageScaling::ProportionallyDown && larger)) {
        size.scale(room, Qt::KeepAspectRatio);
    } else if (scaling == ImageScaling::AxesIndependently) {
        size = room;
    }
    return size;
}

}  // namespace kit

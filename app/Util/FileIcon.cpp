/*
 * Resolves icons for file records through Qt: bundle images via kit::Image::named, image files by
 * path, then the freedesktop icon theme. themeName chooses the theme name; resolve tries the
 * bundle image and the file first, and only then asks themeName and loads that icon at a size near
 * the drawn one. ensureThemeSearchPaths runs once before any theme lookup, extending Qt's search
 * paths and choosing a theme when none is set.
 */
#include "Util/FileIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <algorithm>

namespace {

bool isDirectory(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

void FileIcon::ensureThemeSearchPaths() {
    // A plain static flag, set before the work: the setup runs once per process.
    static bool done = false;
    if (done) return;
    done = true;
    // Offscreen, and wherever the platform names no theme, Qt looks only in :/icons.
    QStringList paths = QIcon::themeSearchPaths();
    // Adds the icons folder under each XDG data directory, then two fixed system folders, skipping
    // any already listed.
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(data).filePath(QStringLiteral("icons"));
        if (!paths.contains(icons)) paths.append(icons);
    }
    for (const QString& fixed : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")}) {
        if (!paths.contains(fixed)) paths.append(fixed);
    }
    QIcon::setThemeSearchPaths(paths);
    // An empty or hicolor theme name is replaced by Adwaita; any other theme the platform chose
    // stays.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QString FileIcon::themeName(const std::string& icon, const std::string& path) {
    ensureThemeSearchPaths();
    const QString name = QString::fromStdString(icon);
    const QString file = QString::fromStdString(path);
    // Empty exactly where resolve serves the icon before the theme: a bundle image, or a name
    // containing '/' whose image format Qt can read.
    if (!name.isEmpty() && !kit::Image::named(name).isNull()) return {};
    if (!name.isEmpty() && name.contains(QLatin1Char('/')) && !QImageReader::imageFormat(name).isEmpty()) return {};
    // A name without a slash is used as it stands when the theme has it.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && QIcon::hasThemeIcon(name)) return name;
    // Folders get the folder icon before any content-type detection.
    if (isDirectory(file)) return QStringLiteral("folder");
    if (!file.isEmpty()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
        // The content type's own icon first, then its generic one, each only when the theme has
        // it.
        for (const QString& candidate : {type.iconName(), type.genericIconName()}) {
            if (!candidate.isEmpty() && QIcon::hasThemeIcon(candidate)) return candidate;
        }
    }
    // The last fallback, also for an empty path.
    return QStringLiteral("text-x-generic");
}

kit::Image FileIcon::resolve(const std::string& icon, const std::string& path, int drawnSize) {
    const QString name = QString::fromStdString(icon);
    if (!name.isEmpty()) {
        const kit::Image bundled = kit::Image::named(name);
        if (!bundled.isNull()) return bundled;
        if (name.contains(QLatin1Char('/')) && !QImageReader::imageFormat(name).isEmpty()) {
            return kit::Image::fromFile(name);
        }
    }
    // themeName also sets up the search paths, so it has to run before QIcon::fromTheme.
    const QString theme = themeName(icon, path);
    const QIcon themed = QIcon::fromTheme(theme);
    if (themed.isNull()) return {};
    // Asked for a size it lacks, the theme hands over its nearest file, often a 512-pixel one.
    int size = 0;
    for (const QSize& available : themed.availableSizes()) {
        const int side = std::max(available.width(), available.height());
        // Picks the smallest listed side not below drawnSize: with sizes 16, 32, 48 and 512 and
        // drawnSize 28, size becomes 32.
        if (side >= drawnSize && (size == 0 || side < size)) size = side;
    }
    if (size == 0) size = drawnSize;  // a scalable icon, or none as large: the largest is not enlarged
    return kit::Image::fromPixmap(themed.pixmap(size, size), theme);
}

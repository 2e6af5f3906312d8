#pragma once

#include <QString>

#include <string>

#include "kit/Image.h"

// The icon of a scanned file record. A record's icon is an icon-theme name from the walk, a bundle image
// name or a path; resolved in that order of trust: a bundle image, an image file, the icon theme, the
// generic icon of the file's content type, then the plain file or folder icon. Main thread only.
class FileIcon {
public:
    FileIcon() = delete;
    // The icon views of the list rows are 28 points square (24 in the shredder's).
    static constexpr int kRowIconSize = 28;
    // An icon from the theme is decoded at the smallest size the theme has that is not below `drawnSize`
    // points, so a theme without that size never costs the decoding of its largest picture.
    static kit::Image resolve(const std::string& icon, const std::string& path, int drawnSize = kRowIconSize);
    // The icon-theme name used when the icon comes from the theme; empty for a bundle image or file.
    static QString themeName(const std::string& icon, const std::string& path);

private:
    static void ensureThemeSearchPaths();
};

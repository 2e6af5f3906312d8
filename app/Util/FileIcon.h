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
    static kit::Image resolve(const std::string& icon, const std::string& path);
    // The icon-theme name used when the icon comes from the theme; empty for a bundle image or file.
    static QString themeName(const std::string& icon, const std::string& path);

private:
    static void ensureThemeSearchPaths();
};

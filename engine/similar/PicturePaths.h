#pragma once

#include <sys/stat.h>

#include <string>

namespace kelvra {

// Path texts as the picture scans read them: plain string work, no normalisation.

// Whether an item, a link included, stands at the path.
inline bool itemExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

inline std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name without its last extension; a leading dot is no extension.
inline std::string withoutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace kelvra

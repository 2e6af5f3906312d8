#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvra {

// The least of bookmark data that a recent-item list needs: the path of the item it names, from
// the path-components entry of the first table of contents. Nothing else is read, no volume is
// mounted and no file is looked at.
class BookmarkData {
public:
    // "/" + the components joined by "/"; nothing for data that is no bookmark or has no path.
    static std::optional<std::string> resolvePath(const std::vector<std::uint8_t>& data);

    // Bookmark data naming `path` in that form, for fixtures.
    static std::vector<std::uint8_t> make(const std::string& path);
};

}  // namespace kelvra

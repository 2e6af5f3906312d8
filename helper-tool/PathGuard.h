#pragma once

#include <optional>
#include <string>

#include "engine/clean/ShredFileService.h"

namespace helper {

// Every file operation the helper makes as root goes through here. A path must be absolute and
// normalised (no empty, "." or ".." component, no trailing slash) and must not be "/". Its parent
// folders are opened without following any link, and the operation works on the last component
// relative to that open folder, so a link swapped in for a parent cannot redirect it.
class PathGuard {
public:
    // Why the text of `path` is refused, or nothing when it is acceptable.
    static std::optional<std::string> refusal(const std::string& path);

    // Removes a file, link or folder (with everything inside, links unlinked and never followed).
    static bool removeItem(const std::string& path, std::string& error);
    // Moves `from` to `to`; an existing destination fails, and so does a move to another file
    // system. When `createDestinationFolder` is set, the destination's parent folder alone is created (owned
    // by root, mode 0755) if it is missing; its own parent must exist.
    static bool moveItem(const std::string& from, const std::string& to, bool createDestinationFolder,
                         std::string& error);
    // Runs the overwrite passes on a regular file with a single link (never through a link, so a
    // second name cannot carry the overwrite to a file it would not reach) and removes it when they
    // succeeded. `shredResult` receives the passes' result.
    static bool shredItem(const std::string& path, int64_t oneBufferLimit,
                          kelvra::ShredFileService::Result& shredResult, std::string& removeError);
};

}  // namespace helper

#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// Writes `bytes` to `path` so that a reader sees the old or the new content, never a part:
// a temporary file in the same folder, fsync, rename over the target, fsync of the folder.
// An existing file keeps its mode; a new one gets 0666 less the umask.
bool writeFileAtomically(const std::string& path, std::string_view bytes);

// Reads a whole regular file (a link to one is followed); nothing when it cannot be opened or
// read, or is a pipe, device or folder.
bool readWholeFile(const std::string& path, std::string& out);

}  // namespace platform::foundation

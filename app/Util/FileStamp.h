#pragma once

#include <string>

// A text that changes whenever the regular file at `path` is replaced or modified (device, inode,
// size, modification time); empty when there is no regular file there. Caches of parsed resource
// files compare it to know when to read again.
std::string fileChangeStamp(const std::string& path);

#pragma once

#include <cstdint>

namespace zerade {

// "Version made by" / "version needed to extract", kept as read.
struct Version {
    std::uint16_t rawValue = 0;

    friend bool operator==(const Version&, const Version&) = default;
};

}  // namespace zerade

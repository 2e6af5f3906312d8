#pragma once

#include <cstdint>
#include <string>

namespace platform::foundation {

// The file-style byte count every screen shows: decimal units (1 KB = 1,000 bytes), "Zero KB" for 0,
// "N bytes" below 1,000, KB without decimals, MB with one, GB and above with two, trailing zeros
// dropped. A value that rounds up to 1,000 of its unit is shown in the next unit ("1 MB", not "1000 KB").
std::string formatByteCount(std::int64_t bytes);

}  // namespace platform::foundation

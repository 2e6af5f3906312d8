#pragma once

#include <chrono>
#include <cstdint>

namespace zerade {

// MS-DOS time: 2-second resolution; fields are not range-checked.
struct MSDOSTime {
    std::uint16_t rawValue = 0;

    long second() const noexcept { return (rawValue & 0x001F) * 2; }
    long minute() const noexcept { return (rawValue >> 5) & 0x003F; }
    long hour() const noexcept { return rawValue >> 11; }
};

struct MSDOSDate {
    std::uint16_t rawValue = 0;

    long day() const noexcept { return rawValue & 0x001F; }
    long month() const noexcept { return (rawValue >> 5) & 0x000F; }
    long year() const noexcept { return (rawValue >> 9) + 1980; }
};

// The fields read as UTC in the Gregorian calendar, never as local time. Values outside their ranges
// carry over into the next unit (month 13 is January of the next year, day 0 the last of the month before).
std::chrono::system_clock::time_point modificationPointInTime(MSDOSDate date, MSDOSTime time) noexcept;

}  // namespace zerade

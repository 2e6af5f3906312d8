#include "Zerade/Zip/ZipStructs/MSDOSDateTime.h"

namespace zerade {

std::chrono::system_clock::time_point modificationPointInTime(MSDOSDate date, MSDOSTime time) noexcept {
    using namespace std::chrono;
    // Month 0..15 → carry whole years, then count the day from the first of that month.
    long monthIndex = date.month() - 1;  // -1 .. 14
    long year = date.year() + (monthIndex < 0 ? -1 : monthIndex / 12);
    monthIndex = (monthIndex % 12 + 12) % 12;
    const sys_days firstOfMonth{std::chrono::year(static_cast<int>(year)) /
                                std::chrono::month(static_cast<unsigned>(monthIndex + 1)) / 1};
    const sys_days day = firstOfMonth + days(date.day() - 1);
    return system_clock::time_point(day) + hours(time.hour()) + minutes(time.minute()) + seconds(time.second());
}

}  // namespace zerade

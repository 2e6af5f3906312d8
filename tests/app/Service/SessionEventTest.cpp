/*
 * Checks SessionEvent in two ways. A one-argument event leaves its four info fields and text empty
 * and stamps eventTime when it is built. The static eventTimeText formats a time point for a given
 * locale and time zone. The expected texts take the year from the locale's week-based year and
 * print seconds with three digits, so the tests pin that exact shape.
 */
#include <gtest/gtest.h>

#include <cctype>


#include "Service/SessionEvent.h"

using app::SessionEvent;

namespace {

// Builds a UTC time point from a civil date: sys_days counts the days since the epoch, and the
// hours, minutes and seconds are added on top.
std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int h, int m, int s) {
    const auto date = std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
    return date + std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s);
}

}  // namespace

TEST(SessionEvent, DetailsDefaultToEmptyAndTheTimeIsStampedAtCreation) {
    const SessionEvent event("VantorScan:Start");
    EXPECT_EQ(event.event, "VantorScan:Start");
    for (const auto* field : {&event.eventInfo, &event.eventInfo1, &event.eventInfo2, &event.eventInfo3, &event.text}) {
        EXPECT_TRUE(field->empty());
    }
    // "2026-03-14 09:05:007": digits everywhere but the separators, seconds 000 to 059.
    const std::string shape = "dddd-dd-dd dd:dd:0dd";
    ASSERT_EQ(event.eventTime.size(), shape.size()) << event.eventTime;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd') {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(event.eventTime[i]))) << event.eventTime;
        } else {
            EXPECT_EQ(event.eventTime[i], shape[i]) << event.eventTime;
        }
    }
    // Index 18 is the tens digit of the seconds, after the fixed leading 0, so it can only run
    // from 0 to 5.
    EXPECT_LE(event.eventTime[18], '5');
}

TEST(SessionEvent, TimeTextUsesTheWeekYearAndThreeDigitSeconds) {
    struct Case {
        std::chrono::system_clock::time_point time;
        const char* locale;
        const char* text;
    };
    // Only the year follows the week-based year; month and day stay on the calendar date, so 30
    // December 2025 prints as 2026-12-30.
    for (const auto& c : {Case{utc(2026, 3, 14, 9, 5, 7), "en_US", "2026-03-14 09:05:007"},
                          // The week of 28 December 2025 belongs to 2026.
                          Case{utc(2025, 12, 30, 23, 59, 59), "en_US", "2026-12-30 23:59:059"},
                          // Friday 1 January 2027 lies in the last week of 2026 under the ISO rules...
                          Case{utc(2027, 1, 1, 0, 0, 0), "de_DE", "2026-01-01 00:00:000"},
                          // ...and in the first week of 2027 under the US ones.
                          Case{utc(2027, 1, 1, 0, 0, 0), "en_US", "2027-01-01 00:00:000"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SessionEvent::eventTimeText(c.time, c.locale, "UTC"), c.text);
    }
    // Same instant in Tokyo, nine hours ahead of UTC: 09:05 becomes 18:05.
    EXPECT_EQ(SessionEvent::eventTimeText(utc(2026, 3, 14, 9, 5, 7), "en_US", "Asia/Tokyo"), "2026-03-14 18:05:007");
}

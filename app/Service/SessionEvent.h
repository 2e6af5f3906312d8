#pragma once

#include <chrono>
#include <string>

namespace app {

// One usage event: a feature and an action joined by a colon ("Privacy:Clean"), up to four detail
// texts and a free text, stamped with its local creation time.
struct SessionEvent {
    std::string event;
    std::string eventInfo;
    std::string eventInfo1;
    std::string eventInfo2;
    std::string eventInfo3;
    std::string text;
    std::string eventTime;

    explicit SessionEvent(std::string event, std::string eventInfo = "", std::string eventInfo1 = "",
                          std::string eventInfo2 = "", std::string eventInfo3 = "", std::string text = "");

    // The time text "YYYY-MM-dd HH:mm:sss": the week-based year and seconds in three digits, as the
    // endpoint has always received it. Locale and time zone are the user's unless given (tests).
    static std::string eventTimeText(std::chrono::system_clock::time_point time, const std::string& locale = "",
                                     const std::string& timeZone = "");
};

}  // namespace app

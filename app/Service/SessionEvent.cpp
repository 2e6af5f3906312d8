/*
 * Builds usage events and renders their time stamps as text with an ICU date pattern. The
 * constructor stamps each event once, at creation, through eventTimeText() with the default locale
 * and time zone, so an event's time text does not change afterwards.
 */
#include "Service/SessionEvent.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace app {

SessionEvent::SessionEvent(std::string event, std::string eventInfo, std::string eventInfo1, std::string eventInfo2,
                           std::string eventInfo3, std::string text)
    : event(std::move(event)),
      eventInfo(std::move(eventInfo)),
      eventInfo1(std::move(eventInfo1)),
      eventInfo2(std::move(eventInfo2)),
      eventInfo3(std::move(eventInfo3)),
      text(std::move(text)),
      eventTime(eventTimeText(std::chrono::system_clock::now())) {}

std::string SessionEvent::eventTimeText(std::chrono::system_clock::time_point time, const std::string& locale,
                                        const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8("YYYY-MM-dd HH:mm:sss"), where, status);
    // A formatter that fails to build yields an empty time text instead of an exception, and the
    // event carries that empty text.
    if (U_FAILURE(status)) return {};
    if (!timeZone.empty()) {
        // adoptTimeZone() takes ownership of the zone ICU creates, so nothing is freed here.
        format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    }
    // ICU's UDate counts milliseconds since the epoch, so the time point is cut to whole
    // milliseconds before the conversion.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    icu::UnicodeString text;
    format.format(static_cast<UDate>(millis), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace app

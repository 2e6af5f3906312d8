#pragma once

#include <functional>
#include <string>

namespace zerade {

// Debug lines of the header readers. Debug output is off by default, as debug-level system log
// messages are: set ZERADE_DEBUG=1 to send them to syslog, or install a sink (tests capture them).
using DebugLogSink = std::function<void(const std::string& subsystem, const std::string& category,
                                        const std::string& message)>;

// Replaces the sink for the whole process; an empty function restores the default.
void setDebugLogSink(DebugLogSink sink);

// Whether a line would go anywhere; callers skip formatting when it would not.
bool debugLogEnabled();

void debugLog(const char* category, const std::string& message);

}  // namespace zerade

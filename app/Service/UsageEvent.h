#pragma once

#include "Service/SessionEvent.h"

namespace app {

// Hands `event` to the application's usage session; dropped when there is none (no session started,
// or tests without one). Main thread.
void addUsageEvent(const SessionEvent& event);

}  // namespace app

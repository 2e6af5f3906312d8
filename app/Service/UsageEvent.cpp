/*
 * Passes each event to AppDelegate::sessionService, checked for null on every call.
 */
#include "Service/UsageEvent.h"

#include "AppDelegate/AppDelegate.h"
#include "Service/SessionService.h"

namespace app {

void addUsageEvent(const SessionEvent& event) {
    if (AppDelegate::sessionService) {
        AppDelegate::sessionService->addEvent(event);
    }
}

}  // namespace app

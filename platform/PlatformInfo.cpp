/*
 * Reports the version string compiled in from the shared version header.
 */
#include "platform/PlatformInfo.h"

#include "KelvraVersion.h"

namespace platform {

std::string platformVersion() { return KELVRA_VERSION_STRING; }

}  // namespace platform

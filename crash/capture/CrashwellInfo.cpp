/*
 * Reports the build's version string as the crash capture's version.
 */
#include "crash/capture/CrashwellInfo.h"

#include "KelvraVersion.h"

namespace crashwell {

std::string crashwellVersion() {
    return KELVRA_VERSION_STRING;
}

}  // namespace crashwell

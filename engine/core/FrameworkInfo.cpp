/*
 * Returns the version string compiled in from KelvraVersion.h.
 */
#include "engine/core/FrameworkInfo.h"

#include "KelvraVersion.h"

namespace kelvra {

std::string frameworkVersion() { return KELVRA_VERSION_STRING; }

}  // namespace kelvra

/*
 * Returns the build and short version strings that the version header defines at build time.
 */
#include "helper-tool/HelperInfo.h"

#include "KelvraVersion.h"

namespace helper {

std::string helperVersion() {
    return KELVRA_BUNDLE_VERSION;
}

std::string helperShortVersion() {
    return KELVRA_VERSION_STRING;
}

}  // namespace helper

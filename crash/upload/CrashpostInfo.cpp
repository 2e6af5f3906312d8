/*
 * Builds the version line from the product version and libcurl's version text.
 */
#include "crash/upload/CrashpostInfo.h"

#include <curl/curl.h>

#include "KelvraVersion.h"

namespace crashwell {

std::string crashpostVersion() {
    return std::string("Crashpost ") + KELVRA_VERSION_STRING + " (" + curl_version() + ")";
}

}  // namespace crashwell

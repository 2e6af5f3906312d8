#include "helper-tool/HelperInfo.h"

#include "KelvraVersion.h"

namespace helper {

std::string helperVersion() { return KELVRA_BUNDLE_VERSION; }

}  // namespace helper

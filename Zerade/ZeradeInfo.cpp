/*
 * Returns KELVRA_VERSION_STRING from the version header as a std::string.
 */
#include "Zerade/ZeradeInfo.h"

#include "KelvraVersion.h"

namespace zerade {

std::string zeradeVersion() { return KELVRA_VERSION_STRING; }

}  // namespace zerade

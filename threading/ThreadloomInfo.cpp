/*
 * Supplies the version text, built from a macro in the included version header.
 */
#include "threading/ThreadloomInfo.h"

#include "KelvraVersion.h"

namespace threadloom {

std::string threadloomVersion() { return KELVRA_VERSION_STRING; }

}  // namespace threadloom

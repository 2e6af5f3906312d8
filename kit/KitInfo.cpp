/*
 * Returns the version string defined by the included version header.
 */
#include "kit/KitInfo.h"

#include "KelvraVersion.h"

namespace kit {

QString kitVersion() { return QStringLiteral(KELVRA_VERSION_STRING); }

}  // namespace kit

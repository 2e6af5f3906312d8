/*
 * Builds the tray application's bundle identifier by appending "Menu" to the shared one.
 */
#include "MenuInfo.h"

#include "KelvraVersion.h"

namespace menu {

QString menuBundleIdentifier() { return QStringLiteral(KELVRA_BUNDLE_ID "Menu"); }

}  // namespace menu

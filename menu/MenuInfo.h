#pragma once

#include <QString>

namespace menu {

// Bundle identifier of the tray application.
QString menuBundleIdentifier();

}  // namespace menu

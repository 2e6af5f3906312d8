#pragma once

#include <string>

namespace helper {

inline constexpr const char* kHelperIdentifier = "com.kelvra.KelvraZadirorHelper";

// The build number (CFBundleVersion of the tool's Info.plist), printed by --version.
std::string helperVersion();
// CFBundleShortVersionString of the tool's Info.plist, answered to getHelperVersion.
std::string helperShortVersion();

}  // namespace helper

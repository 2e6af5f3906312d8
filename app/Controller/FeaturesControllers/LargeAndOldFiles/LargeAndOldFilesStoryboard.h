#pragma once

#include <QString>

#include <string>

namespace kit {
class GifView;
}

// The builder entry of the feature's container, "Large & Old Files": a FeaturesTabViewController
// holding the Home, Doing and Done screens at 0, 1 and 2. Registering twice is harmless.
void registerLargeAndOldFilesStoryboard();

namespace largeold {

// Sends a usage event when the usage service exists; nothing otherwise.
void sendEvent(const std::string& event, const std::string& eventInfo = "", const std::string& eventInfo1 = "");
// Shows the feature's animation for the current look, played once; a missing or broken asset leaves
// the view as it was.
void showAnimation(kit::GifView* view);
// Compact JSON of `json` as the platform encoder writes it: "/" escaped as "\/".
std::string compactJson(const std::string& json);
// The path with the home folder written as "~".
std::string tildePath(const std::string& path);

}  // namespace largeold

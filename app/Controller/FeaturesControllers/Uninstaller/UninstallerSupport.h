#pragma once

#include "Service/SessionEvent.h"
#include "kit/GifView.h"

#include <functional>
#include <memory>

// What the uninstaller screens share: their usage rows and their animated picture.
namespace uninstaller {

// Handed to the application's session service when it exists, and to the observer a test sets.
void sendEvent(const app::SessionEvent& event);
std::function<void(const app::SessionEvent&)>& eventObserver();

// "UninstallerGif" in the light look, "UninstallerGif_Dark" otherwise, set to play once; null when
// the bundle has no such picture.
std::shared_ptr<kit::GifImage> featureGif();

}  // namespace uninstaller

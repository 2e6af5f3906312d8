#pragma once

#include <string>

class FeatureDoingViewController;
class FeaturesTabViewController;
namespace kit {
class GifView;
class ViewController;
}  // namespace kit

// Pieces the similar-image tool's screens share.
namespace similarparts {

// The tool's animation ("SimilarImageGif", "SimilarImageGif_Dark" in any look but Light), played once;
// a missing or broken asset leaves the view as it was.
void showAnimation(kit::GifView* view);
// The screen's parent when it is the tool's tab container.
FeaturesTabViewController* tabsOf(kit::ViewController* screen);
// The review screen (child 1 of the tab container), when there is one.
FeatureDoingViewController* reviewOf(kit::ViewController* screen);
// A usage event when the usage service exists.
void sendEvent(const std::string& event, const std::string& eventInfo = "", const std::string& eventInfo1 = "");

}  // namespace similarparts

#pragma once

#include <QPointer>
#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "kit/ViewController.h"

class QWidget;
namespace kit {
class Button;
class GifView;
class PopUpButton;
}  // namespace kit

// The builder entry of the feature's container, "Large & Old Files": a FeaturesTabViewController
// holding the Home, Doing and Done screens at 0, 1 and 2. Registering twice is harmless.
void registerLargeAndOldFilesStoryboard();

namespace largeold {

// The screens' lazy links: worked out on first use and kept, an empty answer included.
template <typename T, typename Find>
T* resolveOnce(std::optional<QPointer<T>>& slot, Find find) {
    if (!slot) slot = find();
    return *slot;
}

// The child at `index` of `container` when it is a T; null otherwise.
template <typename T>
T* childAt(kit::ViewController* container, std::size_t index) {
    if (!container || container->childViewControllers().size() <= index) return nullptr;
    return qobject_cast<T*>(container->childViewControllers()[index]);
}

// The rounded one-point border of the Back and search frames, in the current look.
void frameView(QWidget* view);
// The framed Back button at the top left of the review and done screens.
kit::Button* makeBackButton(QWidget* root, QPointer<QWidget>& frame);
// The frame's border and the button's title in the current look and language.
void styleBackButton(QWidget* frame, kit::Button* button);

// A choice in a review screen's sort popup (keys at tags 0 and 1, directions from tag 3): switches off
// the other items of the chosen kind, keeps the other half of the order and sets `sortBy` and
// `sortDirection` to the English titles `sortDict` recorded for the items on.
void applySortChoice(kit::PopUpButton& popup, const std::map<int, QString>& sortDict, QString& sortBy,
                     QString& sortDirection);

// Sends a usage event when the usage service exists; nothing otherwise.
void sendEvent(const std::string& event, const std::string& eventInfo = "", const std::string& eventInfo1 = "");
// Shows the feature's animation for the current look, played once; a missing or broken asset leaves
// the view as it was.
void showAnimation(kit::GifView* view);
// The same for the feature whose assets are "<featureName>Gif" and "<featureName>Gif_Dark".
void showAnimation(kit::GifView* view, const QString& featureName);
// Compact JSON of `json` as the platform encoder writes it: "/" escaped as "\/".
std::string compactJson(const std::string& json);
// The path with the home folder written as "~".
std::string tildePath(const std::string& path);

}  // namespace largeold

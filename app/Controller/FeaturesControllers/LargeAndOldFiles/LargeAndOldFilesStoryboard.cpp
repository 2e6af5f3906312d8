/*
 * Registers the feature's container with the shared builder and supplies helpers used by the Home,
 * Doing and Done screens. These helpers send usage events, play the animation once, build and
 * style the framed Back button, apply sort-popup choices, escape JSON the way the platform encoder
 * does, and write paths relative to home. The only state involved is the builder and the
 * application-wide services.
 */
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesStoryboard.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoingViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesDoneViewController.h"
#include "Controller/FeaturesControllers/LargeAndOldFiles/LargeAndOldFilesHomeViewController.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Backgrounds.h"
#include "kit/Button.h"
#include "kit/Builder.h"
#include "kit/GifView.h"
#include "kit/Image.h"
#include "kit/PopUpButton.h"
#include "platform/foundation/KnownLocations.h"
#include "Util/GifOC/GifOC.h"

#include <QFile>

void registerLargeAndOldFilesStoryboard() {
    kit::Builder& builder = kit::Builder::shared();
    const QString name = QStringLiteral("Large & Old Files");
    // Makes repeat registration a no-op. Each time the factory runs it builds a fresh container,
    // and the child order 0, 1, 2 is what childAt and the screens' lookups rely on.
    if (builder.hasController(name)) return;
    builder.registerController(name, [] {
        auto* container = new FeaturesTabViewController();
        container->addChildViewController(new LargeAndOldFilesHomeViewController());
        container->addChildViewController(new LargeAndOldFilesDoingViewController());
        container->addChildViewController(new LargeAndOldFilesDoneViewController());
        return container;
    });
}

namespace largeold {

void sendEvent(const std::string& event, const std::string& eventInfo, const std::string& eventInfo1) {
    // When AppDelegate has no session service, the event is dropped.
    if (const auto service = AppDelegate::sessionService) service->addEvent(app::SessionEvent(event, eventInfo, eventInfo1));
}

void showAnimation(kit::GifView* view) {
    showAnimation(view, QStringLiteral("Large&Old"));
}

void showAnimation(kit::GifView* view, const QString& featureName) {
    if (!view) return;
    // Any mode other than "Light" takes the dark asset.
    const bool light = UIInfo::defaults().mode() == QLatin1String("Light");
    const QString path = kit::Image::resourcePath(featureName + (light ? QStringLiteral("Gif") : QStringLiteral("Gif_Dark")),
                                                  QStringLiteral("gif"));
    QFile file(path);
    // An empty path or an unreadable file returns before the view is touched.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
    auto image = std::make_shared<kit::GifImage>();
    image->data = file.readAll();
    GifOC holder(image);
    // changeLoopCount(1) makes the animation play once. start runs only if the view accepts the
    // image.
    if (view->setGifImage(holder.changeLoopCount(1))) view->start();
}

// Builds the frame at 20,16 (72 by 28) on root with the button inset 4,2 (60 by 24). The frame is
// returned through `frame`, and both widgets are owned through their Qt parents.
kit::Button* makeBackButton(QWidget* root, QPointer<QWidget>& frame) {
    auto* made = new QWidget(root);
    made->setGeometry(20, 16, 72, 28);
    auto* back = new kit::Button(made);
    back->setGeometry(4, 2, 60, 24);
    frame = made;
    return back;
}

void frameView(QWidget* view) {
    // If ensureLayer gives no layer, the view is left unstyled.
    if (auto layer = kit::ensureLayer(view)) {
        layer->setBorderWidth(1);
        layer->setBorderColor(UIInfo::defaults().nsColor(QStringLiteral("LineViewColor")));
        layer->setCornerRadius(6);
    }
}

void styleBackButton(QWidget* frame, kit::Button* button) {
    frameView(frame);
    UIUtil::instance().setBackButton(button);
}

// Tags below 3 are sort keys and tags from 3 up are directions. Example: with items 0 Name, 1
// Size, 3 Asc, 4 Desc and Desc on, choosing Size switches Name off, sets sortBy to the title
// recorded for Size and sortDirection to the one recorded for Desc, and then switches Size on. If
// no item of the other kind is on, both outputs stay as they were.
void applySortChoice(kit::PopUpButton& popup, const std::map<int, QString>& sortDict, QString& sortBy,
                     QString& sortDirection) {
    kit::MenuItem* chosen = popup.selectedItem();
    if (!chosen) return;
    const auto english = [&sortDict](const kit::MenuItem* item) {
        const auto found = sortDict.find(item->tag());
        // A tag missing from sortDict falls back to the item's shown title.
        return found != sortDict.end() ? found->second : item->title();
    };
    if (chosen->tag() < 3) {
        for (kit::MenuItem* item : popup.itemArray()) {
            if (item->tag() < 3) {
                item->setState(kit::MenuItem::OffState);
            } else if (item->state() == kit::MenuItem::OnState) {
                sortBy = english(chosen);
                sortDirection = english(item);
            }
        }
    } else {
        for (kit::MenuItem* item : popup.itemArray()) {
            if (item->tag() < 2) {
                if (item->state() == kit::MenuItem::OnState) {
                    sortBy = english(item);
                    sortDirection = english(chosen);
                }
            } else {
                item->setState(kit::MenuItem::OffState);
            }
        }
    }
    chosen->setState(kit::MenuItem::OnState);
}

// The input must already be compact JSON. Example: {"p":"a/b"} becomes {"p":"a\/b"}.
std::string compactJson(const std::string& json) {
    std::string escaped;
    escaped.reserve(json.size());
    for (const char c : json) {
        // Outside strings compact JSON has no "/", so every one is inside a string.
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string tildePath(const std::string& path) {
    std::string home = platform::foundation::KnownLocations::home();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // An empty home or a home of "/" would match every path, so the path is returned unchanged.
    if (home.empty() || home == "/") return path;
    if (path == home) return "~";
    // The character after the prefix must be '/'. With home /Users/x, the path /Users/x/Docs
    // becomes ~/Docs, while /Users/xy stays as it is.
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/') {
        return "~" + path.substr(home.size());
    }
    return path;
}

}  // namespace largeold

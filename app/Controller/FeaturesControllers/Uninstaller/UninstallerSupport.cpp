/*
 * Routes uninstaller usage events to an optional observer and to the session service, and loads
 * the feature picture that matches the current look.
 */
#include "Controller/FeaturesControllers/Uninstaller/UninstallerSupport.h"

#include "AppDelegate/AppDelegate.h"
#include "Service/SessionService.h"
#include "Util/GifOC/GifOC.h"
#include "Util/UIInfo.h"
#include "kit/Image.h"

#include <QFile>

namespace uninstaller {

std::function<void(const app::SessionEvent&)>& eventObserver() {
    // A function-local static that stays empty until something assigns it, so sendEvent skips it
    // by default.
    static std::function<void(const app::SessionEvent&)> observer;
    return observer;
}

void sendEvent(const app::SessionEvent& event) {
    if (eventObserver()) {
        eventObserver()(event);
    }
    if (AppDelegate::sessionService) {
        AppDelegate::sessionService->addEvent(event);
    }
}

std::shared_ptr<kit::GifImage> featureGif() {
    // Only the exact mode "Light" picks the light picture; any other mode gets the dark one.
    const QString name = UIInfo::defaults().mode() == QStringLiteral("Light")
                             ? QStringLiteral("UninstallerGif")
                             : QStringLiteral("UninstallerGif_Dark");
    QFile file(kit::Image::resourcePath(name, QStringLiteral("gif")));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    auto image = std::make_shared<kit::GifImage>();
    // The whole file is read into memory before the loop count is rewritten.
    image->data = file.readAll();
    GifOC gif(image);
    return gif.changeLoopCount(1);
}

}  // namespace uninstaller

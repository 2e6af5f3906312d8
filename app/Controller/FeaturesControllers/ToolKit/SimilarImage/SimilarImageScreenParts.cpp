/*
 * Helpers shared by the tool's screens: play the themed animation, find the tab container and the
 * review screen in the view-controller tree, and forward usage events to the app delegate. The
 * lookups return null instead of assuming the tree's shape.
 */
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageScreenParts.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Service/SessionEvent.h"
#include "Util/GifOC/GifOC.h"
#include "Util/UIInfo.h"
#include "kit/GifView.h"
#include "kit/Image.h"

#include <QFile>

namespace similarparts {

void showAnimation(kit::GifView* view) {
    if (!view) return;
    // Only the "Light" mode picks the light asset; every other mode picks the dark one.
    const QString name = UIInfo::defaults().mode() == QLatin1String("Light") ? QStringLiteral("SimilarImageGif")
                                                                              : QStringLiteral("SimilarImageGif_Dark");
    const QString path = kit::Image::resourcePath(name, QStringLiteral("gif"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
    GifOC gif(std::make_shared<kit::GifImage>(kit::GifImage{file.readAll(), std::nullopt}));
    // The loop count is set to 1 before the view gets the image, and playback starts only if the
    // view accepts it.
    if (view->setGifImage(gif.changeLoopCount(1))) view->start();
}

FeaturesTabViewController* tabsOf(kit::ViewController* screen) {
    return screen ? qobject_cast<FeaturesTabViewController*>(screen->parentViewController()) : nullptr;
}

FeatureDoingViewController* reviewOf(kit::ViewController* screen) {
    FeaturesTabViewController* tabs = tabsOf(screen);
    // The review must be child index 1 and of the right type; anything else yields null.
    if (!tabs || tabs->childViewControllers().size() < 2) return nullptr;
    return qobject_cast<FeatureDoingViewController*>(tabs->childViewControllers()[1]);
}

void sendEvent(const std::string& event, const std::string& eventInfo, const std::string& eventInfo1) {
    AppDelegate::addEvent(app::SessionEvent(event, eventInfo, eventInfo1));
}

}  // namespace similarparts

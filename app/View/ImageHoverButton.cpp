/*
 * Swaps a button's image as the pointer enters and leaves. initial() stores both names, sets
 * image-only, proportionally shrinking display and shows the rest image. The hover tracker set up
 * in the constructor calls mouseEntered() and mouseExited(), which set the cursor and show the
 * matching image.
 */
#include "View/ImageHoverButton.h"

#include "Util/UIInfo.h"
#include "kit/HoverTracker.h"
#include "kit/Image.h"

ImageHoverButton::ImageHoverButton(QWidget* parent) : kit::Button(parent) {
    kit::HoverTracker::attach(this, [this] { mouseEntered(); }, [this] { mouseExited(); }, false);
}

void ImageHoverButton::initial(const QString& normal, const QString& hover) {
    normalImage = normal;
    hoverImage = hover;
    setImageScaling(kit::ImageScaling::ProportionallyDown);
    setImagePosition(kit::ImagePosition::ImageOnly);
    show(normalImage);
}

void ImageHoverButton::mouseEntered() {
    setCursor(Qt::PointingHandCursor);
    show(hoverImage);
}

void ImageHoverButton::mouseExited() {
    setCursor(Qt::ArrowCursor);
    show(normalImage);
}

void ImageHoverButton::show(const QString& name) {
    const bool light = UIInfo::defaults().mode() == QLatin1String("Light");
    setImage(kit::Image::named(light ? name : name + QStringLiteral("Dark")));
}

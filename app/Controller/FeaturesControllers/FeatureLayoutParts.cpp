/*
 * Builds small widgets for the feature screens' box layouts. Each is parented to the given widget,
 * named for lookup, fixed in size and centred horizontally in its column.
 */
#include "Controller/FeaturesControllers/FeatureLayoutParts.h"

#include "View/CustomProcessBar.h"
#include "kit/GifView.h"

#include <QBoxLayout>

namespace featureparts {

kit::GifView* addPicture(QWidget* parent, QBoxLayout* column, const char* name, int side) {
    auto* picture = new kit::GifView(parent);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setFixedSize(side, side);
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    return picture;
}

CustomProcessBar* addProgressBar(QWidget* parent, QBoxLayout* column, int width) {
    auto* bar = new CustomProcessBar(parent);
    bar->setObjectName(QStringLiteral("processView"));
    // Only the width is a parameter; the height is always 12.
    bar->setFixedSize(width, 12);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    return bar;
}

}  // namespace featureparts

/*
 * Builds the two widgets every Shredder layout repeats, a plain label and the top bar, each named
 * so the screens' loadView can find it by object name.
 */
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderScreenParts.h"

#include "kit/Button.h"

namespace shredderparts {

kit::TextField* label(QWidget* parent, const QString& name) {
    auto* field = new kit::TextField(parent);
    field->setObjectName(name);
    field->setSelectable(false);
    return field;
}

QHBoxLayout* titleBar(QWidget* root, const QString& backName) {
    auto* bar = new QHBoxLayout();
    auto* back = new kit::Button(root);
    back->setObjectName(backName);
    back->setFixedSize(60, 24);
    back->setCursor(Qt::PointingHandCursor);
    bar->addWidget(back);
    auto* title = label(root, QStringLiteral("titleLabel"));
    title->setAlignment(kit::TextAlignment::Center);
    bar->addWidget(title, 1);
    // The 60-pixel gap matches the back button's fixed width, so the stretching title stays
    // centred on the bar.
    bar->addSpacing(60);
    return bar;
}

}  // namespace shredderparts

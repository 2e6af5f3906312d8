#pragma once

#include "kit/TextField.h"

#include <QHBoxLayout>
#include <QString>
#include <QWidget>

// Pieces the Shredder's three screen layouts share.
namespace shredderparts {

// A plain, unselectable label named `name`.
kit::TextField* label(QWidget* parent, const QString& name);
// The bar at the top of a screen: the back button `backName` at the left and "titleLabel" centred.
QHBoxLayout* titleBar(QWidget* root, const QString& backName);

}  // namespace shredderparts

#pragma once

#include <QString>

class QWidget;
class StartButton;

namespace kit {
class Button;
class TextField;
}  // namespace kit

// The look the toolkit tools' Home screens share, in the current look and language: the panel colour,
// Back and the tool's name in the title bar ("TitleBarFont"), the tool's name large ("Font#22",
// "MainTextColor") over its description ("Font#14", "LightGrayColor"), both centred, and the round start
// button. `name` and `description` are translation keys; a missing outlet is passed over.
namespace toolhome {

struct Outlets {
    QWidget* view = nullptr;
    kit::Button* backButton = nullptr;
    kit::TextField* titleLabel = nullptr;
    kit::TextField* contentTitle = nullptr;
    kit::TextField* contentDescription = nullptr;
    StartButton* startButton = nullptr;
};

void style(const Outlets& outlets, const QString& name, const QString& description);

}  // namespace toolhome

#pragma once

class CustomProcessBar;
class QBoxLayout;
class QWidget;

namespace kit {
class GifView;
}

// Pieces the feature screens' built layouts share.
namespace featureparts {

// The outlet `name`: an animated picture `side` points square, centred across `column`.
kit::GifView* addPicture(QWidget* parent, QBoxLayout* column, const char* name, int side);
// The outlet "processView": a progress bar `width` points long and 12 high, centred across `column`.
CustomProcessBar* addProgressBar(QWidget* parent, QBoxLayout* column, int width);

}  // namespace featureparts

#pragma once

#include "KelvraVersion.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdlib>

// Screen tests grab what they show to build-test/artifacts/<area>/<name>.png, so a person can look
// at every screen after a run, and assert on the returned image.
namespace screengrab {

inline QString artifactsFolder(const QString& area) {
    return QStringLiteral(KELVRA_BINARY_DIR "/artifacts/") + area;
}

// Renders `widget` (shown or not) and writes it as <area>/<name>.png; returns the image, or a null
// image when the folder or file cannot be written.
inline QImage grab(QWidget& widget, const QString& area, const QString& name) {
    widget.ensurePolished();
    QImage image = widget.grab().toImage();
    const QString folder = artifactsFolder(area);
    if (!QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) {
        return {};
    }
    return image;
}

// Mean lightness (0..255) of an image: lets tests say a Dark look is darker than the Light one.
inline double meanLightness(const QImage& image) {
    if (image.isNull()) {
        return 0.0;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            sum += qGray(line[x]);
        }
    }
    return sum / (double(rgb.width()) * rgb.height());
}

// True when every pixel has the same colour: a blank or unpainted screen.
inline bool isOneFlatColour(const QImage& image) {
    if (image.isNull()) {
        return true;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] != first) {
                return false;
            }
        }
    }
    return true;
}

// Colours within `tolerance` per channel.
inline bool near(QColor a, QColor b, int tolerance = 1) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour of `image` (a grab of `root`) at the centre of `part`, a widget inside `root`: lets a
// test say what a picture on the screen shows.
inline QColor colourAtCentreOf(const QImage& image, const QWidget& root, const QWidget& part) {
    const QPoint centre = part.mapTo(&root, part.rect().center());
    return image.valid(centre) ? image.pixelColor(centre) : QColor();
}

// Bands of pixel rows within `area` (in the grabbed widget's coordinates) holding a colour unlike
// `background`: one band per line of text drawn there.
inline int inkBands(const QImage& image, const QRect& area, QColor background, int tolerance = 16) {
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels =
        QRect(int(area.x() * ratio), int(area.y() * ratio), int(area.width() * ratio), int(area.height() * ratio))
            .intersected(image.rect());
    int bands = 0;
    bool inBand = false;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        bool ink = false;
        for (int x = pixels.left(); x <= pixels.right() && !ink; ++x) {
            ink = !near(image.pixelColor(x, y), background, tolerance);
        }
        bands += ink && !inBand ? 1 : 0;
        inBand = ink;
    }
    return bands;
}

}  // namespace screengrab

#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <array>
#include <vector>

// One entry of the style table: font face, size, colour and an optional gradient.
struct MyUI {
    // red, green, blue on 0-255 and alpha on 0-1, as stored; never clamped here.
    using GradientStop = std::array<double, 4>;

    QString name = QStringLiteral("Helvetica");
    double size = 12;
    QString weight;
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    std::vector<GradientStop> gradual;

    // "name" alone, or "name-weight" (Helvetica with Bold gives Helvetica-Bold).
    QString faceName() const;
    QFont font() const;
    // The font of this record's face at another size.
    QFont font(double pointSize) const;
    QColor color() const;
    QColor color(double alphaOverride) const;
    QList<QColor> gradientColors() const;

    bool operator==(const MyUI&) const = default;
};

namespace style {

// The font of a face name at `size` in the toolkit's points (one point is one logical pixel, so
// measures match the layouts' frames). A family the font database lacks gives the plain default font.
QFont fontWithName(const QString& family, const QString& weight, double size);
// red, green and blue on 0-255, alpha on 0-1.
QColor colorFrom(double red, double green, double blue, double alpha);

}  // namespace style

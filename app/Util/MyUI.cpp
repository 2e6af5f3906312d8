#include "Util/MyUI.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace style {

namespace {

double logicalDpi() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
    return 96.0;
}

QFont sized(QFont font, double size) {
    if (size > 0) font.setPointSizeF(size * 72.0 / logicalDpi());
    return font;
}

}  // namespace

QFont fontWithName(const QString& family, const QString& weight, double size) {
    // Asking the font database resolves the family through the system's font configuration each
    // time, a cost every styled label paid again; faces found are kept (a face added later is still
    // looked up, as is one never found).
    static std::mutex mutex;
    static auto& found = *new std::map<std::pair<QString, QString>, QFont>();  // outlives the application
    const auto key = std::make_pair(family, weight);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (const auto known = found.find(key); known != found.end()) return sized(known->second, size);
    }
    if (!QFontDatabase::hasFamily(family)) {
        // The plain font object, as the toolkit makes for a face it does not know.
        return QFont();
    }
    std::optional<QFont> face;
    if (weight.isEmpty()) {
        face = QFont(family);
    } else {
        for (const QString& style : QFontDatabase::styles(family)) {
            if (style.compare(weight, Qt::CaseInsensitive) == 0) {
                face = QFontDatabase::font(family, style, 12);
                break;
            }
        }
    }
    // No face "family-weight" exists.
    if (!face) return QFont();
    {
        std::lock_guard<std::mutex> lock(mutex);
        found.emplace(key, *face);
    }
    return sized(*face, size);
}

QColor colorFrom(double red, double green, double blue, double alpha) {
    QColor color;
    // Components outside 0-1 stay as given (extended RGB). Qt turns an alpha outside 0-1 into an
    // invalid colour that paints black; the toolkit paints it as the nearest valid opacity.
    color.setRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

}  // namespace style

QString MyUI::faceName() const {
    return weight.isEmpty() ? name : name + QLatin1Char('-') + weight;
}

QFont MyUI::font() const {
    return font(size);
}

QFont MyUI::font(double pointSize) const {
    return style::fontWithName(name, weight, pointSize);
}

QColor MyUI::color() const {
    return style::colorFrom(red, green, blue, alpha);
}

QColor MyUI::color(double alphaOverride) const {
    return style::colorFrom(red, green, blue, alphaOverride);
}

QList<QColor> MyUI::gradientColors() const {
    QList<QColor> colors;
    for (const GradientStop& stop : gradual) colors.push_back(style::colorFrom(stop[0], stop[1], stop[2], stop[3]));
    return colors;
}

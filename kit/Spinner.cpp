/*
 * Draws a ring of twelve spokes that a timer brightens in turn. Every 80 ms the timer advances
 * step_ modulo twelve and schedules a repaint. startAnimation and stopAnimation only start and
 * stop that timer. The tint's own alpha scales every spoke's alpha.
 */
#include "kit/Spinner.h"

#include <QPainter>

#include <algorithm>

namespace kit {

namespace {

constexpr int kSpokes = 12;

}  // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void Spinner::setTintColor(const QColor& color) {
    tint_ = color;
    update();
}

void Spinner::startAnimation() {
    timer_.start();
}

void Spinner::stopAnimation() {
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Spokes run from 25% to 45% of the smaller side out from the centre. Their width is a tenth
    // of that side, but never below 1.5.
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(tint_, std::max<qreal>(1.5, side / 10));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        QColor colour = tint_;
        // The spoke at step_ gets alpha 0.2 and the one just before it gets 1.0. With step_ 3,
        // spoke 2 computes (2-3+12)%12 = 11, giving 0.2 + 0.8·11/11 = 1.0.
        colour.setAlphaF(float(0.2 + 0.8 * ((i - step_ + kSpokes) % kSpokes) / (kSpokes - 1)) * tint_.alphaF());
        pen.setColor(colour);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / kSpokes);
    }
}

}  // namespace kit

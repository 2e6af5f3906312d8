#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace kit {

// The indeterminate spinner of the lists, drawn in one tint: twelve spokes whose brightness turns.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);

    QColor tintColor() const { return tint_; }
    void setTintColor(const QColor& color);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    QColor tint_{Qt::gray};
    int step_ = 0;
};

}  // namespace kit

#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class MaskViewDelegate {
public:
    virtual ~MaskViewDelegate() = default;
    virtual void maskViewClicked() = 0;
};

// Dims what lies under it with translucent black and keeps every press on it for itself: the
// delegate hears of it first, then `clickedAction` runs. Main thread only.
class MaskView : public QWidget {
    Q_OBJECT
public:
    explicit MaskView(const QRect& frame = QRect(), QWidget* parent = nullptr);

    std::shared_ptr<MaskViewDelegate> delegate;
    std::function<void()> clickedAction;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

#pragma once

#include <QColor>
#include <QWidget>

#include <optional>
#include <utility>

#include "kit/Layer.h"
#include "kit/SystemAppearance.h"

namespace kit {

// Base of views built in code. Made through View::make<T>(), which runs the set-up hooks in a fixed
// order once the object is complete (C++ constructors cannot reach a subclass's overrides):
// setupUI, setupLayout, setupDataSource, setupHandlers, setupDefaults. setupAppearance() is told
// the effective appearance when the view is first shown and whenever that appearance changes.
class View : public QWidget, public LayerOwner {
    Q_OBJECT
public:
    template <class T = View, class... Args>
    static T* make(Args&&... args) {
        T* view = new T(std::forward<Args>(args)...);
        view->runSetupHooks();
        return view;
    }
    // make(), then the colour stored without a redraw request: the hooks ran without a colour.
    template <class T = View, class... Args>
    static T* makeWithBackground(const QColor& color, Args&&... args) {
        T* view = make<T>(std::forward<Args>(args)...);
        view->backgroundColor_ = color;
        return view;
    }

    const std::optional<QColor>& backgroundColor() const { return backgroundColor_; }
    // Every assignment, none included, redraws the whole view.
    void setBackgroundColor(std::optional<QColor> color);

    // The platform's flipped flag: false (y up) unless overridden. Qt draws y-down whatever it says;
    // flipRect() translates a rectangle between the two when the view is not flipped.
    bool isFlipped() const { return flipped_.value_or(false); }
    void setIsFlipped(std::optional<bool> flipped) { flipped_ = flipped; }
    QRectF flipRect(const QRectF& rect) const;

    // The root layer, made on first use (the view becomes layer-backed). It is painted under the view's
    // own drawing; its sublayers over it.
    LayerPtr layer() override;
    bool wantsLayer() const override { return layer_ != nullptr; }

    std::optional<SystemAppearance> lastAppearance() const { return lastAppearance_; }

    explicit View(QWidget* parent = nullptr);

protected:
    virtual void setupUI() {}
    virtual void setupLayout() {}
    virtual void setupDataSource() {}
    virtual void setupHandlers() {}
    virtual void setupDefaults() {}
    virtual void setupAppearance(SystemAppearance /*appearance*/) {}
    // Draws the view's own content; the default fills `dirty` with the background colour, copying it.
    virtual void draw(QPainter& painter, const QRect& dirty);

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void runSetupHooks();
    void viewDidChangeEffectiveAppearance();

    std::optional<QColor> backgroundColor_;
    std::optional<bool> flipped_;
    LayerPtr layer_;
    bool setupDone_ = false;
    std::optional<SystemAppearance> lastAppearance_;
};

}  // namespace kit

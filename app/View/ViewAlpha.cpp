/*
 * Gives a widget one alpha for itself and its subviews through a QGraphicsOpacityEffect that is
 * created, reused or removed; viewAlpha reads that effect back.
 */
#include "View/ViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

void setViewAlpha(QWidget* view, qreal alpha) {
    if (!view) return;
    // setGraphicsEffect(nullptr) deletes the installed effect, so viewAlpha reports 1 afterwards.
    if (alpha >= 1.0) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    // Any other kind of effect is replaced (and deleted by Qt) by a new opacity effect.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

qreal viewAlpha(const QWidget* view) {
    const auto* effect = view ? qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

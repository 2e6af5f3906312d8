#include "View/SearchTextField.h"

#include <QChildEvent>

// A search field is there to be typed into, whichever screen places it.
SearchTextField::SearchTextField(QWidget* parent) : kit::TextField(parent) { setEditable(true); }

void SearchTextField::becomeFirstResponder() {
    setEditingColors(textColor().isValid() ? textColor() : QColor(Qt::black), Qt::black);
}

void SearchTextField::focusInEvent(QFocusEvent* event) {
    becomeFirstResponder();
    kit::TextField::focusInEvent(event);
}

void SearchTextField::childEvent(QChildEvent* event) {
    // The embedded editor takes the focus in place of the field; at its arrival it is no editor yet.
    if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
    kit::TextField::childEvent(event);
}

bool SearchTextField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched != this) becomeFirstResponder();
    return kit::TextField::eventFilter(watched, event);
}

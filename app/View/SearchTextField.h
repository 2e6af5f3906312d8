#pragma once

#include "kit/TextField.h"

// The search field of the review screens: when it takes the focus its caret takes the field's text
// colour and selected text shows in that colour on black (white where that colour would not stand out).
class SearchTextField : public kit::TextField {
    Q_OBJECT
public:
    explicit SearchTextField(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void becomeFirstResponder();
};

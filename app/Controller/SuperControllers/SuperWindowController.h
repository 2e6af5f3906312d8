#pragma once

#include "kit/WindowController.h"

// The base of the application's window controllers: once the window is loaded it gets no visible
// title, a transparent title bar with the content reaching under it, and moves by its background.
class SuperWindowController : public kit::WindowController {
    Q_OBJECT
public:
    explicit SuperWindowController(QObject* parent = nullptr) : kit::WindowController(parent) {}

    // Acts on the application's own window classes; any other window keeps its native title bar.
    virtual void setWindowWithoutTitle();

    void windowDidLoad() override;
};

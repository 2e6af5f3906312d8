/*
 * Runs the setup hooks in a fixed order once the view loads, and the layout-defaults hook on each
 * layout pass until the view first appears, when the gate closes for good and the view's layout is
 * checked for ambiguity.
 */
#include "View/Window/TitlebarAccessoryViewController.h"

#include "kit/ViewExtension.h"

TitlebarAccessoryViewController::TitlebarAccessoryViewController(QObject* parent)
    : TitlebarAccessoryViewController(nullptr, parent) {}

// A null view is replaced by a new plain View at construction, so loadView always has one to hand
// over.
TitlebarAccessoryViewController::TitlebarAccessoryViewController(kit::View* view, QObject* parent)
    : kit::ViewController(parent), contentView_(view ? view : kit::View::make()) {}

void TitlebarAccessoryViewController::loadView() {
    setView(contentView_);
}

void TitlebarAccessoryViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // UI first, then layout, handlers and defaults, each after the base's own viewDidLoad.
    setupUI();
    setupLayout();
    setupHandlers();
    setupDefaults();
}

void TitlebarAccessoryViewController::viewDidLayout() {
    kit::ViewController::viewDidLayout();
    layoutUntil_.performIfNeeded([this] { setupLayoutDefaults(); });
}

void TitlebarAccessoryViewController::viewDidAppear() {
    kit::ViewController::viewDidAppear();
    // The gate closes before the check, so no later layout pass runs setupLayoutDefaults again.
    layoutUntil_.fulfill();
    kit::ViewExtension::assertOnAmbiguityInSubviewsLayout(view());
}

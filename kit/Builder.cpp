/*
 * Keeps two identifier-keyed tables of factories, one for widget trees and one for view
 * controllers, and builds on request: a view's whole object tree is then awakened children first,
 * a controller only itself.
 */
#include "kit/Builder.h"

#include "kit/ViewController.h"

namespace kit {

Builder& Builder::shared() {
    static Builder instance;
    return instance;
}

// QHash::insert replaces an existing factory under the same identifier.
void Builder::registerView(const QString& identifier, ViewFactory factory) { views_.insert(identifier, std::move(factory)); }

void Builder::registerController(const QString& identifier, ControllerFactory factory) {
    controllers_.insert(identifier, std::move(factory));
}

void Builder::unregister(const QString& identifier) {
    views_.remove(identifier);
    controllers_.remove(identifier);
}

void Builder::awakeTree(QObject* root) {
    if (!root) {
        return;
    }
    // Post-order recursion: every child's subtree is awakened before root.
    for (QObject* child : root->children()) {
        awakeTree(child);
    }
    if (auto* awakable = dynamic_cast<Awakable*>(root)) {
        awakable->awakeFromNib();
    }
}

QWidget* Builder::instantiateView(const QString& identifier) const {
    const auto found = views_.constFind(identifier);
    // An empty std::function counts as unregistered.
    if (found == views_.constEnd() || !*found) {
        return nullptr;
    }
    QWidget* view = (*found)();
    awakeTree(view);
    return view;
}

ViewController* Builder::instantiateController(const QString& identifier) const {
    const auto found = controllers_.constFind(identifier);
    if (found == controllers_.constEnd() || !*found) {
        return nullptr;
    }
    ViewController* controller = (*found)();
    if (controller) {
        // Only the controller itself is awakened here, not objects below it.
        controller->awakeFromNib();
    }
    return controller;
}

}  // namespace kit

#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

namespace kit {

class ViewController;

// Objects told when a builder has finished making them and connecting their outlets; a reused
// cell is told again each time it is handed out.
class Awakable {
public:
    virtual ~Awakable() = default;
    virtual void awakeFromNib() = 0;
};

// Makes a child of `parent` named `name` (the outlet's name) at `frame`, as a layout resource places it.
template <class T>
T* makeOutlet(QWidget* parent, const char* name, const QRect& frame) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(frame);
    return widget;
}

// Finds a named outlet below `root` (the object name set by the builder).
template <class T>
T* findOutlet(QObject* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
}

// Stands in for interface resources: an identifier names code that builds a widget tree (setting
// object names and connecting outlets) or a view controller. After building, awakeFromNib() runs on
// every Awakable object of the tree, descendants before their ancestors. Main thread only.
class Builder {
public:
    using ViewFactory = std::function<QWidget*()>;
    using ControllerFactory = std::function<ViewController*()>;

    static Builder& shared();

    void registerView(const QString& identifier, ViewFactory factory);
    void registerController(const QString& identifier, ControllerFactory factory);
    bool hasView(const QString& identifier) const { return views_.contains(identifier); }
    bool hasController(const QString& identifier) const { return controllers_.contains(identifier); }
    void unregister(const QString& identifier);

    // Null for an identifier nobody registered.
    QWidget* instantiateView(const QString& identifier) const;
    ViewController* instantiateController(const QString& identifier) const;

    static void awakeTree(QObject* root);

private:
    QHash<QString, ViewFactory> views_;
    QHash<QString, ControllerFactory> controllers_;
};

}  // namespace kit

#pragma once

#include <QObject>
#include <QPointer>

// A driver's delegate, not owned: one that is a QObject (a screen) is forgotten when it is destroyed,
// so a late engine answer never reaches a screen that is gone. Main thread only.
template <class Protocol>
class WeakDelegate {
public:
    Protocol* get() const { return isObject_ && !object_ ? nullptr : delegate_; }
    void set(Protocol* delegate) {
        delegate_ = delegate;
        auto* object = dynamic_cast<QObject*>(delegate);
        isObject_ = object != nullptr;
        object_ = object;
    }

private:
    Protocol* delegate_ = nullptr;
    QPointer<QObject> object_;
    bool isObject_ = false;
};

#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace menu {

// Tells when the user turns to another window: while started, the watched window losing activation
// calls the handler (with no event; the desktop gives no global pointer events). Main thread only.
class EventMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    // `window` answers the window to watch at each start (the popover makes its window late).
    EventMonitor(std::function<QWidget*()> window, Handler handler);
    ~EventMonitor() override;

    // Removes a monitor still installed first, so a start without a stop never leaves two.
    void start();
    void stop();
    bool isInstalled() const { return !monitor.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> monitor;  // the watched window; empty while none is installed
    std::function<QWidget*()> window_;
    Handler handler;
};

}  // namespace menu

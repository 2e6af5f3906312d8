#pragma once

#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>

namespace kit {

// Runs the dispatch main queue inside the Qt event loop: when a block is posted from any thread the
// dispatch layer wakes the pump, which posts itself an event; the event drains up to `batch` blocks on
// the GUI thread, so a flood of progress blocks never starves input and paint events (what is left
// wakes the pump again). Install once, on the GUI thread, after the QApplication exists.
class MainQueuePump : public QObject {
    Q_OBJECT
public:
    static void install(std::size_t batch = 256);
    static void uninstall();
    static bool isInstalled();

    // Runs `block` on the GUI thread after `delay`, through a Qt timer (no timer thread involved).
    static void afterOnMain(std::chrono::milliseconds delay, std::function<void()> block);

protected:
    bool event(QEvent* event) override;

private:
    MainQueuePump() = default;
    static MainQueuePump*& instance();
    std::size_t batch_ = 256;
};

}  // namespace kit

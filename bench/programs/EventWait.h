#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs the GUI thread's events until `finished` holds, sleeping between them as the application's
// loop does: processEvents with a time limit never sleeps, so a loop on it takes a core from the
// work it times. A 5 ms timer wakes the wait for a condition another thread sets without an event.
inline void waitInEventLoop(const std::function<bool()>& finished) {
    QTimer wake;
    wake.start(5);
    while (!finished()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

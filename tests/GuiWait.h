// Waiting in GUI tests: events keep flowing while a condition is awaited.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace guitest {

// Processes events until pred holds or the time is up.
template <class Pred>
bool waitFor(Pred pred, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace guitest

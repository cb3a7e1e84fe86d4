// Waiting for something that the event loop brings about (a frame delivered
// from the capture thread, a posted request handled) without ever hanging.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <thread>

namespace varno::testsupport {

// Runs the event loop until the condition holds; false when ms pass first.
template <typename Pred>
bool waitFor(Pred pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace varno::testsupport

// The request protocol between the windows: posted messages carrying a code,
// handled in posting order on the GUI thread; two requests are sent and
// waited for. Plus the 32-bit millisecond tick that every timing uses.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>

namespace varno {

constexpr int msgCamera = 1031;     // to the camera window
constexpr int msgMain = 1032;       // to the main window
constexpr int msgTotaliser = 1033;  // to the totaliser window

class WindowMessage : public QEvent {
public:
    WindowMessage(int id, int code);
    int id() const { return id_; }
    int code() const { return code_; }

    static QEvent::Type typeFor(int id);
    // The message if e carries identifier id, else nullptr.
    static const WindowMessage* match(const QEvent* e, int id);

private:
    int id_;
    int code_;
};

// Queue a request; a null target (window not created yet, or destroyed) drops it.
void postMessage(QObject* target, int id, int code);
// Run the target's handler now and return when it is done.
void sendMessage(QObject* target, int id, int code);

// Milliseconds from a monotonic clock, wrapping at 2^32 like the tick count
// the timing rules are written for.
std::uint32_t tickCount();
// Tests replace the clock; pass an empty function to go back to the real one.
void setTickSource(std::function<std::uint32_t()> source);

// Dispatches pending messages and events until the tick passes now + ms
// (values below 1 count as 1).
void waitWithMessages(int ms);

}  // namespace varno

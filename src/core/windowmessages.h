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

// The codes each window's handler understands; any other code is ignored.
// The values are the protocol's, so they never change.

// Requests to the camera window (msgCamera).
enum class CameraRequest : int {
    StartUp = 0,                 // list devices, load the configuration, size the pictures, apply the strip
    ListDevicesAndLoad = 1,      // rebuild the device list and apply the current configuration file
    ApplyStripSettings = 2,      // apply the strip settings
    DisconnectIfConnected = 9,   // the connect command, only while a camera is connected
    ConnectOrDisconnect = 10,    // the connect command
    ReleaseCapture = 11,         // destroy the capture component (sent while the main window closes)
    LiveWindowClosed = 12,       // uncheck "Preview Live video"
    ToggleLiveWindow = 13,       // toggle "Preview Live video" and apply it
    ReadControls = 14,           // read the camera's controls again
    ApplySavedControls = 15,     // write the saved control values to the camera
};

// Requests to the main window (msgMain).
enum class MainRequest : int {
    RedrawGraph = 1,             // draw the spectrum graph
    LayoutGraph = 2,             // lay out the graph and the window (sent by the strip settings)
    RebuildSavedConfigMenu = 3,  // rebuild the "Saved configurations ..." menu
    LayoutAfterPause = 22,       // process messages for 200 ms, then post LayoutGraph
};

// Requests to the totaliser window (msgTotaliser).
enum class TotaliserRequest : int {
    ShowTotals = 1,              // show the totals and the noise floor of the last frame
    FitHeight = 20,              // taller while noise is subtracted, to show the floor
};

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

// The same with a named code; the identifier follows from the code's type.
constexpr int messageId(CameraRequest) { return msgCamera; }
constexpr int messageId(MainRequest) { return msgMain; }
constexpr int messageId(TotaliserRequest) { return msgTotaliser; }

template <typename Request>
void postMessage(QObject* target, Request code)
{
    postMessage(target, messageId(code), static_cast<int>(code));
}

template <typename Request>
void sendMessage(QObject* target, Request code)
{
    sendMessage(target, messageId(code), static_cast<int>(code));
}

// Whether e is a message for the window that takes Request codes; if so,
// code receives its code (which may be one the window does not know).
template <typename Request>
bool matchRequest(const QEvent* e, Request& code)
{
    const WindowMessage* m = WindowMessage::match(e, messageId(Request{}));
    if (m == nullptr)
        return false;
    code = static_cast<Request>(m->code());
    return true;
}

// Milliseconds from a monotonic clock, wrapping at 2^32 like the tick count
// the timing rules are written for.
std::uint32_t tickCount();
// Tests replace the clock; pass an empty function to go back to the real one.
void setTickSource(std::function<std::uint32_t()> source);

// Dispatches pending messages and events until the tick passes now + ms
// (values below 1 count as 1).
void waitWithMessages(int ms);

}  // namespace varno

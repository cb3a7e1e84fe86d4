// The capture component: opens a V4L2 capture device, negotiates size,
// pixel format and frame rate, maps four kernel buffers, streams, and hands
// every filled buffer to its owner on the GUI thread, copying it only when
// the driver pads its rows.
// It also opens a device briefly for inspection and reads and writes the
// device's controls ("features").
//
// Widget-free: it needs a Qt event loop on the thread that owns it, which
// runs the frame deliveries.
#pragma once

#include "capture/videoio.h"
#include "core/framerowsread.h"
#include "core/livepicturehandover.h"

#include <linux/videodev2.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

class QThread;

namespace varno {

// Raised by the component with the program's message text.
class VideoCaptureError : public std::runtime_error {
public:
    explicit VideoCaptureError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

enum TUVCPixelFormat : int {
    uvcpf_RGB332,
    uvcpf_RGB555,
    uvcpf_RGB565,
    uvcpf_RGB555X,
    uvcpf_RGB565X,
    uvcpf_BGR24,
    uvcpf_RGB24,
    uvcpf_BGR32,
    uvcpf_RGB32,
    uvcpf_GREY,
    uvcpf_YVU410,
    uvcpf_YVU420,
    uvcpf_YUYV,
    uvcpf_UYVY,
    uvcpf_YUV422P,
    uvcpf_YUV411P,
    uvcpf_Y41P,
    uvcpf_NV12,
    uvcpf_NV21,
    uvcpf_YUV410,
    uvcpf_YUV420,
    uvcpf_YYUV,
    uvcpf_HI240,
    uvcpf_SBGGR8,
    uvcpf_MJPEG,
    uvcpf_JPEG,
    uvcpf_DV,
    uvcpf_MPEG,
    uvcpf_WNVA,
    uvcpf_SN9C10X,
};
constexpr int uvcPixelFormatCount = 30;

// The V4L2 four-character code (first character in the lowest byte).
std::uint32_t fourccOf(TUVCPixelFormat format);

// Separates the fields of GetDeviceInfo's texts; " \ " at start.
extern QString infoSeparator;

// Sender is the component; FramePtr points to the frame, rows back to back
// (into the mapped buffer, or into a packed copy when the driver pads its
// rows), and is valid only during the call.
using TVideo4L2FrameEvent = std::function<void(QObject* Sender, const std::uint8_t* FramePtr)>;

class TVideo4L2CaptureThread;
class JpegStripDecoder;

// Whether components opened from now on take Motion-JPEG and YUYV frames
// in the camera's own format and convert them themselves (true at start),
// or leave every conversion to libv4l2; the benchmarks compare the two.
void setOwnFrameConversion(bool on);
bool ownFrameConversion();

class TVideo4L2Capture : public QObject {
    Q_OBJECT
public:
    static constexpr int bufferCount = 4;
    static constexpr int threadStackSize = 4194304;

    explicit TVideo4L2Capture(QObject* owner = nullptr);
    ~TVideo4L2Capture() override;

    bool Active() const { return active_; }
    // true: the open sequence (raises when the node cannot be opened; a
    // later failure only reaches Log and leaves Handle -1); false: the close
    // sequence.
    void setActive(bool value);

    int Handle() const { return handle_; }

    QString Device() const { return device_; }
    void setDevice(const QString& value);

    // Requested size; after a successful open, the size the driver chose.
    int Width() const { return width_; }
    void setWidth(int value) { width_ = value; }
    int Height() const { return height_; }
    void setHeight(int value) { height_ = value; }

    int FrameRate() const { return frameRate_; }
    void setFrameRate(int value);

    bool BayerMode() const { return bayerMode_; }
    void setBayerMode(bool value);

    TUVCPixelFormat PixelFormat() const { return pixelFormat_; }
    void setPixelFormat(TUVCPixelFormat value);

    // Loads libv4l2 (raises "Could not load libv4l2.so.0" when it cannot)
    // or goes back to the system calls. Takes effect at the next open;
    // devices served by the simulated camera's own I/O set ignore it.
    bool UseLibV4l() const { return static_cast<bool>(libV4l2_); }
    void setUseLibV4l(bool value);

    const TVideo4L2FrameEvent& OnFrame() const { return onFrame_; }
    void setOnFrame(TVideo4L2FrameEvent handler) { onFrame_ = std::move(handler); }

    QStringList* Log() const { return log_; }
    void setLog(QStringList* log) { log_ = log; }

    const std::vector<v4l2_queryctrl>& Controls() const { return controls_; }

    void OpenDevice();
    void CloseDevice();
    QString GetDeviceInfo(int mode) const;
    void ListControls();
    std::int32_t GetFeature(std::uint32_t id);
    void SetFeature(std::uint32_t id, std::int32_t value);
    bool TrySetFeature(std::uint32_t id, std::int32_t value);
    // The control's flags as the device reports them now (an automatic mode
    // switched since ListControls changes V4L2_CTRL_FLAG_INACTIVE); 0 when
    // no handle is open or the device does not answer.
    std::uint32_t GetFeatureFlags(std::uint32_t id) const;
    // What the open node can do: QUERYCAP's device_caps, or its
    // capabilities from a driver that reports no per-node set. Empty when
    // no handle is open or the device does not answer.
    std::optional<std::uint32_t> DeviceCapabilities() const;

    // The I/O functions the next open will use for Device.
    const VideoIo& currentIo() const;

    // [G] The live pictures the capture thread prepares from BGR24 frames
    // while they are asked for; OnFrame swaps them in.
    LivePictureHandOver& livePictures() { return livePictures_; }

    // [G] What the owner reads of the frame about to be handed to it, asked
    // on the GUI thread just before each OnFrame with the frame's size.
    // Frames this component converts itself are converted only that far
    // (the rows of the frame outside it hold anything then). Unset: all.
    using RowsWanted = std::function<FrameRowsRead(int width, int height)>;
    void setRowsWanted(RowsWanted wanted) { rowsWanted_ = std::move(wanted); }

    // The format the camera sends when this component converts its frames
    // to BGR24 itself (Motion-JPEG or YUYV, asked for through libv4l2 in
    // place of BGR24); 0 while libv4l2 or nothing converts them.
    std::uint32_t NativeFormat() const { return nativeFormat_; }
    // [G] During OnFrame: the driver's sequence number of the frame.
    std::uint32_t DeliveredSequence() const { return deliverySequence_; }
    // [G][C] Frames dropped since the open because they could not be
    // decoded (damaged Motion-JPEG, a short YUYV buffer).
    std::uint64_t FramesSkipped() const { return framesSkipped_.load(std::memory_order_relaxed); }

private slots:
    void deliverFrame();

private:
    friend class TVideo4L2CaptureThread;

    void openSequence();
    void closeSequence();
    void stopThread();
    void releaseHandle();
    void appendLog(const QString& line);
    template <typename Setter>
    void restart(Setter store);
    std::vector<v4l2_queryctrl> enumerateControls() const;
    std::uint32_t chooseNativeFormat(const VideoIo& io, int fd) const;
    // [C] before a delivery, [G] during it.
    bool convertNative(int index, std::size_t bytes);
    bool convertRows(const std::uint8_t* data, std::size_t bytes, const FrameRowsRead& rows);
    void rowsFromPicture(const QImage& picture, const FrameRowsRead& rows);

    bool active_ = false;
    int handle_ = -1;
    QString device_;
    int width_ = 0;
    int height_ = 0;
    int frameRate_ = 25;
    bool bayerMode_ = false;
    TUVCPixelFormat pixelFormat_ = uvcpf_YUYV;
    TVideo4L2FrameEvent onFrame_;
    QStringList* log_ = nullptr;
    std::vector<v4l2_queryctrl> controls_;

    std::shared_ptr<LibV4l2> libV4l2_;  // set while UseLibV4l is true
    // The functions the open handle was opened with, and the library they
    // come from (kept loaded until the handle is closed).
    VideoIo handleIo_{};
    std::shared_ptr<LibV4l2> handleLib_;

    // Written by the GUI thread only while no capture thread runs; the
    // capture thread reads them.
    std::array<void*, bufferCount> buffers_{};
    std::array<std::size_t, bufferCount> bufferLengths_{};
    // Set while the driver pads its rows: the bytes of a row as the owner
    // reads them, the driver's stride, and the frame repacked for OnFrame.
    std::size_t rowBytes_ = 0;
    std::size_t driverStride_ = 0;
    std::vector<std::uint8_t> packedFrame_;

    TVideo4L2CaptureThread* thread_ = nullptr;
    std::atomic<bool> loopRunning_{false};
    // Index of the buffer being delivered: written by the capture thread
    // before the blocking call, reset by the GUI thread after OnFrame.
    std::atomic<int> deliveryIndex_{-1};
    // Prepared by the capture thread before each delivery, taken by OnFrame
    // during it (see LivePictureHandOver for the threads).
    LivePictureHandOver livePictures_;

    // Frames converted here (NativeFormat not 0). The decoded frame, the
    // decoder and what the frame holds are touched by the capture thread
    // before a delivery and by the GUI thread during it, like the live
    // picture's spare.
    std::uint32_t nativeFormat_ = 0;
    std::size_t nativeStride_ = 0;  // YUYV: the driver's bytes per row
    std::vector<std::uint8_t> decodedFrame_;
    std::unique_ptr<JpegStripDecoder> jpeg_;
    FrameRowsRead decodedRows_;
    std::size_t deliveryBytes_ = 0;
    std::uint32_t deliverySequence_ = 0;  // set like the delivery index
    RowsWanted rowsWanted_;
    // What the owner read of the last frame, for the next ones: written by
    // the GUI thread, read by the capture thread.
    std::mutex wantedMutex_;
    FrameRowsRead wanted_;
    std::atomic<std::uint64_t> framesSkipped_{0};
};

}  // namespace varno

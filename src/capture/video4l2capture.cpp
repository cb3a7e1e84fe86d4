#include "capture/video4l2capture.h"

#include "capture/jpegstripdecoder.h"
#include "capture/simulatedcamera.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace varno {

namespace {

// How long the capture thread waits for a filled buffer before it looks
// at the stop request again.
constexpr int pollIntervalMs = 50;

// libv4l2 gives up a dequeue with EIO after four frames in a row that it
// could not decode, each handed back to the driver already. This many such
// failures in a row, with not one frame between them (over a hundred
// frames, seconds of video), mean the camera sends nothing usable or the
// driver's queue has failed for good (its EIO comes at once, every time).
constexpr int undecodableRunsAllowed = 25;

constexpr std::uint32_t bayerControlA = 0x0800000E;  // V4L2_CID_PRIVATE_BASE + 14
constexpr std::uint32_t bayerControlB = 0x0800000F;  // V4L2_CID_PRIVATE_BASE + 15

constexpr std::uint32_t code(const char (&c)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c[3])) << 24);
}

constexpr std::array<std::uint32_t, uvcPixelFormatCount> fourccTable{
    code("RGB1"), code("RGBO"), code("RGBP"), code("RGBQ"), code("RGBR"), code("BGR3"),
    code("RGB3"), code("BGR4"), code("RGB4"), code("GREY"), code("YVU9"), code("YV12"),
    code("YUYV"), code("UYVY"), code("422P"), code("411P"), code("Y41P"), code("NV12"),
    code("NV21"), code("YUV9"), code("YU12"), code("YYUV"), code("HI24"), code("BA81"),
    code("MJPG"), code("JPEG"), code("dvsd"), code("MPEG"), code("WNVA"), code("S910"),
};

// Bytes per pixel of the formats whose rows are packed pixels; 0 for
// planar and compressed ones, whose layout a row stride does not describe.
std::size_t packedPixelBytes(TUVCPixelFormat format)
{
    switch (format) {
    case uvcpf_RGB332:
    case uvcpf_GREY:
    case uvcpf_HI240:
    case uvcpf_SBGGR8:
        return 1;
    case uvcpf_RGB555:
    case uvcpf_RGB565:
    case uvcpf_RGB555X:
    case uvcpf_RGB565X:
    case uvcpf_YUYV:
    case uvcpf_UYVY:
    case uvcpf_YYUV:
        return 2;
    case uvcpf_BGR24:
    case uvcpf_RGB24:
        return 3;
    case uvcpf_BGR32:
    case uvcpf_RGB32:
        return 4;
    default:
        return 0;
    }
}

}  // namespace

VideoCaptureError::VideoCaptureError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message)
{
}

std::uint32_t fourccOf(TUVCPixelFormat format)
{
    const int i = static_cast<int>(format);
    return i >= 0 && i < uvcPixelFormatCount ? fourccTable[static_cast<std::size_t>(i)] : 0;
}

// Dequeues filled buffers, hands each to the GUI thread and waits until it
// has been read, then gives it back to the driver.
class TVideo4L2CaptureThread : public QThread {
public:
    // Frames of width × height three-byte pixels, rows stride bytes apart,
    // may be turned into live pictures before they are handed over; width 0
    // when the frames hold other pixels.
    struct FrameShape {
        int width = 0;
        int height = 0;
        std::size_t stride = 0;
    };

    TVideo4L2CaptureThread(TVideo4L2Capture* component, int handle, const VideoIo& io, bool throughLibV4l2,
                           FrameShape shape)
        : component_(component), handle_(handle), io_(io), throughLibV4l2_(throughLibV4l2), shape_(shape)
    {
    }

    std::atomic<bool> stopRequested{false};

protected:
    void run() override
    {
        int undecodableRuns = 0;
        while (!stopRequested.load(std::memory_order_acquire)) {
            // Waiting in poll rather than in the dequeue lets a stop request
            // be seen even when the device has stopped delivering.
            pollfd p{handle_, POLLIN, 0};
            const int ready = ::poll(&p, 1, pollIntervalMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || (p.revents & POLLNVAL))
                break;
            if (ready == 0)
                continue;

            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (io_.ioctl(handle_, VIDIOC_DQBUF, &buf) < 0) {
                // A run of corrupt MJPEG frames (a USB hiccup) makes libv4l2
                // give up the dequeue, with EIO (older versions: EAGAIN):
                // the camera goes on, so the stream must too. An unplugged
                // camera (ENODEV) or any other error ends it.
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                if (errno == EIO && throughLibV4l2_ && ++undecodableRuns < undecodableRunsAllowed)
                    continue;
                break;
            }
            undecodableRuns = 0;
            // A buffer the driver flags as damaged goes straight back to it.
            const bool damaged = (buf.flags & V4L2_BUF_FLAG_ERROR) != 0;
            bool deliver = !damaged && buf.bytesused > 0 && buf.index < TVideo4L2Capture::bufferCount;
            // A frame this component converts itself is converted here, as
            // far as its owner reads it; one that cannot be is dropped.
            if (deliver && component_->nativeFormat_ != 0
                && !component_->convertNative(static_cast<int>(buf.index), buf.bytesused)) {
                component_->framesSkipped_.fetch_add(1, std::memory_order_relaxed);
                component_->livePictures_.deliveryDone();  // a picture made of it goes too
                deliver = false;
            }
            if (deliver) {
                // The GUI thread only swaps in what is prepared here, while
                // this thread would otherwise sit waiting for it.
                if (shape_.width > 0 && component_->nativeFormat_ == 0)
                    component_->livePictures_.prepare(
                        static_cast<const std::uint8_t*>(component_->buffers_[buf.index]), shape_.width,
                        shape_.height, shape_.stride, component_->bufferLengths_[buf.index]);
                component_->deliverySequence_ = buf.sequence;
                component_->deliveryIndex_.store(static_cast<int>(buf.index), std::memory_order_release);
                QMetaObject::invokeMethod(component_, "deliverFrame", Qt::BlockingQueuedConnection);
                // Pairs with the reset after OnFrame: the frame has been read.
                (void)component_->deliveryIndex_.load(std::memory_order_acquire);
            }
            if (io_.ioctl(handle_, VIDIOC_QBUF, &buf) < 0)
                break;
        }
        // The component may be gone as soon as this is seen.
        component_->loopRunning_.store(false, std::memory_order_release);
    }

private:
    TVideo4L2Capture* component_;
    const int handle_;
    const VideoIo io_;
    const bool throughLibV4l2_;
    const FrameShape shape_;
};

TVideo4L2Capture::TVideo4L2Capture(QObject* owner) : QObject(owner)
{
    buffers_.fill(MAP_FAILED);
    bufferLengths_.fill(0);
}

TVideo4L2Capture::~TVideo4L2Capture()
{
    setActive(false);
    // A probe handle left open would otherwise stay open for the rest of
    // the run.
    if (handle_ >= 0)
        CloseDevice();
    libV4l2_.reset();
}

void TVideo4L2Capture::setActive(bool value)
{
    if (value == active_)
        return;
    if (value)
        openSequence();
    else
        closeSequence();
}

template <typename Setter>
void TVideo4L2Capture::restart(Setter store)
{
    const bool wasActive = active_;
    setActive(false);
    store();
    setActive(wasActive);
}

void TVideo4L2Capture::setDevice(const QString& value)
{
    if (value != device_)
        restart([&] { device_ = value; });
}

void TVideo4L2Capture::setFrameRate(int value)
{
    if (value != frameRate_)
        restart([&] { frameRate_ = value; });
}

void TVideo4L2Capture::setBayerMode(bool value)
{
    if (value != bayerMode_)
        restart([&] { bayerMode_ = value; });
}

void TVideo4L2Capture::setPixelFormat(TUVCPixelFormat value)
{
    if (value != pixelFormat_)
        restart([&] { pixelFormat_ = value; });
}

void TVideo4L2Capture::setUseLibV4l(bool value)
{
    if (value == UseLibV4l())
        return;
    if (value) {
        auto lib = loadLibV4l2();
        if (!lib)
            throw VideoCaptureError(QStringLiteral("Could not load ") + libV4l2Name());
        libV4l2_ = std::move(lib);
    } else {
        libV4l2_.reset();
    }
}

const VideoIo& TVideo4L2Capture::currentIo() const
{
    if (SimulatedCameraRegistry::find(device_, SimulatedCameraAccess::VideoIo))
        return simulatedVideoIo();
    if (libV4l2_)
        return libV4l2_->io;
    return systemVideoIo();
}

void TVideo4L2Capture::appendLog(const QString& line)
{
    if (log_)
        log_->append(line);
}

void TVideo4L2Capture::OpenDevice()
{
    // The component holds one handle: an earlier one is released rather
    // than leaked.
    if (active_)
        setActive(false);
    if (handle_ >= 0)
        CloseDevice();
    const VideoIo& io = currentIo();
    const int fd = io.open(device_.toLocal8Bit().constData(), O_RDWR);
    if (fd < 0)
        throw VideoCaptureError(QStringLiteral("could not open video device ") + device_);
    handle_ = fd;
    handleIo_ = io;
    handleLib_ = (libV4l2_ && &io == &libV4l2_->io) ? libV4l2_ : nullptr;
}

void TVideo4L2Capture::CloseDevice()
{
    if (handle_ < 0)
        return;
    releaseHandle();
}

void TVideo4L2Capture::stopThread()
{
    if (!thread_)
        return;
    thread_->stopRequested.store(true, std::memory_order_release);
    // A delivery may be waiting for this thread's event loop: keep running
    // it until the capture loop has ended.
    while (loopRunning_.load(std::memory_order_acquire) && !thread_->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        thread_->wait(QDeadlineTimer(5));
    }
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void TVideo4L2Capture::releaseHandle()
{
    stopThread();
    if (handle_ < 0)
        return;
    bool mapped = false;
    for (void* b : buffers_)
        mapped = mapped || b != MAP_FAILED;
    if (mapped) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        handleIo_.ioctl(handle_, VIDIOC_STREAMOFF, &type);
        for (std::size_t i = 0; i < buffers_.size(); ++i) {
            if (buffers_[i] != MAP_FAILED)
                handleIo_.munmap(buffers_[i], bufferLengths_[i]);
            buffers_[i] = MAP_FAILED;
            bufferLengths_[i] = 0;
        }
    }
    handleIo_.close(handle_);
    handle_ = -1;
    handleIo_ = VideoIo{};
    handleLib_.reset();
}

void TVideo4L2Capture::openSequence()
{
    OpenDevice();  // raises "could not open video device ..."
    rowBytes_ = 0;
    driverStride_ = 0;
    packedFrame_.clear();
    nativeFormat_ = 0;
    nativeStride_ = 0;
    decodedFrame_.clear();
    decodedRows_ = FrameRowsRead{};
    {
        const std::lock_guard<std::mutex> lock(wantedMutex_);
        wanted_ = FrameRowsRead{};
    }
    framesSkipped_.store(0, std::memory_order_relaxed);
    const VideoIo io = handleIo_;
    const int fd = handle_;
    try {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = static_cast<std::uint32_t>(width_);
        fmt.fmt.pix.height = static_cast<std::uint32_t>(height_);
        fmt.fmt.pix.pixelformat = fourccOf(pixelFormat_);
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        // BGR24 through libv4l2 from a camera that sends Motion-JPEG or
        // YUYV: the camera is asked for its own format (libv4l2 still
        // handles the device) and this component converts, on the capture
        // thread and only the rows the owner reads; libv4l2 would convert
        // every frame whole. Other formats libv4l2 converts as before.
        if (handleLib_ != nullptr && pixelFormat_ == uvcpf_BGR24 && ownFrameConversion()) {
            if (const std::uint32_t native = chooseNativeFormat(io, fd)) {
                v4l2_format nf = fmt;
                nf.fmt.pix.pixelformat = native;
                if (io.ioctl(fd, VIDIOC_S_FMT, &nf) == 0 && nf.fmt.pix.pixelformat == native
                    && nf.fmt.pix.width > 0 && nf.fmt.pix.height > 0
                    && (native != V4L2_PIX_FMT_YUYV || nf.fmt.pix.bytesperline >= nf.fmt.pix.width * 2)) {
                    nativeFormat_ = native;
                    nativeStride_ = native == V4L2_PIX_FMT_YUYV ? nf.fmt.pix.bytesperline : 0;
                    fmt = nf;
                    fmt.fmt.pix.pixelformat = fourccOf(pixelFormat_);  // what the owner gets
                    fmt.fmt.pix.bytesperline = fmt.fmt.pix.width * 3;
                }
            }
        }
        // A driver answers a format it lacks with another one; its frames
        // would not have the layout the owner reads, so that is a refusal.
        if (nativeFormat_ == 0
            && (io.ioctl(fd, VIDIOC_S_FMT, &fmt) < 0 || fmt.fmt.pix.pixelformat != fourccOf(pixelFormat_)))
            throw VideoCaptureError(QStringLiteral("could not set video format"));
        width_ = static_cast<int>(fmt.fmt.pix.width);
        height_ = static_cast<int>(fmt.fmt.pix.height);
        if (nativeFormat_ != 0) {
            decodedFrame_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3, 0);
            if (nativeFormat_ == V4L2_PIX_FMT_MJPEG && !jpeg_)
                jpeg_ = std::make_unique<JpegStripDecoder>();
        }
        // The owner reads rows back to back; a driver that pads its rows
        // gets them packed on the way (see deliverFrame).
        const std::size_t rowBytes = fmt.fmt.pix.width * packedPixelBytes(pixelFormat_);
        if (rowBytes > 0 && fmt.fmt.pix.bytesperline > rowBytes) {
            rowBytes_ = rowBytes;
            driverStride_ = fmt.fmt.pix.bytesperline;
            packedFrame_.assign(rowBytes * fmt.fmt.pix.height, 0);
        }

        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = static_cast<std::uint32_t>(frameRate_);
        if (io.ioctl(fd, VIDIOC_S_PARM, &parm) == -1) {
            // ENOTTY: the driver lacks the request; EINVAL: it has no
            // frame-interval control for this format. Either way the camera
            // streams at the rate it picks, which is better than no picture.
            if (errno != ENOTTY && errno != EINVAL)
                throw VideoCaptureError(QStringLiteral("could not set desired frame rate"));
            appendLog(QStringLiteral("frame rate not settable; the driver's own rate is used"));
        }

        v4l2_requestbuffers req{};
        req.count = bufferCount;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (io.ioctl(fd, VIDIOC_REQBUFS, &req) < 0)
            throw VideoCaptureError(QStringLiteral("could not set up video buffers"));

        for (int i = 0; i < bufferCount; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = static_cast<std::uint32_t>(i);
            if (io.ioctl(fd, VIDIOC_QUERYBUF, &buf) < 0)
                throw VideoCaptureError(QStringLiteral("Could not query video buffer"));
            void* p = io.mmap(nullptr, buf.length, PROT_READ, MAP_SHARED, fd, buf.m.offset);
            if (p == MAP_FAILED)
                throw VideoCaptureError(QStringLiteral("Could not mmap video buffer"));
            buffers_[static_cast<std::size_t>(i)] = p;
            bufferLengths_[static_cast<std::size_t>(i)] = buf.length;
        }

        for (int i = 0; i < bufferCount; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = static_cast<std::uint32_t>(i);
            if (io.ioctl(fd, VIDIOC_QBUF, &buf) < 0)
                throw VideoCaptureError(QStringLiteral("Could not queue video buffer"));
        }

        if (bayerMode_) {
            SetFeature(bayerControlA, 1);
            SetFeature(bayerControlB, 0);
        }

        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.ioctl(fd, VIDIOC_STREAMON, &type) < 0)
            throw VideoCaptureError(QStringLiteral("Could not start streaming"));

        TVideo4L2CaptureThread::FrameShape shape;
        if (pixelFormat_ == uvcpf_BGR24) {
            shape.width = width_;
            shape.height = height_;
            shape.stride = driverStride_ > 0 ? driverStride_ : static_cast<std::size_t>(width_) * 3;
        }
        thread_ = new TVideo4L2CaptureThread(this, fd, io, handleLib_ != nullptr, shape);
        thread_->setStackSize(threadStackSize);
        loopRunning_.store(true, std::memory_order_release);
        thread_->start();
        if (!thread_->isRunning() && !thread_->isFinished())
            loopRunning_.store(false, std::memory_order_release);  // never started: nothing to wait for
    } catch (const VideoCaptureError& e) {
        // Buffers mapped before the failure are unmapped with the handle.
        releaseHandle();
        appendLog(e.message());
    }
    active_ = true;
}

void TVideo4L2Capture::closeSequence()
{
    stopThread();
    if (handle_ >= 0)
        releaseHandle();
    active_ = false;
}

void TVideo4L2Capture::deliverFrame()
{
    const int index = deliveryIndex_.load(std::memory_order_acquire);
    if (index >= 0 && index < bufferCount && onFrame_ && buffers_[static_cast<std::size_t>(index)] != MAP_FAILED) {
        const auto* frame = static_cast<const std::uint8_t*>(buffers_[static_cast<std::size_t>(index)]);
        bool deliver = true;
        if (nativeFormat_ != 0) {
            // What the owner reads of this frame is asked now, as it will
            // be read: a strip moved since the capture thread converted the
            // frame gets its new rows converted here, once, and the next
            // frames are converted that far ahead.
            FrameRowsRead wanted = rowsWanted_ ? rowsWanted_(width_, height_) : FrameRowsRead{};
            if (!decodedRows_.covers(wanted)) {
                deliver = convertRows(frame, deliveryBytes_, wanted);
                if (deliver)
                    decodedRows_ = wanted;
                else
                    framesSkipped_.fetch_add(1, std::memory_order_relaxed);
            }
            {
                const std::lock_guard<std::mutex> lock(wantedMutex_);
                wanted_ = std::move(wanted);
            }
            frame = decodedFrame_.data();
        } else if (!packedFrame_.empty()) {
            std::uint8_t* out = packedFrame_.data();
            for (std::size_t done = 0; done < packedFrame_.size(); done += rowBytes_, frame += driverStride_)
                std::memcpy(out + done, frame, rowBytes_);
            frame = packedFrame_.data();
        }
        if (deliver)
            onFrame_(this, frame);
    }
    livePictures_.deliveryDone();
    deliveryIndex_.store(-1, std::memory_order_release);
}

}  // namespace varno

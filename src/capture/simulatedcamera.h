// A V4L2 capture driver emulated in-process: a webcam that looks at the
// spectrum of a lamp (see spectrumscene.h for the picture). Its gamma
// control (V4L2_CID_GAMMA, 100 linear) encodes the values it sends.
//
// It is reached through its own set of the five I/O functions
// (simulatedVideoIo()), selected for every device path registered in
// SimulatedCameraRegistry. It speaks the videodev2 requests with their
// kernel semantics and error codes: QUERYCAP, ENUM_FMT, G_FMT, S_FMT,
// TRY_FMT, ENUM_FRAMESIZES, ENUM_FRAMEINTERVALS, G_PARM, S_PARM, REQBUFS,
// QUERYBUF, QBUF, DQBUF, STREAMON, STREAMOFF, QUERYCTRL and QUERY_EXT_CTRL
// (with V4L2_CTRL_FLAG_NEXT_CTRL), G_CTRL, S_CTRL, G_EXT_CTRLS, S_EXT_CTRLS
// and TRY_EXT_CTRLS; other requests fail with ENOTTY. Failures return -1 and set errno, like the real calls. Like
// uvcvideo, it refuses with EACCES a write to a control that its automatic
// mode governs while that mode is on (and reports the control inactive).
//
// The descriptor handed out is a real one (an eventfd): fcntl works on it,
// and poll reports it readable while a filled buffer waits to be dequeued
// (or when a dequeue would fail at once: not streaming, camera gone).
// Buffers live in a memfd and are mapped with the real mmap, so mappings
// outlive the descriptor exactly as with a kernel driver.
//
// Formats: BGR3, delivered natively as by a camera that speaks the requested
// format (no conversion library involved), YUYV, and Motion-JPEG (one JPEG
// per buffer, bytesused its length) as most USB webcams send it. A camera
// offering only YUYV or only MJPEG needs libv4l2 to deliver BGR3: registered
// with SimulatedCameraAccess::SystemCalls, the capture component opens it
// like a kernel node, and a test harness routes those system calls here.
#pragma once

#include "capture/mjpegencoder.h"
#include "capture/spectrumscene.h"
#include "capture/videoio.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace varno {

struct SimulatedCameraOptions {
    QString card = QStringLiteral("Virtual spectrometer camera");
    bool offerBgr3 = true;
    bool offerYuyv = true;
    bool offerMjpeg = false;
    // Discrete frame sizes, or one stepwise range.
    std::vector<QSize> sizes{QSize(640, 480), QSize(1280, 720), QSize(1920, 1080)};
    bool stepwise = false;
    QSize stepMin{160, 120};
    QSize stepMax{1920, 1080};
    QSize stepSize{16, 8};
    // Frame rates offered (frame intervals 1/rate), the first is the default.
    std::vector<int> frameRates{30, 25, 20, 15, 10, 5};
    // false: a frame is ready as soon as a buffer is queued (no pacing).
    bool paced = true;
    std::uint64_t seed = 1;
    // The bow of the scene's wavelength scale (SpectrumScene::setDispersionBend).
    double dispersionBend = 0.0;
    // The lamp the simulated instrument looks at.
    SceneLamp lamp = SceneLamp::Fluorescent;
    // Fresh sensor grain over every pixel (SpectrumScene::setGrain); 0: none.
    double grain = 0.0;
    int maxBuffers = 32;  // REQBUFS grants at most this many
    // Writes the frame's sequence number into its first four bytes (tests).
    bool stampSequence = false;
    // The second node uvcvideo creates beside each camera: it carries the
    // payload headers (V4L2_CAP_META_CAPTURE), has no video formats and no
    // frame sizes, and answers no control request. Its metadata stream is not
    // emulated: every request with a buffer type fails with EINVAL.
    bool metadataOnly = false;
    // Bytes added after every row, as drivers that align their lines do:
    // bytesperline and sizeimage grow and the extra bytes hold paddingFill,
    // so a reader that ignores the stride sees a slanted bright streak.
    int rowPadding = 0;
    static constexpr std::uint8_t paddingFill = 0xFF;

    // Fault modes.
    int stopAfterFrames = -1;         // deliver no more frames after this many since STREAMON
    int unplugAfterFrames = -1;       // after this many dequeued frames DQBUF fails with ENODEV
    bool refuseFormat = false;        // S_FMT fails with EINVAL
    bool refuseFrameRate = false;     // S_PARM fails (-1, EINVAL)
    // S_PARM fails with ENOTTY and G_PARM reports no V4L2_CAP_TIMEPERFRAME:
    // a driver without frame-interval control, streaming at its own rate.
    bool noFrameRateRequest = false;
    bool failFrameRate = false;       // S_PARM fails with EIO
    bool refuseBuffers = false;       // REQBUFS of a non-zero count fails with ENOMEM
    int failMapAt = -1;               // mmap of the buffer with this index fails with ENOMEM
    int failQueueAt = -1;             // QBUF of the buffer with this index fails with EIO
    bool refuseStreaming = false;     // STREAMON fails with ENOSPC (no USB bandwidth)
    std::uint32_t failGetControl = 0;  // G_CTRL of this id fails with EIO
    std::uint32_t failSetControl = 0;  // S_CTRL of this id fails with EIO
    std::uint32_t disabledControl = 0;  // reported with V4L2_CTRL_FLAG_DISABLED
    int zeroBytesFrames = 0;          // the first n frames come with bytesused 0
    // MJPEG frames from damagedMjpegFrom on (counted from STREAMON, 0-based)
    // arrive damaged, damagedMjpegFrames of them in a row, as after a USB
    // transfer gone wrong; good frames follow.
    // Motion-JPEG frames compressed as this encoder setting says (sampling,
    // quality, restart markers) instead of Qt's writer at quality 90, 4:2:0.
    std::optional<JpegEncoding> mjpegEncoding;
    int damagedMjpegFrom = -1;
    int damagedMjpegFrames = 0;
    JpegDamage mjpegDamage = JpegDamage::Garbage;
    // Bursts of bad frames, as a camera on a poor USB link has them: one
    // after every burstAfterFrames good frames of a stream (at least one).
    int burstAfterFrames = 5;
    // That many DQBUF in a row fail with EAGAIN, on a blocking descriptor
    // too, each once a frame is ready; the frame goes back to the driver.
    // libv4l2 does this after frames it could not decode.
    int failedDequeueBurst = 0;
    // That many frames come flagged V4L2_BUF_FLAG_ERROR with bytesused of a
    // whole frame, as uvcvideo hands out a frame whose payload was damaged.
    int errorFrameBurst = 0;
};

class SimulatedCamera {
public:
    explicit SimulatedCamera(const SimulatedCameraOptions& options);
    ~SimulatedCamera();
    SimulatedCamera(const SimulatedCamera&) = delete;
    SimulatedCamera& operator=(const SimulatedCamera&) = delete;

    SimulatedCameraOptions options() const;
    // Changes take effect at once where they can (fault modes, pacing); the
    // format list and sizes matter for the next requests.
    void setOptions(const SimulatedCameraOptions& options);

    // The camera disappears: every later request on its descriptors fails
    // with ENODEV and a waiting dequeue returns.
    void unplug();

    // Observations for tests.
    int openCount() const;          // descriptors currently open
    std::uint64_t opensSoFar() const;  // successful opens since creation
    bool streaming() const;
    int mappedBufferCount() const;  // buffers allocated by REQBUFS
    std::uint64_t framesFilled() const;  // since creation
    // CPU seconds spent filling frames (drawing, compressing) since
    // creation: the camera's work, which a real camera does in hardware.
    double fillingCpuSeconds() const;
    std::int32_t controlValue(std::uint32_t id) const;  // 0 for unknown ids
    QSize currentSize() const;
    std::uint32_t currentPixelFormat() const;
    int currentFrameRate() const;
    std::uint64_t failedDequeues(int error) const;  // DQBUF answered with this errno, since creation

    struct Private;
    std::unique_ptr<Private> d;
};

// How the program reaches a registered camera.
enum class SimulatedCameraAccess {
    // Through simulatedVideoIo(), which the capture component picks for the
    // path whatever its UseLibV4l says.
    VideoIo,
    // As a kernel device: the component opens the path with the system
    // calls or libv4l2 like any real node, and only a process that routes
    // the system calls of that path's descriptors to simulatedVideoIo()
    // (a test harness) finds the camera there.
    SystemCalls,
};

// Device paths served by simulated cameras. Thread-safe.
class SimulatedCameraRegistry {
public:
    static std::shared_ptr<SimulatedCamera> add(const QString& path,
                                                const SimulatedCameraOptions& options = {},
                                                SimulatedCameraAccess access = SimulatedCameraAccess::VideoIo);
    // Open descriptors keep working until they are closed.
    static bool remove(const QString& path);
    // Either access.
    static std::shared_ptr<SimulatedCamera> find(const QString& path);
    // Registered with this access; nullptr otherwise.
    static std::shared_ptr<SimulatedCamera> find(const QString& path, SimulatedCameraAccess access);
    static std::vector<QString> paths();
};

const VideoIo& simulatedVideoIo();

}  // namespace varno

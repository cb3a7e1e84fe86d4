// The simulated camera's inside, shared by the files that make it up:
// simulatedcamera.cpp (the device node as the process sees it: open files,
// the registry, the I/O set), simulatedcamera_requests.cpp (the answer to
// each request) and simulatedcamera_streaming.cpp (the buffers and the
// thread that fills them). Nothing outside the simulated camera includes it.
#pragma once

#include "capture/simulatedcamera.h"
#include "capture/spectrumscene.h"

#include <linux/videodev2.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace varno {

namespace simulated {

struct ControlInfo {
    std::uint32_t id;
    std::uint32_t type;
    const char* name;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t step;
    std::int32_t defaultValue;
    std::uint32_t menuMask;  // for menus: the entries the camera accepts
};

// The camera's controls, in ascending id order, and the one with an id
// (null when it has none).
const std::vector<ControlInfo>& controlTable();
const ControlInfo* findControl(std::uint32_t id);

struct FormatInfo {
    std::uint32_t fourcc;
    const char* description;
    int bytesPerPixel;  // compressed: the buffer size per pixel, as the camera reports it
    bool compressed = false;
};

inline const FormatInfo bgr3Format{V4L2_PIX_FMT_BGR24, "24-bit BGR 8-8-8", 3};
inline const FormatInfo yuyvFormat{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", 2};
// The kernel's name for it; two bytes a pixel hold any frame of this scene
// with room to spare.
inline const FormatInfo mjpegFormat{V4L2_PIX_FMT_MJPEG, "Motion-JPEG", 2, true};

inline int fail(int error)
{
    errno = error;
    return -1;
}

enum class BufferState { Dequeued, Queued, Filling, Done };

struct SimBuffer {
    BufferState state = BufferState::Dequeued;
    std::uint32_t bytesused = 0;
    std::uint32_t sequence = 0;
    timeval timestamp{};
    std::uint64_t generation = 0;  // which background the memory holds
    bool error = false;            // handed out flagged V4L2_BUF_FLAG_ERROR
};

struct OpenFile {
    int fd = -1;
    std::shared_ptr<SimulatedCamera> camera;
    bool signalled = false;  // the eventfd counter is non-zero (guarded by the camera's mutex)
    bool closed = false;
};

}  // namespace simulated

struct SimulatedCamera::Private {
    mutable std::mutex m;
    std::condition_variable cv;
    SimulatedCameraOptions opt;
    std::map<std::uint32_t, std::int32_t> values;

    const simulated::FormatInfo* format = &simulated::bgr3Format;
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    int fps = 30;

    std::set<simulated::OpenFile*> files;
    simulated::OpenFile* owner = nullptr;
    std::vector<simulated::SimBuffer> buffers;
    std::size_t sizeImage = 0;
    std::size_t bufferStride = 0;  // page-aligned size of one buffer in the memfd
    std::size_t lineBytes = 0;     // bytesperline of the allocated buffers
    int memfd = -1;
    std::uint8_t* memory = nullptr;
    std::size_t memorySize = 0;
    std::deque<int> queued;
    std::deque<int> done;

    bool streaming = false;
    bool stopProducer = false;
    bool producerActive = false;
    std::thread producer;
    std::uint32_t sequence = 0;
    std::uint64_t filledSinceOn = 0;
    std::uint64_t dequeued = 0;
    std::uint64_t framesFilled = 0;
    std::uint64_t producerCpuNs = 0;  // the producer thread's CPU time, updated at each frame
    std::uint64_t opens = 0;
    int zeroBytesLeft = 0;
    // The bursts of bad frames: good frames since the last burst, and the
    // bad ones still to come of the current one.
    int goodDequeuesInRow = 0;
    int failedDequeuesLeft = 0;
    int goodFillsInRow = 0;
    int errorFramesLeft = 0;
    std::map<int, std::uint64_t> dequeueFailures;
    bool unplugged = false;
    SpectrumScene scene;
    std::vector<std::uint8_t> jpegSource;  // the producer's BGR picture before compression
    // Padded rows are rendered tightly here first (producer thread only).
    std::vector<std::uint8_t> tightFrame;
    std::uint64_t tightGeneration = 0;

    explicit Private(const SimulatedCameraOptions& o) : opt(o), scene(o.seed)
    {
        scene.setDispersionBend(o.dispersionBend);
        scene.setLamp(o.lamp);
        scene.setGrain(o.grain);
        for (const simulated::ControlInfo& s : simulated::controlTable())
            values[s.id] = s.defaultValue;
        const auto formats = offeredFormats();
        if (!formats.empty())
            format = formats.front();
        const QSize size = nearestSize(1280, 720);
        width = static_cast<std::uint32_t>(size.width());
        height = static_cast<std::uint32_t>(size.height());
        fps = opt.frameRates.empty() ? 30 : opt.frameRates.front();
    }

    std::vector<const simulated::FormatInfo*> offeredFormats() const
    {
        std::vector<const simulated::FormatInfo*> list;
        if (opt.offerBgr3)
            list.push_back(&simulated::bgr3Format);
        if (opt.offerYuyv)
            list.push_back(&simulated::yuyvFormat);
        if (opt.offerMjpeg)
            list.push_back(&simulated::mjpegFormat);
        return list;
    }

    const simulated::FormatInfo* offered(std::uint32_t fourcc) const
    {
        for (const simulated::FormatInfo* f : offeredFormats())
            if (f->fourcc == fourcc)
                return f;
        return nullptr;
    }

    QSize nearestSize(std::uint32_t w, std::uint32_t h) const
    {
        if (opt.stepwise) {
            auto fit = [](std::int64_t v, int lo, int hi, int step) {
                v = std::clamp<std::int64_t>(v, lo, hi);
                step = std::max(1, step);
                const std::int64_t n = (v - lo + step / 2) / step;
                return static_cast<int>(std::min<std::int64_t>(lo + n * step, hi));
            };
            return {fit(w, opt.stepMin.width(), opt.stepMax.width(), opt.stepSize.width()),
                    fit(h, opt.stepMin.height(), opt.stepMax.height(), opt.stepSize.height())};
        }
        QSize best(640, 480);  // a camera without a size list still has one
        std::int64_t bestError = -1;
        for (const QSize& s : opt.sizes) {
            const std::int64_t error = std::abs(static_cast<std::int64_t>(s.width()) - w) +
                                       std::abs(static_cast<std::int64_t>(s.height()) - h);
            if (bestError < 0 || error < bestError) {
                bestError = error;
                best = s;
            }
        }
        return best;
    }

    bool sizeOffered(std::uint32_t w, std::uint32_t h) const
    {
        if (opt.stepwise) {
            const int sw = std::max(1, opt.stepSize.width());
            const int sh = std::max(1, opt.stepSize.height());
            return static_cast<int>(w) >= opt.stepMin.width() && static_cast<int>(w) <= opt.stepMax.width() &&
                   static_cast<int>(h) >= opt.stepMin.height() &&
                   static_cast<int>(h) <= opt.stepMax.height() &&
                   (static_cast<int>(w) - opt.stepMin.width()) % sw == 0 &&
                   (static_cast<int>(h) - opt.stepMin.height()) % sh == 0;
        }
        for (const QSize& s : opt.sizes)
            if (s.width() == static_cast<int>(w) && s.height() == static_cast<int>(h))
                return true;
        return false;
    }

    int nearestRate(double wanted) const
    {
        if (opt.frameRates.empty())
            return 30;
        int best = opt.frameRates.front();
        for (int r : opt.frameRates)
            if (std::abs(r - wanted) < std::abs(best - wanted))
                best = r;
        return best;
    }

    bool stalled() const
    {
        return opt.stopAfterFrames >= 0 && filledSinceOn >= static_cast<std::uint64_t>(opt.stopAfterFrames);
    }

    bool unplugDue() const
    {
        return opt.unplugAfterFrames >= 0 && dequeued >= static_cast<std::uint64_t>(opt.unplugAfterFrames);
    }

    std::uint32_t bytesPerLine(const simulated::FormatInfo* f, std::uint32_t w) const
    {
        return w * static_cast<std::uint32_t>(f->bytesPerPixel) + static_cast<std::uint32_t>(std::max(0, opt.rowPadding));
    }

    // Counts a good frame towards the next burst; true when one is due.
    bool burstDue(int& goodInRow, int burstLength) const
    {
        if (burstLength <= 0)
            return false;
        if (++goodInRow < std::max(1, opt.burstAfterFrames))
            return false;
        goodInRow = 0;
        return true;
    }

    void updateReadiness();
    void freeBuffers();
    // The producer's, without the lock: the frame as a JPEG; its length.
    std::size_t renderMjpeg(std::uint8_t* dst, std::size_t capacity, std::uint32_t sequence, bool damaged,
                            JpegDamage damage, const std::optional<JpegEncoding>& encoding);
    void stopStreaming(std::unique_lock<std::mutex>& lock);
    void producerLoop();

    std::int32_t controlFlags(const simulated::ControlInfo& s) const
    {
        std::int32_t flags = 0;
        if (opt.disabledControl == s.id)
            flags |= V4L2_CTRL_FLAG_DISABLED;
        if (s.id == V4L2_CID_WHITE_BALANCE_TEMPERATURE && values.at(V4L2_CID_AUTO_WHITE_BALANCE) == 1)
            flags |= V4L2_CTRL_FLAG_INACTIVE;
        if (s.id == V4L2_CID_GAIN && values.at(V4L2_CID_AUTOGAIN) == 1)
            flags |= V4L2_CTRL_FLAG_INACTIVE;
        if (s.id == V4L2_CID_EXPOSURE_ABSOLUTE && values.at(V4L2_CID_EXPOSURE_AUTO) != V4L2_EXPOSURE_MANUAL)
            flags |= V4L2_CTRL_FLAG_INACTIVE;
        return flags;
    }

    SceneSettings sceneSettings() const
    {
        SceneSettings s;
        s.exposure = values.at(V4L2_CID_EXPOSURE_ABSOLUTE);
        s.autoExposure = values.at(V4L2_CID_EXPOSURE_AUTO) != V4L2_EXPOSURE_MANUAL;
        s.gain = values.at(V4L2_CID_GAIN);
        s.autoGain = values.at(V4L2_CID_AUTOGAIN) == 1;
        s.brightness = values.at(V4L2_CID_BRIGHTNESS);
        s.hflip = values.at(V4L2_CID_HFLIP) == 1;
        s.gamma = values.at(V4L2_CID_GAMMA);
        return s;
    }

    // The request handlers; the caller holds the lock.
    int ioctl(simulated::OpenFile* f, unsigned long request, void* arg, std::unique_lock<std::mutex>& lock);
};

}  // namespace varno

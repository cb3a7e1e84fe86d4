#include "capture/simulatedcamera.h"

#include "capture/spectrumscene.h"

#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace varno {

namespace {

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

// The controls of a typical USB webcam, in ascending id order as the
// next-control enumeration returns them.
const std::vector<ControlInfo>& controlTable()
{
    static const std::vector<ControlInfo> table{
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 0},
        {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 255, 1, 32, 0},
        {V4L2_CID_SATURATION, V4L2_CTRL_TYPE_INTEGER, "Saturation", 0, 255, 1, 32, 0},
        {V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", -180, 180, 1, 0, 0},
        {V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1, 0},
        {V4L2_CID_GAMMA, V4L2_CTRL_TYPE_INTEGER, "Gamma", 72, 500, 1, 100, 0},
        {V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, "Gain, Automatic", 0, 1, 1, 0, 0},
        {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 1, 64, 0},
        {V4L2_CID_HFLIP, V4L2_CTRL_TYPE_BOOLEAN, "Horizontal Flip", 0, 1, 1, 0, 0},
        // Newer UVC cameras add automatic (3) to disabled, 50 Hz and 60 Hz.
        {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 3, 1, 1, 0xF},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature", 2800,
         6500, 10, 4600, 0},
        {V4L2_CID_SHARPNESS, V4L2_CTRL_TYPE_INTEGER, "Sharpness", 0, 255, 1, 128, 0},
        {V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CTRL_TYPE_INTEGER, "Backlight Compensation", 0, 2, 1, 1, 0},
        // Like most UVC cameras: only manual (1) and aperture priority (3).
        {V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, 3, 0xA},
        {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 1, 250, 0},
        {V4L2_CID_EXPOSURE_AUTO_PRIORITY, V4L2_CTRL_TYPE_BOOLEAN, "Exposure, Dynamic Framerate", 0, 1, 1, 0,
         0},
    };
    return table;
}

const ControlInfo* findControl(std::uint32_t id)
{
    for (const ControlInfo& s : controlTable())
        if (s.id == id)
            return &s;
    return nullptr;
}

struct FormatInfo {
    std::uint32_t fourcc;
    const char* description;
    int bytesPerPixel;  // compressed: the buffer size per pixel, as the camera reports it
    bool compressed = false;
};

const FormatInfo bgr3Format{V4L2_PIX_FMT_BGR24, "24-bit BGR 8-8-8", 3};
const FormatInfo yuyvFormat{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", 2};
// The kernel's name for it; two bytes a pixel hold any frame of this scene
// with room to spare.
const FormatInfo mjpegFormat{V4L2_PIX_FMT_MJPEG, "Motion-JPEG", 2, true};

int fail(int error)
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

struct OpenFile;

}  // namespace

struct SimulatedCamera::Private {
    mutable std::mutex m;
    std::condition_variable cv;
    SimulatedCameraOptions opt;
    std::map<std::uint32_t, std::int32_t> values;

    const FormatInfo* format = &bgr3Format;
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    int fps = 30;

    std::set<OpenFile*> files;
    OpenFile* owner = nullptr;
    std::vector<SimBuffer> buffers;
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
        for (const ControlInfo& s : controlTable())
            values[s.id] = s.defaultValue;
        const auto formats = offeredFormats();
        if (!formats.empty())
            format = formats.front();
        const QSize size = nearestSize(1280, 720);
        width = static_cast<std::uint32_t>(size.width());
        height = static_cast<std::uint32_t>(size.height());
        fps = opt.frameRates.empty() ? 30 : opt.frameRates.front();
    }

    std::vector<const FormatInfo*> offeredFormats() const
    {
        std::vector<const FormatInfo*> list;
        if (opt.offerBgr3)
            list.push_back(&bgr3Format);
        if (opt.offerYuyv)
            list.push_back(&yuyvFormat);
        if (opt.offerMjpeg)
            list.push_back(&mjpegFormat);
        return list;
    }

    const FormatInfo* offered(std::uint32_t fourcc) const
    {
        for (const FormatInfo* f : offeredFormats())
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

    std::uint32_t bytesPerLine(const FormatInfo* f, std::uint32_t w) const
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
                            JpegDamage damage);
    void stopStreaming(std::unique_lock<std::mutex>& lock);
    void producerLoop();

    std::int32_t controlFlags(const ControlInfo& s) const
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
        return s;
    }

    // The request handlers; the caller holds the lock.
    int ioctl(OpenFile* f, unsigned long request, void* arg, std::unique_lock<std::mutex>& lock);
};

namespace {

struct OpenFile {
    int fd = -1;
    std::shared_ptr<SimulatedCamera> camera;
    bool signalled = false;  // the eventfd counter is non-zero (guarded by the camera's mutex)
    bool closed = false;
};

std::mutex tableMutex;
std::map<int, std::shared_ptr<OpenFile>>& fileTable()
{
    static std::map<int, std::shared_ptr<OpenFile>> table;
    return table;
}

struct Registration {
    std::shared_ptr<SimulatedCamera> camera;
    SimulatedCameraAccess access = SimulatedCameraAccess::VideoIo;
};

std::mutex registryMutex;
std::map<QString, Registration>& registry()
{
    static std::map<QString, Registration> map;
    return map;
}

std::shared_ptr<OpenFile> lookup(int fd)
{
    std::lock_guard lock(tableMutex);
    auto it = fileTable().find(fd);
    return it == fileTable().end() ? nullptr : it->second;
}

bool nonBlocking(const OpenFile* f)
{
    const int flags = ::fcntl(f->fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

void copyName(std::uint8_t* dst, std::size_t size, const QByteArray& text)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, text.constData(), std::min(size - 1, static_cast<std::size_t>(text.size())));
}

void fillCapability(v4l2_capability* cap, const QString& card, std::uint32_t deviceCaps)
{
    std::memset(cap, 0, sizeof *cap);
    copyName(cap->driver, sizeof cap->driver, "varno_sim");
    copyName(cap->card, sizeof cap->card, card.toUtf8());
    copyName(cap->bus_info, sizeof cap->bus_info, "platform:varno-sim");
    cap->version = 0x00060100;
    cap->device_caps = deviceCaps;
    cap->capabilities = deviceCaps | V4L2_CAP_DEVICE_CAPS;
}

// One format's answer to ENUM_FMT; the request's index and type stay.
void describeFormat(v4l2_fmtdesc* d, std::uint32_t fourcc, const char* description, std::uint32_t flags = 0)
{
    const std::uint32_t index = d->index;
    const std::uint32_t type = d->type;
    std::memset(d, 0, sizeof *d);
    d->index = index;
    d->type = type;
    d->pixelformat = fourcc;
    d->flags = flags;
    copyName(d->description, sizeof d->description, description);
}

// The requests of a metadata node: what it is, its one format, and
// nothing a video capture could use.
int metadataNodeIoctl(const SimulatedCameraOptions& opt, unsigned long request, void* arg)
{
    switch (request) {
    case VIDIOC_QUERYCAP:
        fillCapability(static_cast<v4l2_capability*>(arg), opt.card, V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING);
        return 0;
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        if (d->type != V4L2_BUF_TYPE_META_CAPTURE || d->index != 0)
            return fail(EINVAL);
        describeFormat(d, V4L2_META_FMT_UVC, "UVC Payload Header Metadata");
        return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT:
    case VIDIOC_REQBUFS:
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF:
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
        return fail(EINVAL);
    default:
        return fail(ENOTTY);
    }
}

}  // namespace

void SimulatedCamera::Private::updateReadiness()
{
    for (OpenFile* f : files) {
        // Like poll on a V4L2 node: ready when a dequeue would not block.
        const bool waiting = f == owner && streaming && done.empty() && !unplugged && !unplugDue();
        const bool ready = !waiting;
        if (ready && !f->signalled) {
            const std::uint64_t one = 1;
            if (::write(f->fd, &one, sizeof one) == sizeof one)
                f->signalled = true;
        } else if (!ready && f->signalled) {
            std::uint64_t value = 0;
            if (::read(f->fd, &value, sizeof value) == sizeof value)
                f->signalled = false;
        }
    }
}

void SimulatedCamera::Private::freeBuffers()
{
    if (memory)
        ::munmap(memory, memorySize);
    if (memfd >= 0)
        ::close(memfd);
    memory = nullptr;
    memorySize = 0;
    memfd = -1;
    buffers.clear();
    queued.clear();
    done.clear();
}

void SimulatedCamera::Private::stopStreaming(std::unique_lock<std::mutex>& lock)
{
    if (streaming || producerActive) {
        streaming = false;
        stopProducer = true;
        cv.notify_all();
        std::thread t = std::move(producer);
        if (t.joinable()) {
            lock.unlock();
            t.join();
            lock.lock();
        }
        cv.wait(lock, [this] { return !producerActive; });
        stopProducer = false;
    }
    // STREAMOFF hands every buffer back to the application.
    for (SimBuffer& b : buffers)
        b.state = BufferState::Dequeued;
    queued.clear();
    done.clear();
    updateReadiness();
    cv.notify_all();
}

std::size_t SimulatedCamera::Private::renderMjpeg(std::uint8_t* dst, std::size_t capacity, std::uint32_t sequence,
                                                  bool damaged, JpegDamage damage)
{
    jpegSource.resize(static_cast<std::size_t>(scene.width()) * scene.height() * 3);
    std::uint64_t none = 0;
    scene.renderBgr(jpegSource.data(), sequence, none);
    QByteArray jpeg = encodeJpeg(jpegSource.data(), scene.width(), scene.height());
    if (damaged)
        jpeg = damageJpeg(jpeg, damage, sequence);
    // A frame larger than the buffer arrives cut short, as from the camera.
    const std::size_t bytes = std::min(capacity, static_cast<std::size_t>(jpeg.size()));
    std::memcpy(dst, jpeg.constData(), bytes);
    return bytes;
}

void SimulatedCamera::Private::producerLoop()
{
    using clock = std::chrono::steady_clock;
    std::unique_lock lock(m);
    auto interval = [this] { return std::chrono::nanoseconds(1'000'000'000LL / std::max(1, fps)); };
    auto next = clock::now() + interval();
    while (!stopProducer) {
        if (opt.paced) {
            const bool stop = cv.wait_until(lock, next, [this] { return stopProducer || !opt.paced; });
            if (stopProducer)
                break;
            if (stop)
                continue;  // pacing was switched off
            const auto now = clock::now();
            if (now < next)
                continue;
            next += interval();
            if (next < now)
                next = now + interval();
        } else {
            cv.wait(lock, [this] { return stopProducer || opt.paced || (!queued.empty() && !stalled()); });
            if (stopProducer)
                break;
            if (opt.paced) {
                next = clock::now() + interval();
                continue;
            }
        }
        const std::uint32_t seq = sequence++;
        if (stalled() || queued.empty())
            continue;  // the sensor delivers nothing, or no buffer: the frame is dropped
        const int index = queued.front();
        queued.pop_front();
        SimBuffer& buffer = buffers[static_cast<std::size_t>(index)];
        buffer.state = BufferState::Filling;
        std::uint8_t* dst = memory + static_cast<std::size_t>(index) * bufferStride;
        std::uint64_t generation = buffer.generation;
        const bool zero = zeroBytesLeft > 0;
        if (zero)
            --zeroBytesLeft;
        const bool damaged = opt.damagedMjpegFrom >= 0 &&
                             filledSinceOn >= static_cast<std::uint64_t>(opt.damagedMjpegFrom) &&
                             filledSinceOn - static_cast<std::uint64_t>(opt.damagedMjpegFrom) <
                                 static_cast<std::uint64_t>(std::max(0, opt.damagedMjpegFrames));
        const JpegDamage damage = opt.mjpegDamage;
        const std::size_t capacity = sizeImage;
        const bool flagged = errorFramesLeft > 0;
        if (flagged)
            --errorFramesLeft;
        else if (burstDue(goodFillsInRow, opt.errorFrameBurst))
            errorFramesLeft = opt.errorFrameBurst;
        const bool stamp = opt.stampSequence;
        const SceneSettings settings = sceneSettings();
        const FormatInfo* fmt = format;
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        const std::size_t line = lineBytes;

        // The buffer belongs to the driver now; nobody else touches it.
        lock.unlock();
        scene.setSize(w, h);
        scene.setSettings(settings);
        std::size_t bytes = capacity;
        const std::size_t tight = static_cast<std::size_t>(w) * static_cast<std::size_t>(fmt->bytesPerPixel);
        const bool padded = !fmt->compressed && line > tight;
        std::uint8_t* target = dst;
        if (padded) {
            tightFrame.resize(tight * static_cast<std::size_t>(h));
            target = tightFrame.data();
        }
        if (fmt == &bgr3Format) {
            scene.renderBgr(target, seq, padded ? tightGeneration : generation);
        } else if (fmt == &yuyvFormat) {
            scene.renderYuyv(target, seq);
            generation = 0;
        } else {
            bytes = renderMjpeg(dst, capacity, seq, damaged, damage);
            generation = 0;
        }
        if (padded) {
            for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
                std::memcpy(dst + y * line, target + y * tight, tight);
                std::memset(dst + y * line + tight, SimulatedCameraOptions::paddingFill, line - tight);
            }
            generation = 0;  // the buffer holds no background of the tight layout
        }
        if (stamp)
            std::memcpy(dst, &seq, sizeof seq);
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        lock.lock();

        buffer.generation = generation;
        buffer.bytesused = zero ? 0 : static_cast<std::uint32_t>(bytes);
        buffer.error = flagged;
        buffer.sequence = seq;
        buffer.timestamp.tv_sec = ts.tv_sec;
        buffer.timestamp.tv_usec = ts.tv_nsec / 1000;
        buffer.state = BufferState::Done;
        done.push_back(index);
        ++filledSinceOn;
        ++framesFilled;
        updateReadiness();
        cv.notify_all();
    }
    producerActive = false;
    cv.notify_all();
}

int SimulatedCamera::Private::ioctl(OpenFile* f, unsigned long request, void* arg,
                                    std::unique_lock<std::mutex>& lock)
{
    if (unplugged)
        return fail(ENODEV);
    if (opt.metadataOnly)
        return metadataNodeIoctl(opt, request, arg);
    switch (request) {
    case VIDIOC_QUERYCAP:
        fillCapability(static_cast<v4l2_capability*>(arg), opt.card, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING);
        return 0;
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        const auto formats = offeredFormats();
        if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= formats.size())
            return fail(EINVAL);
        describeFormat(d, formats[d->index]->fourcc, formats[d->index]->description,
                       formats[d->index]->compressed ? V4L2_FMT_FLAG_COMPRESSED : 0);
        return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
        auto* fmt = static_cast<v4l2_format*>(arg);
        if (fmt->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail(EINVAL);
        const FormatInfo* chosen = format;
        std::uint32_t w = width;
        std::uint32_t h = height;
        if (request != VIDIOC_G_FMT) {
            if (request == VIDIOC_S_FMT && (!buffers.empty() || streaming))
                return fail(EBUSY);
            if (request == VIDIOC_S_FMT && opt.refuseFormat)
                return fail(EINVAL);
            const auto formats = offeredFormats();
            if (formats.empty())
                return fail(EINVAL);
            // A driver does not refuse a format it lacks: it answers with one it has.
            chosen = offered(fmt->fmt.pix.pixelformat);
            if (!chosen)
                chosen = formats.front();
            const QSize size = nearestSize(fmt->fmt.pix.width, fmt->fmt.pix.height);
            w = static_cast<std::uint32_t>(size.width());
            h = static_cast<std::uint32_t>(size.height());
        }
        std::memset(&fmt->fmt, 0, sizeof fmt->fmt);
        fmt->fmt.pix.width = w;
        fmt->fmt.pix.height = h;
        fmt->fmt.pix.pixelformat = chosen->fourcc;
        fmt->fmt.pix.field = V4L2_FIELD_NONE;
        fmt->fmt.pix.bytesperline = bytesPerLine(chosen, w);
        fmt->fmt.pix.sizeimage = fmt->fmt.pix.bytesperline * h;
        if (chosen->compressed)
            fmt->fmt.pix.bytesperline = 0;  // a compressed frame has no rows
        fmt->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
        if (request == VIDIOC_S_FMT) {
            format = chosen;
            width = w;
            height = h;
        }
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* e = static_cast<v4l2_frmsizeenum*>(arg);
        if (!offered(e->pixel_format))
            return fail(EINVAL);
        const std::uint32_t index = e->index;
        const std::uint32_t pf = e->pixel_format;
        if (opt.stepwise ? index > 0 : index >= opt.sizes.size())
            return fail(EINVAL);
        std::memset(e, 0, sizeof *e);
        e->index = index;
        e->pixel_format = pf;
        if (opt.stepwise) {
            e->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            e->stepwise.min_width = static_cast<std::uint32_t>(opt.stepMin.width());
            e->stepwise.max_width = static_cast<std::uint32_t>(opt.stepMax.width());
            e->stepwise.step_width = static_cast<std::uint32_t>(opt.stepSize.width());
            e->stepwise.min_height = static_cast<std::uint32_t>(opt.stepMin.height());
            e->stepwise.max_height = static_cast<std::uint32_t>(opt.stepMax.height());
            e->stepwise.step_height = static_cast<std::uint32_t>(opt.stepSize.height());
        } else {
            e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            e->discrete.width = static_cast<std::uint32_t>(opt.sizes[index].width());
            e->discrete.height = static_cast<std::uint32_t>(opt.sizes[index].height());
        }
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* e = static_cast<v4l2_frmivalenum*>(arg);
        if (!offered(e->pixel_format) || !sizeOffered(e->width, e->height) ||
            e->index >= opt.frameRates.size())
            return fail(EINVAL);
        e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        e->discrete.numerator = 1;
        e->discrete.denominator = static_cast<std::uint32_t>(opt.frameRates[e->index]);
        e->reserved[0] = e->reserved[1] = 0;
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail(EINVAL);
        if (request == VIDIOC_S_PARM) {
            if (opt.noFrameRateRequest)
                return fail(ENOTTY);
            if (opt.refuseFrameRate)
                return fail(EINVAL);
            if (opt.failFrameRate)
                return fail(EIO);
            const v4l2_fract t = p->parm.capture.timeperframe;
            fps = (t.numerator == 0 || t.denominator == 0)
                      ? (opt.frameRates.empty() ? 30 : opt.frameRates.front())
                      : nearestRate(static_cast<double>(t.denominator) / t.numerator);
            cv.notify_all();
        }
        std::memset(&p->parm, 0, sizeof p->parm);
        p->parm.capture.capability = opt.noFrameRateRequest ? 0 : V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe.numerator = 1;
        p->parm.capture.timeperframe.denominator = static_cast<std::uint32_t>(fps);
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP)
            return fail(EINVAL);
        if (owner && owner != f)
            return fail(EBUSY);
        if (streaming)
            return fail(EBUSY);
        freeBuffers();
        // Like videobuf2: the memory types it supports, and orphaned buffers
        // (a mapping outlives the buffers being freed).
        r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP | V4L2_BUF_CAP_SUPPORTS_ORPHANED_BUFS;
        r->flags = 0;
        std::memset(r->reserved, 0, sizeof r->reserved);
        if (r->count == 0) {
            owner = nullptr;
            updateReadiness();
            return 0;
        }
        if (opt.refuseBuffers)
            return fail(ENOMEM);
        const std::uint32_t count =
            std::min<std::uint32_t>(std::max<std::uint32_t>(r->count, 2), static_cast<std::uint32_t>(std::max(1, opt.maxBuffers)));
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        lineBytes = bytesPerLine(format, width);
        sizeImage = lineBytes * height;
        bufferStride = (sizeImage + page - 1) / page * page;
        memorySize = bufferStride * count;
        memfd = ::memfd_create("varno-simulated-camera", MFD_CLOEXEC);
        if (memfd < 0 || ::ftruncate(memfd, static_cast<off_t>(memorySize)) != 0) {
            freeBuffers();
            return fail(ENOMEM);
        }
        void* p = ::mmap(nullptr, memorySize, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
        if (p == MAP_FAILED) {
            memory = nullptr;
            freeBuffers();
            return fail(ENOMEM);
        }
        memory = static_cast<std::uint8_t*>(p);
        buffers.assign(count, SimBuffer{});
        owner = f;
        r->count = count;
        updateReadiness();
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP)
            return fail(EINVAL);
        if (request != VIDIOC_QUERYBUF && owner && owner != f)
            return fail(EBUSY);
        int index = static_cast<int>(b->index);
        if (request == VIDIOC_DQBUF) {
            if (!streaming)
                return fail(EINVAL);
            for (;;) {
                if (unplugDue()) {
                    unplugged = true;
                    updateReadiness();
                    cv.notify_all();
                }
                if (unplugged)
                    return fail(ENODEV);
                if (f->closed)
                    return fail(EBADF);
                if (!streaming)
                    return fail(EINVAL);
                if (!done.empty())
                    break;
                if (nonBlocking(f))
                    return fail(EAGAIN);
                cv.wait(lock);
            }
            index = done.front();
            done.pop_front();
            if (failedDequeuesLeft > 0) {
                // The frame that could not be used goes straight back.
                --failedDequeuesLeft;
                buffers[static_cast<std::size_t>(index)].state = BufferState::Queued;
                queued.push_back(index);
                updateReadiness();
                cv.notify_all();
                return fail(EAGAIN);
            }
            buffers[static_cast<std::size_t>(index)].state = BufferState::Dequeued;
            ++dequeued;
            if (burstDue(goodDequeuesInRow, opt.failedDequeueBurst))
                failedDequeuesLeft = opt.failedDequeueBurst;
            updateReadiness();
        } else if (b->index >= buffers.size()) {
            return fail(EINVAL);
        }
        SimBuffer& buffer = buffers[static_cast<std::size_t>(index)];
        if (request == VIDIOC_QBUF) {
            if (buffer.state != BufferState::Dequeued)
                return fail(EINVAL);
            if (opt.failQueueAt == index)
                return fail(EIO);
            buffer.state = BufferState::Queued;
            buffer.error = false;
            queued.push_back(index);
            updateReadiness();
            cv.notify_all();
        }
        std::memset(b, 0, sizeof *b);
        b->index = static_cast<std::uint32_t>(index);
        b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b->memory = V4L2_MEMORY_MMAP;
        b->m.offset = static_cast<std::uint32_t>(static_cast<std::size_t>(index) * bufferStride);
        b->length = static_cast<std::uint32_t>(sizeImage);
        b->field = V4L2_FIELD_NONE;
        b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        if (buffer.state == BufferState::Queued || buffer.state == BufferState::Filling)
            b->flags |= V4L2_BUF_FLAG_QUEUED;
        if (buffer.state == BufferState::Done)
            b->flags |= V4L2_BUF_FLAG_DONE;
        if (buffer.error)
            b->flags |= V4L2_BUF_FLAG_ERROR;
        if (request == VIDIOC_DQBUF) {
            b->bytesused = buffer.bytesused;
            b->sequence = buffer.sequence;
            b->timestamp = buffer.timestamp;
        }
        return 0;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
        const int type = *static_cast<int*>(arg);
        if (type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail(EINVAL);
        if (owner && owner != f)
            return fail(EBUSY);
        if (request == VIDIOC_STREAMOFF) {
            stopStreaming(lock);
            return 0;
        }
        if (buffers.empty())
            return fail(EINVAL);
        if (streaming)
            return 0;
        if (producerActive)
            return fail(EBUSY);
        if (opt.refuseStreaming)
            return fail(ENOSPC);
        streaming = true;
        producerActive = true;
        stopProducer = false;
        // Frame numbering starts again with every stream.
        sequence = 0;
        filledSinceOn = 0;
        dequeued = 0;
        zeroBytesLeft = opt.zeroBytesFrames;
        goodDequeuesInRow = 0;
        failedDequeuesLeft = 0;
        goodFillsInRow = 0;
        errorFramesLeft = 0;
        producer = std::thread([this] { producerLoop(); });
        updateReadiness();
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        const ControlInfo* info = nullptr;
        if (q->id & (V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND)) {
            const std::uint32_t after = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
            for (const ControlInfo& s : controlTable())
                if (s.id > after) {
                    info = &s;
                    break;
                }
        } else {
            info = findControl(q->id);
        }
        if (!info)
            return fail(EINVAL);
        std::memset(q, 0, sizeof *q);
        q->id = info->id;
        q->type = info->type;
        copyName(q->name, sizeof q->name, info->name);
        q->minimum = info->minimum;
        q->maximum = info->maximum;
        q->step = info->step;
        q->default_value = info->defaultValue;
        q->flags = static_cast<std::uint32_t>(controlFlags(*info));
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        const ControlInfo* info = findControl(c->id);
        if (!info || (controlFlags(*info) & V4L2_CTRL_FLAG_DISABLED))
            return fail(EINVAL);
        if (request == VIDIOC_G_CTRL) {
            if (opt.failGetControl == c->id)
                return fail(EIO);
            c->value = values[c->id];
            return 0;
        }
        // uvcvideo's answer to a manual value while the automatic mode
        // governs it; the value stays as it was.
        if (controlFlags(*info) & V4L2_CTRL_FLAG_INACTIVE)
            return fail(EACCES);
        if (opt.failSetControl == c->id)
            return fail(EIO);
        std::int32_t v = c->value;
        switch (info->type) {
        case V4L2_CTRL_TYPE_INTEGER: {
            // Clamped and rounded to the step, as the kernel does.
            const std::int64_t lo = info->minimum;
            const std::int64_t step = std::max(1, info->step);
            std::int64_t x = std::clamp<std::int64_t>(v, lo, info->maximum);
            x = lo + (x - lo + step / 2) / step * step;
            v = static_cast<std::int32_t>(std::min<std::int64_t>(x, info->maximum));
            break;
        }
        case V4L2_CTRL_TYPE_BOOLEAN:
            v = v != 0 ? 1 : 0;
            break;
        case V4L2_CTRL_TYPE_MENU:
            if (v < info->minimum || v > info->maximum)
                return fail(ERANGE);
            if (!(info->menuMask & (1u << v)))
                return fail(EINVAL);
            break;
        default:
            break;
        }
        values[c->id] = v;
        c->value = v;
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

SimulatedCamera::SimulatedCamera(const SimulatedCameraOptions& options)
    : d(std::make_unique<Private>(options))
{
}

SimulatedCamera::~SimulatedCamera()
{
    std::unique_lock lock(d->m);
    d->stopStreaming(lock);
    d->freeBuffers();
}

SimulatedCameraOptions SimulatedCamera::options() const
{
    std::lock_guard lock(d->m);
    return d->opt;
}

void SimulatedCamera::setOptions(const SimulatedCameraOptions& options)
{
    std::lock_guard lock(d->m);
    d->opt = options;
    d->updateReadiness();
    d->cv.notify_all();
}

void SimulatedCamera::unplug()
{
    std::lock_guard lock(d->m);
    d->unplugged = true;
    d->updateReadiness();
    d->cv.notify_all();
}

int SimulatedCamera::openCount() const
{
    std::lock_guard lock(d->m);
    return static_cast<int>(d->files.size());
}

std::uint64_t SimulatedCamera::opensSoFar() const
{
    std::lock_guard lock(d->m);
    return d->opens;
}

bool SimulatedCamera::streaming() const
{
    std::lock_guard lock(d->m);
    return d->streaming;
}

int SimulatedCamera::mappedBufferCount() const
{
    std::lock_guard lock(d->m);
    return static_cast<int>(d->buffers.size());
}

std::uint64_t SimulatedCamera::framesFilled() const
{
    std::lock_guard lock(d->m);
    return d->framesFilled;
}

std::int32_t SimulatedCamera::controlValue(std::uint32_t id) const
{
    std::lock_guard lock(d->m);
    auto it = d->values.find(id);
    return it == d->values.end() ? 0 : it->second;
}

QSize SimulatedCamera::currentSize() const
{
    std::lock_guard lock(d->m);
    return {static_cast<int>(d->width), static_cast<int>(d->height)};
}

std::uint32_t SimulatedCamera::currentPixelFormat() const
{
    std::lock_guard lock(d->m);
    return d->format->fourcc;
}

int SimulatedCamera::currentFrameRate() const
{
    std::lock_guard lock(d->m);
    return d->fps;
}

std::uint64_t SimulatedCamera::failedDequeues(int error) const
{
    std::lock_guard lock(d->m);
    auto it = d->dequeueFailures.find(error);
    return it == d->dequeueFailures.end() ? 0 : it->second;
}

std::shared_ptr<SimulatedCamera> SimulatedCameraRegistry::add(const QString& path,
                                                              const SimulatedCameraOptions& options,
                                                              SimulatedCameraAccess access)
{
    auto camera = std::make_shared<SimulatedCamera>(options);
    std::lock_guard lock(registryMutex);
    registry()[path] = Registration{camera, access};
    return camera;
}

bool SimulatedCameraRegistry::remove(const QString& path)
{
    std::shared_ptr<SimulatedCamera> gone;  // released outside the lock
    std::lock_guard lock(registryMutex);
    auto it = registry().find(path);
    if (it == registry().end())
        return false;
    gone = std::move(it->second.camera);
    registry().erase(it);
    return true;
}

std::shared_ptr<SimulatedCamera> SimulatedCameraRegistry::find(const QString& path)
{
    std::lock_guard lock(registryMutex);
    auto it = registry().find(path);
    return it == registry().end() ? nullptr : it->second.camera;
}

std::shared_ptr<SimulatedCamera> SimulatedCameraRegistry::find(const QString& path, SimulatedCameraAccess access)
{
    std::lock_guard lock(registryMutex);
    auto it = registry().find(path);
    return it == registry().end() || it->second.access != access ? nullptr : it->second.camera;
}

std::vector<QString> SimulatedCameraRegistry::paths()
{
    std::lock_guard lock(registryMutex);
    std::vector<QString> list;
    for (const auto& entry : registry())
        list.push_back(entry.first);
    return list;
}

namespace {

int simOpen(const char* file, int oflag, ...)
{
    if (!file)
        return fail(EFAULT);
    auto camera = SimulatedCameraRegistry::find(QString::fromLocal8Bit(file));
    if (!camera)
        return fail(ENOENT);
    {
        std::lock_guard lock(camera->d->m);
        if (camera->d->unplugged)
            return fail(ENODEV);
    }
    const int fd = ::eventfd(0, EFD_CLOEXEC | ((oflag & O_NONBLOCK) ? EFD_NONBLOCK : 0));
    if (fd < 0)
        return -1;
    auto f = std::make_shared<OpenFile>();
    f->fd = fd;
    f->camera = camera;
    {
        std::lock_guard lock(tableMutex);
        fileTable()[fd] = f;
    }
    std::lock_guard lock(camera->d->m);
    camera->d->files.insert(f.get());
    ++camera->d->opens;
    camera->d->updateReadiness();
    return fd;
}

int simClose(int fd)
{
    std::shared_ptr<OpenFile> f;
    {
        std::lock_guard lock(tableMutex);
        auto it = fileTable().find(fd);
        if (it == fileTable().end())
            return fail(EBADF);
        f = it->second;
        fileTable().erase(it);
    }
    SimulatedCamera::Private& d = *f->camera->d;
    {
        std::unique_lock lock(d.m);
        f->closed = true;
        if (d.owner == f.get()) {
            d.stopStreaming(lock);
            d.freeBuffers();
            d.owner = nullptr;
        }
        d.files.erase(f.get());
        d.cv.notify_all();
    }
    // A dequeue still waiting on this descriptor holds its own reference
    // and returns EBADF; the number is reused only after this.
    ::close(fd);
    return 0;
}

int simIoctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    auto f = lookup(fd);
    if (!f)
        return fail(EBADF);
    if (!arg)
        return fail(EFAULT);
    SimulatedCamera::Private& d = *f->camera->d;
    std::unique_lock lock(d.m);
    const int result = d.ioctl(f.get(), request, arg, lock);
    if (result < 0 && request == VIDIOC_DQBUF) {
        const int error = errno;
        ++d.dequeueFailures[error];
        errno = error;
    }
    return result;
}

void* simMmap(void* start, std::size_t length, int prot, int flags, int fd, std::int64_t offset)
{
    auto f = lookup(fd);
    if (!f) {
        errno = EBADF;
        return MAP_FAILED;
    }
    SimulatedCamera::Private& d = *f->camera->d;
    std::lock_guard lock(d.m);
    auto failed = [](int error) {
        errno = error;
        return MAP_FAILED;
    };
    if (d.unplugged)
        return failed(ENODEV);
    if (!(flags & MAP_SHARED) || d.buffers.empty() || length == 0 || offset < 0 || d.bufferStride == 0 ||
        static_cast<std::size_t>(offset) % d.bufferStride != 0 ||
        static_cast<std::size_t>(offset) / d.bufferStride >= d.buffers.size() || length > d.bufferStride)
        return failed(EINVAL);
    if (d.opt.failMapAt >= 0 && static_cast<std::size_t>(offset) / d.bufferStride == static_cast<std::size_t>(d.opt.failMapAt))
        return failed(ENOMEM);
    return ::mmap(start, length, prot, flags, d.memfd, static_cast<off_t>(offset));
}

int simMunmap(void* start, std::size_t length)
{
    return ::munmap(start, length);
}

}  // namespace

const VideoIo& simulatedVideoIo()
{
    static const VideoIo io{&simOpen, &simClose, &simIoctl, &simMmap, &simMunmap};
    return io;
}

}  // namespace varno

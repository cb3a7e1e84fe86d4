#include "capture/simulatedcamera_private.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace varno {

namespace simulated {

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

}  // namespace simulated

using namespace simulated;

namespace {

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

// A value written to a control as the kernel takes it: integers clamped
// and rounded to the step, booleans 0 or 1, menus refused outside their
// range (ERANGE) or on an entry the camera lacks (EINVAL). 0 or the error.
int fitValue(const ControlInfo& info, std::int32_t& v)
{
    switch (info.type) {
    case V4L2_CTRL_TYPE_INTEGER: {
        const std::int64_t lo = info.minimum;
        const std::int64_t step = std::max(1, info.step);
        std::int64_t x = std::clamp<std::int64_t>(v, lo, info.maximum);
        x = lo + (x - lo + step / 2) / step * step;
        v = static_cast<std::int32_t>(std::min<std::int64_t>(x, info.maximum));
        return 0;
    }
    case V4L2_CTRL_TYPE_BOOLEAN:
        v = v != 0 ? 1 : 0;
        return 0;
    case V4L2_CTRL_TYPE_MENU:
        if (v < info.minimum || v > info.maximum)
            return ERANGE;
        if (!(info.menuMask & (1u << v)))
            return EINVAL;
        return 0;
    default:
        return 0;
    }
}

// The control a query names: the one with the id, or with
// V4L2_CTRL_FLAG_NEXT_CTRL the first after it; null when there is none.
const ControlInfo* queriedControl(std::uint32_t id)
{
    if (id & (V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND)) {
        const std::uint32_t after = id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        for (const ControlInfo& s : controlTable())
            if (s.id > after)
                return &s;
        return nullptr;
    }
    return findControl(id);
}

// The manual controls an automatic mode governs, and the mode's manual value.
struct Governed {
    std::uint32_t control;
    std::uint32_t mode;
    std::int32_t manual;
};
constexpr Governed governedControls[] = {
    {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, 0},
    {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, 0},
};

// G_EXT_CTRLS, S_EXT_CTRLS and TRY_EXT_CTRLS as the V4L2 core and uvcvideo
// answer them: every control of the request is checked before any is
// written, a failed request changes nothing, and error_idx says which
// control failed (or count, when the request failed before reaching the
// camera, as uvcvideo reports a refused write).
int extendedControls(SimulatedCamera::Private& d, unsigned long request, v4l2_ext_controls* c)
{
    const bool get = request == VIDIOC_G_EXT_CTRLS;
    const bool set = request == VIDIOC_S_EXT_CTRLS;
    if (c->count > V4L2_CID_MAX_CTRLS)
        return fail(EINVAL);
    if (c->count > 0 && !c->controls)
        return fail(EFAULT);
    // The core's checks of the request's class.
    switch (c->which) {
    case V4L2_CTRL_WHICH_CUR_VAL:
        break;
    case V4L2_CTRL_WHICH_DEF_VAL:
        if (get)
            break;
        c->error_idx = c->count;  // defaults cannot be written
        return fail(EINVAL);
    case V4L2_CTRL_WHICH_REQUEST_VAL:
        c->error_idx = c->count;
        return fail(EINVAL);
    default:
        for (std::uint32_t i = 0; i < c->count; ++i)
            if (V4L2_CTRL_ID2WHICH(c->controls[i].id) != c->which) {
                c->error_idx = request == VIDIOC_TRY_EXT_CTRLS ? i : c->count;
                return fail(EINVAL);
            }
        break;
    }
    // uvcvideo's access check: every control known, and a write to a manual
    // control only where its mode, as the request leaves it, is manual.
    for (std::uint32_t i = 0; i < c->count; ++i) {
        const ControlInfo* info = findControl(c->controls[i].id);
        int error = 0;
        if (!info || (d.controlFlags(*info) & V4L2_CTRL_FLAG_DISABLED))
            error = EINVAL;
        for (const Governed& g : governedControls)
            if (!error && set && info->id == g.control) {
                std::int32_t mode = d.values.at(g.mode);
                for (std::uint32_t k = 0; k < c->count; ++k)
                    if (c->controls[k].id == g.mode)
                        mode = c->controls[k].value;  // the last one counts
                if (mode != g.manual)
                    error = EACCES;
            }
        if (error) {
            c->error_idx = get ? i : c->count;
            return fail(error);
        }
    }
    if (get) {
        for (std::uint32_t i = 0; i < c->count; ++i) {
            const ControlInfo* info = findControl(c->controls[i].id);
            if (c->which != V4L2_CTRL_WHICH_DEF_VAL && d.opt.failGetControl == info->id) {
                c->error_idx = i;
                return fail(EIO);
            }
            c->controls[i].value = c->which == V4L2_CTRL_WHICH_DEF_VAL ? info->defaultValue : d.values.at(info->id);
        }
        if (c->which != V4L2_CTRL_WHICH_DEF_VAL)
            c->error_idx = 0;
        return 0;
    }
    std::vector<std::pair<std::uint32_t, std::int32_t>> written;
    for (std::uint32_t i = 0; i < c->count; ++i) {
        const ControlInfo* info = findControl(c->controls[i].id);
        std::int32_t v = c->controls[i].value;
        if (const int error = fitValue(*info, v)) {
            c->error_idx = set ? c->count : i;
            return fail(error);
        }
        c->controls[i].value = v;  // the value as the camera takes it, for a try too
        written.emplace_back(info->id, v);
    }
    c->error_idx = 0;
    if (!set)
        return 0;
    for (std::uint32_t i = 0; i < c->count; ++i)
        if (d.opt.failSetControl == written[i].first) {
            c->error_idx = i;
            return fail(EIO);
        }
    for (const auto& [id, v] : written)
        d.values[id] = v;
    return 0;
}

}  // namespace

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
        const ControlInfo* info = queriedControl(q->id);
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
    case VIDIOC_QUERY_EXT_CTRL: {
        // uvcvideo's answer: the same description, each control one 32-bit value.
        auto* q = static_cast<v4l2_query_ext_ctrl*>(arg);
        const ControlInfo* info = queriedControl(q->id);
        if (!info)
            return fail(EINVAL);
        std::memset(q, 0, sizeof *q);
        q->id = info->id;
        q->type = info->type;
        copyName(reinterpret_cast<std::uint8_t*>(q->name), sizeof q->name, info->name);
        q->minimum = info->minimum;
        q->maximum = info->maximum;
        q->step = static_cast<std::uint64_t>(info->step);
        q->default_value = info->defaultValue;
        q->flags = static_cast<std::uint32_t>(controlFlags(*info));
        q->elem_size = 4;
        q->elems = 1;
        return 0;
    }
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS:
        return extendedControls(*this, request, static_cast<v4l2_ext_controls*>(arg));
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
        if (const int error = fitValue(*info, v))
            return fail(error);
        values[c->id] = v;
        c->value = v;
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

}  // namespace varno

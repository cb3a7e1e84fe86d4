// The capture component's view of the device itself: its controls and the
// information text about the open device.
#include "capture/video4l2capture.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace varno {

QString infoSeparator = QStringLiteral(" \\ ");

namespace {

QString hex8(std::uint32_t v)
{
    return QString::asprintf("%08X", v);
}

template <std::size_t N>
QString fixedText(const std::uint8_t (&bytes)[N])
{
    const char* p = reinterpret_cast<const char*>(bytes);
    return QString::fromUtf8(p, static_cast<qsizetype>(::strnlen(p, N)));
}

QString systemMessage(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

}  // namespace

std::int32_t TVideo4L2Capture::GetFeature(std::uint32_t id)
{
    if (handle_ < 0)
        return 0;
    v4l2_control c{};
    c.id = id;
    if (handleIo_.ioctl(handle_, VIDIOC_G_CTRL, &c) < 0)
        throw VideoCaptureError(QStringLiteral("Could not get feature ") + hex8(id));
    return c.value;
}

void TVideo4L2Capture::SetFeature(std::uint32_t id, std::int32_t value)
{
    if (handle_ < 0)
        return;
    v4l2_control c{};
    c.id = id;
    c.value = value;
    if (handleIo_.ioctl(handle_, VIDIOC_S_CTRL, &c) < 0)
        throw VideoCaptureError(QStringLiteral("Could not set feature ") + hex8(id) + QStringLiteral(" to value ") +
                                QString::number(value));
}

bool TVideo4L2Capture::TrySetFeature(std::uint32_t id, std::int32_t value)
{
    if (handle_ < 0)
        return false;
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return handleIo_.ioctl(handle_, VIDIOC_S_CTRL, &c) >= 0;
}

std::uint32_t TVideo4L2Capture::GetFeatureFlags(std::uint32_t id) const
{
    if (handle_ < 0)
        return 0;
    v4l2_queryctrl q{};
    q.id = id;
    return handleIo_.ioctl(handle_, VIDIOC_QUERYCTRL, &q) == 0 ? q.flags : 0;
}

std::optional<std::uint32_t> TVideo4L2Capture::DeviceCapabilities() const
{
    if (handle_ < 0)
        return std::nullopt;
    v4l2_capability cap{};
    if (handleIo_.ioctl(handle_, VIDIOC_QUERYCAP, &cap) < 0)
        return std::nullopt;
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

std::vector<v4l2_queryctrl> TVideo4L2Capture::enumerateControls() const
{
    std::vector<v4l2_queryctrl> found;
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (handleIo_.ioctl(handle_, VIDIOC_QUERYCTRL, &q) == 0) {
        found.push_back(q);
        const std::uint32_t next = q.id | V4L2_CTRL_FLAG_NEXT_CTRL;
        q = v4l2_queryctrl{};
        q.id = next;
    }
    return found;
}

void TVideo4L2Capture::ListControls()
{
    if (handle_ < 0)
        return;
    std::vector<v4l2_queryctrl> found = enumerateControls();
    for (const v4l2_queryctrl& q : found)
        appendLog(fixedText(q.name) +
                  QString::asprintf(" (%d): [%d, %d]", static_cast<int>(q.type), q.minimum, q.maximum));
    controls_ = std::move(found);
}

QString TVideo4L2Capture::GetDeviceInfo(int mode) const
{
    const int flags = ::fcntl(handle_, F_GETFL);
    if (flags < 0) {
        const int error = errno;
        return QStringLiteral("E:") + QString::number(error) + QLatin1Char(' ') + systemMessage(error);
    }
    const QString& s = infoSeparator;
    const QChar lf = QLatin1Char('\n');
    const VideoIo& io = handleIo_;
    auto ioctl = [&](unsigned long request, void* arg) { return io.ioctl(handle_, request, arg); };

    // Every format the device offers, in enumeration order.
    auto formats = [&] {
        std::vector<v4l2_fmtdesc> list;
        for (std::uint32_t i = 0;; ++i) {
            v4l2_fmtdesc d{};
            d.index = i;
            d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (ioctl(VIDIOC_ENUM_FMT, &d) < 0)
                break;
            list.push_back(d);
        }
        return list;
    };
    auto frameSizes = [&](std::uint32_t pixelFormat) {
        std::vector<v4l2_frmsizeenum> list;
        for (std::uint32_t i = 0;; ++i) {
            v4l2_frmsizeenum e{};
            e.index = i;
            e.pixel_format = pixelFormat;
            if (ioctl(VIDIOC_ENUM_FRAMESIZES, &e) < 0)
                break;
            list.push_back(e);
        }
        return list;
    };

    QString text;
    switch (mode) {
    case 0:
        text = QStringLiteral("H:") + QString::number(flags);
        break;
    case 1: {
        v4l2_capability cap{};
        if (ioctl(VIDIOC_QUERYCAP, &cap) < 0)
            return QStringLiteral("Error");
        text = fixedText(cap.card) + s + fixedText(cap.bus_info) + s + fixedText(cap.driver) + s +
               hex8(cap.version) + QLatin1Char(' ') + hex8(cap.capabilities) + lf;
        break;
    }
    case 2:
        for (const v4l2_fmtdesc& d : formats())
            text += fixedText(d.description) + s + QString::number(d.type) + s + QString::number(d.flags) + lf;
        break;
    case 3:
        for (const v4l2_fmtdesc& d : formats()) {
            for (const v4l2_frmsizeenum& e : frameSizes(d.pixelformat)) {
                if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                    text += fixedText(d.description) + QLatin1Char(' ') + QString::number(e.type) +
                            QLatin1Char(' ') + QString::number(e.discrete.width) + QLatin1Char(' ') +
                            QString::number(e.discrete.height) + lf;
                else if (e.type == V4L2_FRMSIZE_TYPE_STEPWISE)
                    text += fixedText(d.description) + QLatin1Char(' ') + QString::number(e.type) +
                            QLatin1Char(' ') + QString::number(e.stepwise.max_width) + QLatin1Char(' ') +
                            QString::number(e.stepwise.max_height) + lf;
            }
        }
        break;
    case 4:
        for (const v4l2_fmtdesc& d : formats()) {
            if (d.pixelformat != fourccOf(uvcpf_BGR24))
                continue;
            const QString prefix = fixedText(d.description) + QStringLiteral(" - ");
            for (const v4l2_frmsizeenum& e : frameSizes(d.pixelformat)) {
                if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    text += prefix + QString::number(e.discrete.width) + QChar(0x00D7) +
                            QString::number(e.discrete.height) + lf;
                } else if (e.type == V4L2_FRMSIZE_TYPE_STEPWISE) {
                    const std::uint32_t w = e.stepwise.max_width;
                    const std::uint32_t h = e.stepwise.max_height;
                    text += prefix + QStringLiteral("1280*720") + lf;
                    text += prefix + QStringLiteral("640*480") + lf;
                    for (std::uint32_t div : {1u, 2u, 4u})
                        text += prefix + QString::number(w / div) + QLatin1Char(':') + QString::number(h / div) + lf;
                }
            }
        }
        break;
    case 5:
        for (const v4l2_fmtdesc& d : formats()) {
            for (const v4l2_frmsizeenum& e : frameSizes(d.pixelformat)) {
                // Every size is read as a discrete one, whatever its type.
                text += fixedText(d.description) + QLatin1Char(' ') + QString::number(e.type) + QLatin1Char(' ') +
                        QString::number(e.discrete.width) + QLatin1Char(' ') + QString::number(e.discrete.height) +
                        QStringLiteral(" * ") + lf;
                for (std::uint32_t i = 0;; ++i) {
                    v4l2_frmivalenum iv{};
                    iv.index = i;
                    iv.pixel_format = d.pixelformat;
                    iv.width = e.discrete.width;
                    iv.height = e.discrete.height;
                    if (ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &iv) < 0)
                        break;
                    text += QStringLiteral("  @ ") + QString::number(iv.type) + QLatin1Char(' ') +
                            QString::number(iv.discrete.numerator) + QLatin1Char(' ') +
                            QString::number(iv.discrete.denominator) + lf;
                }
            }
        }
        break;
    case 6:
        for (const v4l2_queryctrl& q : enumerateControls())
            text += fixedText(q.name) + s + QString::asprintf("%d", static_cast<int>(q.type)) + s +
                    QString::asprintf("[%d .. %d][%d]", q.minimum, q.maximum, q.step) + s +
                    QString::asprintf("%d", static_cast<int>(q.flags)) + lf;
        break;
    default:
        break;
    }
    return text;
}

}  // namespace varno

// The simulated cameras' gamma control, as uvcvideo offers it: its
// description, its values, and frames encoded as it says in every format.
#include "capture/simulatedcamera.h"
#include "capture/spectrumscene.h"

#include <gtest/gtest.h>

#include <QImage>

#include <linux/videodev2.h>
#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace varno {
namespace {

const VideoIo& io = simulatedVideoIo();

constexpr int frameWidth = 320;
constexpr int frameHeight = 240;

int encoded(int v, int g)
{
    return static_cast<int>(std::clamp(std::nearbyint(255.0 * std::pow(v / 255.0, 100.0 / g)), 0.0, 255.0));
}

class CameraGamma : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        path = QStringLiteral("/varno-test/gamma%1").arg(++counter);
        SimulatedCameraOptions o;
        o.offerMjpeg = true;
        o.paced = false;
        o.sizes = {QSize(frameWidth, frameHeight)};
        camera = SimulatedCameraRegistry::add(path, o);
        fd = io.open(path.toLocal8Bit().constData(), O_RDWR);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        if (fd >= 0)
            io.close(fd);
        SimulatedCameraRegistry::remove(path);
    }

    // The first frame of a stream in this format: its bytes and sequence.
    std::vector<std::uint8_t> grab(std::uint32_t fourcc, std::uint32_t& sequence)
    {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = frameWidth;
        fmt.fmt.pix.height = frameHeight;
        fmt.fmt.pix.pixelformat = fourcc;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_S_FMT, &fmt), 0);
        EXPECT_EQ(fmt.fmt.pix.pixelformat, fourcc);
        v4l2_requestbuffers req{};
        req.count = 2;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_REQBUFS, &req), 0);
        std::vector<std::pair<void*, std::size_t>> mapped;
        for (std::uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b = buffer();
            b.index = i;
            EXPECT_EQ(io.ioctl(fd, VIDIOC_QUERYBUF, &b), 0);
            void* p = io.mmap(nullptr, b.length, PROT_READ, MAP_SHARED, fd, b.m.offset);
            EXPECT_NE(p, MAP_FAILED);
            mapped.push_back({p, b.length});
            EXPECT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), 0);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_STREAMON, &type), 0);
        v4l2_buffer b = buffer();
        EXPECT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), 0) << std::strerror(errno);
        const auto* bytes = static_cast<const std::uint8_t*>(mapped[b.index].first);
        std::vector<std::uint8_t> frame(bytes, bytes + b.bytesused);
        sequence = b.sequence;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_STREAMOFF, &type), 0);
        for (auto [p, length] : mapped)
            io.munmap(p, length);
        req.count = 0;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_REQBUFS, &req), 0);
        return frame;
    }

    // The camera's picture before encoding: the scene at its default settings.
    static std::vector<std::uint8_t> linearFrame(std::uint32_t sequence)
    {
        SpectrumScene scene(1);
        scene.setSize(frameWidth, frameHeight);
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
        std::uint64_t generation = 0;
        scene.renderBgr(bgr.data(), sequence, generation);
        return bgr;
    }

    int setGamma(std::int32_t value)
    {
        v4l2_control c{V4L2_CID_GAMMA, value};
        return io.ioctl(fd, VIDIOC_S_CTRL, &c);
    }

    static v4l2_buffer buffer()
    {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        return b;
    }

    QString path;
    std::shared_ptr<SimulatedCamera> camera;
    int fd = -1;
};

TEST_F(CameraGamma, ControlIsDescribedAsUvcvideoDoesAndKeepsItsValue)
{
    v4l2_queryctrl q{};
    q.id = V4L2_CID_GAMMA;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERYCTRL, &q), 0);
    EXPECT_EQ(q.type, static_cast<std::uint32_t>(V4L2_CTRL_TYPE_INTEGER));
    EXPECT_STREQ(reinterpret_cast<const char*>(q.name), "Gamma");
    EXPECT_LE(q.minimum, 100);
    EXPECT_GE(q.maximum, 300);
    EXPECT_EQ(q.step, 1);
    EXPECT_EQ(q.default_value, 100);
    EXPECT_EQ(q.flags, 0u);

    // Integers are clamped to the range, as the kernel does.
    struct Case {
        std::int32_t written;
        std::int32_t stored;
    };
    const Case cases[] = {{220, 220}, {q.maximum + 1000, q.maximum}, {-5, q.minimum}, {100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        v4l2_control set{V4L2_CID_GAMMA, c.written};
        ASSERT_EQ(io.ioctl(fd, VIDIOC_S_CTRL, &set), 0);
        EXPECT_EQ(set.value, c.stored);
        v4l2_control get{V4L2_CID_GAMMA, 0};
        ASSERT_EQ(io.ioctl(fd, VIDIOC_G_CTRL, &get), 0);
        EXPECT_EQ(get.value, c.stored);
    }
}

// Each value the frame carries is the linear one encoded, the dark level
// and the noise included; at 100 the frame is the linear one byte for byte.
TEST_F(CameraGamma, RawFramesCarryTheEncodedValues)
{
    for (const int g : {220, 72, 500, 100}) {
        SCOPED_TRACE(g);
        ASSERT_EQ(setGamma(g), 0);
        std::uint32_t sequence = 0;
        const std::vector<std::uint8_t> frame = grab(V4L2_PIX_FMT_BGR24, sequence);
        const std::vector<std::uint8_t> linear = linearFrame(sequence);
        ASSERT_EQ(frame.size(), linear.size());
        int mismatches = 0;
        for (std::size_t i = 0; i < frame.size(); ++i)
            mismatches += frame[i] != encoded(linear[i], g);
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(CameraGamma, YuyvFramesCarryTheEncodedValues)
{
    ASSERT_EQ(setGamma(220), 0);
    std::uint32_t sequence = 0;
    const std::vector<std::uint8_t> frame = grab(V4L2_PIX_FMT_YUYV, sequence);
    const std::vector<std::uint8_t> linear = linearFrame(sequence);
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(frameWidth) * frameHeight * 2);
    // Each pixel's luma from its encoded blue, green and red, within the
    // rounding of the packing.
    double worst = 0.0;
    for (std::size_t p = 0; p < static_cast<std::size_t>(frameWidth) * frameHeight; ++p) {
        const std::uint8_t* px = linear.data() + 3 * p;
        const double y = 0.114 * encoded(px[0], 220) + 0.587 * encoded(px[1], 220) + 0.299 * encoded(px[2], 220);
        worst = std::max(worst, std::abs(frame[2 * p] - y));
    }
    EXPECT_LE(worst, 0.5 + 1e-9);
}

TEST_F(CameraGamma, MotionJpegFramesCarryTheEncodedValues)
{
    ASSERT_EQ(setGamma(220), 0);
    std::uint32_t sequence = 0;
    const std::vector<std::uint8_t> jpeg = grab(V4L2_PIX_FMT_MJPEG, sequence);
    const std::vector<std::uint8_t> linear = linearFrame(sequence);
    QImage image = QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG");
    ASSERT_FALSE(image.isNull());
    image = image.convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(image.width(), frameWidth);
    // Over the band, where the light is, column by column (the compression
    // spreads colour over neighbouring pixels): the decoded frame is the
    // encoded one within the compression's error, and far from the linear one.
    double toEncoded = 0.0, toLinear = 0.0;
    int count = 0;
    for (int x = 0; x < frameWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
            double decoded = 0.0, sent = 0.0, light = 0.0;
            for (int y = 74; y <= 84; ++y) {  // rows 222 .. 254 of 720
                const int v = linear[(static_cast<std::size_t>(y) * frameWidth + x) * 3 + c];
                decoded += image.constScanLine(y)[3 * x + (2 - c)];
                sent += encoded(v, 220);
                light += v;
            }
            toEncoded += std::abs(decoded - sent) / 11.0;
            toLinear += std::abs(decoded - light) / 11.0;
            ++count;
        }
    }
    EXPECT_LT(toEncoded / count, 4.0);
    EXPECT_GT(toLinear / count, 20.0);
}

}  // namespace
}  // namespace varno

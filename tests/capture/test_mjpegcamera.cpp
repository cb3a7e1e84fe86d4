// The simulated camera as a Motion-JPEG webcam: its format, its frames, and
// the damaged frames of its fault mode.
#include "capture/simulatedcamera.h"
#include "capture/spectrumscene.h"

#include "colourwindows.h"

#include <gtest/gtest.h>

#include <QImage>

#include <linux/videodev2.h>
#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace varno {
namespace {

using testsupport::Bgr;
using testsupport::colourSquares;
using testsupport::meanOf;

const VideoIo& io = simulatedVideoIo();

class MjpegCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        path = QStringLiteral("/varno-test/mjpeg%1").arg(++counter);
        SimulatedCameraOptions o;
        o.offerBgr3 = false;
        o.offerYuyv = false;
        o.offerMjpeg = true;
        o.paced = false;
        o.sizes = {QSize(320, 240), QSize(640, 480)};
        adjust(o);
        camera = SimulatedCameraRegistry::add(path, o);
        fd = io.open(path.toLocal8Bit().constData(), O_RDWR);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        for (auto [p, length] : maps)
            io.munmap(p, length);
        if (fd >= 0)
            io.close(fd);
        SimulatedCameraRegistry::remove(path);
    }
    virtual void adjust(SimulatedCameraOptions&) {}

    v4l2_format setFormat(std::uint32_t w, std::uint32_t h)
    {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = w;
        fmt.fmt.pix.height = h;
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_S_FMT, &fmt), 0);
        return fmt;
    }

    void startStreaming()
    {
        setFormat(320, 240);
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_REQBUFS, &req), 0);
        for (std::uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b = buffer();
            b.index = i;
            ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERYBUF, &b), 0);
            void* p = io.mmap(nullptr, b.length, PROT_READ, MAP_SHARED, fd, b.m.offset);
            ASSERT_NE(p, MAP_FAILED);
            maps.push_back({p, b.length});
            ASSERT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), 0);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_STREAMON, &type), 0);
    }

    struct Frame {
        std::uint32_t sequence = 0;
        std::uint32_t length = 0;  // the buffer's
        QByteArray bytes;          // bytesused of them
    };

    Frame next()
    {
        v4l2_buffer b = buffer();
        EXPECT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), 0) << std::strerror(errno);
        Frame frame{b.sequence, b.length, {}};
        if (b.index < maps.size())
            frame.bytes = QByteArray(static_cast<const char*>(maps[b.index].first), b.bytesused);
        EXPECT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), 0);
        return frame;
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
    std::vector<std::pair<void*, std::size_t>> maps;
};

TEST_F(MjpegCamera, OffersOnlyMotionJpegAsACompressedFormat)
{
    v4l2_fmtdesc d{};
    d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_ENUM_FMT, &d), 0);
    EXPECT_EQ(d.pixelformat, static_cast<std::uint32_t>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(d.flags, static_cast<std::uint32_t>(V4L2_FMT_FLAG_COMPRESSED));
    EXPECT_STREQ(reinterpret_cast<const char*>(d.description), "Motion-JPEG");
    d = v4l2_fmtdesc{};
    d.index = 1;
    d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_ENUM_FMT, &d), -1);
    EXPECT_EQ(errno, EINVAL);

    // Asked for BGR3, it answers with what it has; a compressed frame has
    // no rows, and its buffer is as large as the camera says it may get.
    const v4l2_format fmt = setFormat(600, 470);
    EXPECT_EQ(fmt.fmt.pix.pixelformat, static_cast<std::uint32_t>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(fmt.fmt.pix.width, 640u);
    EXPECT_EQ(fmt.fmt.pix.height, 480u);
    EXPECT_EQ(fmt.fmt.pix.bytesperline, 0u);
    EXPECT_EQ(fmt.fmt.pix.sizeimage, 640u * 480u * 2u);
    EXPECT_EQ(camera->currentPixelFormat(), static_cast<std::uint32_t>(V4L2_PIX_FMT_MJPEG));
}

TEST_F(MjpegCamera, EveryFrameIsOneJpegOfTheScene)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming());
    SpectrumScene scene;  // the camera's seed and default settings
    scene.setSize(320, 240);
    std::vector<std::uint8_t> source(320 * 240 * 3);
    for (int i = 0; i < 3; ++i) {
        const Frame frame = next();
        ASSERT_GT(frame.bytes.size(), 4);
        EXPECT_LT(static_cast<std::uint32_t>(frame.bytes.size()), frame.length);
        EXPECT_TRUE(frame.bytes.startsWith(QByteArray("\xFF\xD8", 2)));  // start and end of image
        EXPECT_TRUE(frame.bytes.endsWith(QByteArray("\xFF\xD9", 2)));
        const QImage picture = QImage::fromData(frame.bytes, "JPG").convertToFormat(QImage::Format_BGR888);
        ASSERT_EQ(picture.size(), QSize(320, 240));
        ASSERT_EQ(picture.bytesPerLine(), 320 * 3);  // rows back to back

        // The very frame the scene renders for this number, within JPEG's
        // loss.
        std::uint64_t none = 0;
        scene.renderBgr(source.data(), frame.sequence, none);
        for (const QRect& square : colourSquares(320, 240)) {
            const Bgr got = meanOf(picture.constBits(), 320, square);
            const Bgr want = meanOf(source.data(), 320, square);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], want[c], 1.5) << "frame " << frame.sequence << " channel " << "BGR"[c]
                                                  << " at column " << square.left();
        }
    }
}

struct DamageCase {
    const char* name;
    JpegDamage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedMjpegCamera : public MjpegCamera, public ::testing::WithParamInterface<DamageCase> {
protected:
    void adjust(SimulatedCameraOptions& o) override
    {
        o.damagedMjpegFrom = 2;
        o.damagedMjpegFrames = 3;
        o.mjpegDamage = GetParam().damage;
    }
};

TEST_P(DamagedMjpegCamera, OnlyTheFramesOfTheBurstAreBeyondDecoding)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming());
    for (std::uint32_t seq = 0; seq < 8; ++seq) {
        const Frame frame = next();
        ASSERT_EQ(frame.sequence, seq);
        EXPECT_GT(frame.bytes.size(), 0);
        const bool damaged = seq >= 2 && seq < 5;
        EXPECT_EQ(QImage::fromData(frame.bytes, "JPG").isNull(), damaged) << "frame " << seq;
    }
}

INSTANTIATE_TEST_SUITE_P(, DamagedMjpegCamera,
                         ::testing::Values(DamageCase{"Garbage", JpegDamage::Garbage},
                                           DamageCase{"CutInHeader", JpegDamage::CutInHeader}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varno

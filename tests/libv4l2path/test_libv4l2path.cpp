// Cameras that speak only YUYV or only Motion-JPEG, reached as kernel
// devices: the capture component opens them with UseLibV4l on, and the real
// libv4l2 negotiates, dequeues and converts their frames to BGR3 on top of
// the simulated driver (systemcallshim.h tells what is real and what is
// simulated).
#include "systemcallshim.h"

#include "capture/simulatedcamera.h"
#include "capture/spectrumscene.h"
#include "capture/video4l2capture.h"
#include "capture/videoio.h"

#include "capturesetup.h"
#include "colourwindows.h"
#include "eventwait.h"

#include <gtest/gtest.h>

#include <QFile>

#include <linux/videodev2.h>
#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace varno {
namespace {

using testsupport::Bgr;
using testsupport::cleanMeanOf;
using testsupport::colourSquares;
using testsupport::meanOf;
using testsupport::RoutedCalls;
using testsupport::routedCalls;
using testsupport::routedDescriptorsOpen;
using testsupport::waitFor;

constexpr int frameWidth = 640;
constexpr int frameHeight = 480;

SimulatedCameraOptions speaking(std::uint32_t fourcc)
{
    SimulatedCameraOptions o;
    o.offerBgr3 = false;
    o.offerYuyv = fourcc == V4L2_PIX_FMT_YUYV;
    o.offerMjpeg = fourcc == V4L2_PIX_FMT_MJPEG;
    o.sizes = {QSize(frameWidth, frameHeight), QSize(1280, 720)};
    return o;
}

// Mappings of the simulated cameras' buffer memory in this process: the
// driver's own and every one made through libv4l2.
int cameraMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(maps.readAll().count("varno-simulated-camera"));
}

// Wherever a frame comes from, its colours against the scene's own.
void expectSceneColours(const std::vector<std::uint8_t>& frame, double tolerance)
{
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(frameWidth) * frameHeight * 3);
    SpectrumScene scene;  // the camera's default controls are the scene's default settings
    scene.setSize(frameWidth, frameHeight);
    for (const QRect& square : colourSquares(frameWidth, frameHeight)) {
        const Bgr got = meanOf(frame.data(), frameWidth, square);
        const Bgr want = cleanMeanOf(scene, square);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], want[c], tolerance)
                << "channel " << "BGR"[c] << " at column " << square.left() << " (want " << want[0] << ' '
                << want[1] << ' ' << want[2] << ", got " << got[0] << ' ' << got[1] << ' ' << got[2] << ')';
    }
    // The dark background: an offset or a range expansion shows here.
    const Bgr dark = meanOf(frame.data(), frameWidth, QRect(96, 16, 224, 48));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(dark[c], SpectrumScene::darkLevel, 0.5) << "channel " << "BGR"[c];
}

class LibV4l2Path : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = loadLibV4l2();
        if (!library)
            GTEST_SKIP() << "libv4l2.so.0 cannot be loaded";
        static int counter = 0;
        path = QStringLiteral("/varno-test/kernel-camera%1").arg(++counter);
    }

    void TearDown() override
    {
        capture.reset();
        if (camera)
            SimulatedCameraRegistry::remove(path);
    }

    void addCamera(const SimulatedCameraOptions& options)
    {
        camera = SimulatedCameraRegistry::add(path, options, SimulatedCameraAccess::SystemCalls);
    }

    // The component as the camera window sets it up; the last frame is kept.
    TVideo4L2Capture& make()
    {
        capture = std::make_unique<TVideo4L2Capture>();
        testsupport::setUpLikeCameraWindow(*capture, &log, path, frameWidth, frameHeight);
        // The sender, not the pointer: frames still come while it is reset.
        capture->setOnFrame([this](QObject* sender, const std::uint8_t* frame) {
            const auto* c = qobject_cast<TVideo4L2Capture*>(sender);
            const std::size_t size = static_cast<std::size_t>(c->Width()) * c->Height() * 3;
            lastFrame.assign(frame, frame + size);
            ++frames;
        });
        return *capture;
    }

    bool waitFrames(std::uint64_t count)
    {
        const std::uint64_t until = frames + count;
        return waitFor([&] { return frames >= until; });
    }

    void expectNothingLeftOpen()
    {
        EXPECT_FALSE(camera->streaming());
        EXPECT_EQ(camera->openCount(), 0);
        EXPECT_EQ(camera->mappedBufferCount(), 0);
        EXPECT_EQ(routedDescriptorsOpen(), 0);
        EXPECT_EQ(cameraMappings(), 0);
    }

    std::shared_ptr<LibV4l2> library;
    QString path;
    std::shared_ptr<SimulatedCamera> camera;
    std::unique_ptr<TVideo4L2Capture> capture;
    QStringList log;
    std::vector<std::uint8_t> lastFrame;
    std::uint64_t frames = 0;
};

// ------------------------------------------------ one format, converted --

struct FormatCase {
    const char* name;
    std::uint32_t fourcc;
    // Over the squares: YUYV shares its colour between two pixels and
    // libv4lconvert turns it into BGR with integer approximations of BT.601;
    // JPEG quantises and shares its colour over 2 x 2 pixels.
    double tolerance;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConvertedFormat : public LibV4l2Path, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ConvertedFormat, FramesArriveAsBgrWithTheScenesColours)
{
    addCamera(speaking(GetParam().fourcc));
    TVideo4L2Capture& c = make();
    EXPECT_EQ(c.currentIo().ioctl, library->io.ioctl);
    const RoutedCalls before = routedCalls();
    c.setActive(true);
    ASSERT_GE(c.Handle(), 0) << log.join('\n').toStdString();
    EXPECT_EQ(c.Width(), frameWidth);
    EXPECT_EQ(c.Height(), frameHeight);
    // The camera sends its own format; BGR3 exists only above it.
    EXPECT_EQ(camera->currentPixelFormat(), GetParam().fourcc);
    EXPECT_EQ(routedCalls().opens, before.opens + 1);
    EXPECT_GT(routedCalls().mmaps, before.mmaps);
    EXPECT_EQ(routedCalls().readsOrWrites, before.readsOrWrites);

    ASSERT_TRUE(waitFrames(3));
    expectSceneColours(lastFrame, GetParam().tolerance);
}

TEST_P(ConvertedFormat, StoppingAndClosingLeaveNoDescriptorOrMappingBehind)
{
    addCamera(speaking(GetParam().fourcc));
    TVideo4L2Capture& c = make();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        c.setActive(true);
        ASSERT_GE(c.Handle(), 0) << log.join('\n').toStdString();
        ASSERT_TRUE(waitFrames(3));
        EXPECT_TRUE(camera->streaming());
        EXPECT_EQ(camera->openCount(), 1);
        EXPECT_EQ(routedDescriptorsOpen(), 1);
        EXPECT_GT(cameraMappings(), 1);  // the driver's own and libv4l2's
        c.setActive(false);
        EXPECT_EQ(c.Handle(), -1);
        expectNothingLeftOpen();
    }
    // Destroying a streaming component closes as well.
    c.setActive(true);
    ASSERT_TRUE(waitFrames(1));
    capture.reset();
    expectNothingLeftOpen();
}

INSTANTIATE_TEST_SUITE_P(, ConvertedFormat,
                         ::testing::Values(FormatCase{"YuyvOnly", V4L2_PIX_FMT_YUYV, 2.5},
                                           FormatCase{"MjpegOnly", V4L2_PIX_FMT_MJPEG, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- damaged MJPEG frames --

// libv4l2 driven directly, as the capture thread drives it, to see what
// every dequeue answers.
class DirectStream {
public:
    DirectStream(const VideoIo& io, const QString& path) : io_(io)
    {
        fd_ = io_.open(path.toLocal8Bit().constData(), O_RDWR);
    }
    ~DirectStream()
    {
        if (fd_ < 0)
            return;
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_.ioctl(fd_, VIDIOC_STREAMOFF, &type);
        for (std::size_t i = 0; i < maps_.size(); ++i)
            io_.munmap(maps_[i], lengths_[i]);
        io_.close(fd_);
    }
    DirectStream(const DirectStream&) = delete;
    DirectStream& operator=(const DirectStream&) = delete;

    void start()
    {
        ASSERT_GE(fd_, 0) << std::strerror(errno);
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = frameWidth;
        fmt.fmt.pix.height = frameHeight;
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        ASSERT_EQ(io_.ioctl(fd_, VIDIOC_S_FMT, &fmt), 0) << std::strerror(errno);
        ASSERT_EQ(fmt.fmt.pix.pixelformat, static_cast<std::uint32_t>(V4L2_PIX_FMT_BGR24));
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        ASSERT_EQ(io_.ioctl(fd_, VIDIOC_REQBUFS, &req), 0) << std::strerror(errno);
        for (std::uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b = buffer();
            b.index = i;
            ASSERT_EQ(io_.ioctl(fd_, VIDIOC_QUERYBUF, &b), 0) << std::strerror(errno);
            void* p = io_.mmap(nullptr, b.length, PROT_READ, MAP_SHARED, fd_, b.m.offset);
            ASSERT_NE(p, MAP_FAILED) << std::strerror(errno);
            maps_.push_back(p);
            lengths_.push_back(b.length);
            ASSERT_EQ(io_.ioctl(fd_, VIDIOC_QBUF, &b), 0) << std::strerror(errno);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(io_.ioctl(fd_, VIDIOC_STREAMON, &type), 0) << std::strerror(errno);
    }

    struct Answer {
        int error = 0;  // 0: a frame
        std::uint32_t sequence = 0;
    };

    // A frame goes straight back to the driver; after a failure libv4l2
    // has given the buffers back itself.
    Answer dequeue()
    {
        v4l2_buffer b = buffer();
        if (io_.ioctl(fd_, VIDIOC_DQBUF, &b) < 0)
            return {errno, 0};
        const Answer answer{0, b.sequence};
        EXPECT_EQ(io_.ioctl(fd_, VIDIOC_QBUF, &b), 0) << std::strerror(errno);
        return answer;
    }

private:
    static v4l2_buffer buffer()
    {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        return b;
    }

    const VideoIo& io_;
    int fd_ = -1;
    std::vector<void*> maps_;
    std::vector<std::size_t> lengths_;
};

struct DamageCase {
    const char* name;
    JpegDamage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedMjpeg : public LibV4l2Path, public ::testing::WithParamInterface<DamageCase> {
protected:
    static constexpr int damagedFrom = 10;
    static constexpr int damagedCount = 6;

    void SetUp() override
    {
        LibV4l2Path::SetUp();
        if (IsSkipped())
            return;
        SimulatedCameraOptions o = speaking(V4L2_PIX_FMT_MJPEG);
        o.damagedMjpegFrom = damagedFrom;
        o.damagedMjpegFrames = damagedCount;
        o.mjpegDamage = GetParam().damage;
        addCamera(o);
    }
};

TEST_P(DamagedMjpeg, LibV4l2GivesUpOneDequeueAndTheNextBringsTheFirstGoodFrame)
{
    {
        DirectStream stream(library->io, path);
        ASSERT_NO_FATAL_FAILURE(stream.start());
        for (std::uint32_t seq = 0; seq < damagedFrom; ++seq) {
            const DirectStream::Answer a = stream.dequeue();
            ASSERT_EQ(a.error, 0) << std::strerror(a.error);
            EXPECT_EQ(a.sequence, seq);
        }
        // libv4l2 tries four frames per dequeue, each undecodable one handed
        // back to the driver. Version 1.22 then answers EIO, older ones
        // EAGAIN: the capture thread must go on after either.
        const DirectStream::Answer failed = stream.dequeue();
        EXPECT_TRUE(failed.error == EIO || failed.error == EAGAIN) << std::strerror(failed.error);
        // The remaining two damaged frames are skipped within one dequeue.
        for (std::uint32_t seq = damagedFrom + damagedCount; seq < damagedFrom + damagedCount + 8; ++seq) {
            const DirectStream::Answer a = stream.dequeue();
            ASSERT_EQ(a.error, 0) << std::strerror(a.error);
            EXPECT_EQ(a.sequence, seq);
        }
    }
    expectNothingLeftOpen();
}

TEST_P(DamagedMjpeg, TheCaptureGoesOnWithGoodFramesAfterTheBurst)
{
    TVideo4L2Capture& c = make();
    c.setActive(true);
    ASSERT_GE(c.Handle(), 0) << log.join('\n').toStdString();
    // Ten good frames before the burst, and ten after it.
    ASSERT_TRUE(waitFrames(2 * damagedFrom));
    EXPECT_GE(camera->framesFilled(), static_cast<std::uint64_t>(2 * damagedFrom + damagedCount));
    EXPECT_TRUE(camera->streaming());
    expectSceneColours(lastFrame, 3.0);
    c.setActive(false);
    expectNothingLeftOpen();
}

INSTANTIATE_TEST_SUITE_P(, DamagedMjpeg,
                         ::testing::Values(DamageCase{"Garbage", JpegDamage::Garbage},
                                           DamageCase{"CutInHeader", JpegDamage::CutInHeader}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varno

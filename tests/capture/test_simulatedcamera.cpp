#include "capture/simulatedcamera.h"
#include "capture/virtualcamera.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace varno {
namespace {

const VideoIo& io = simulatedVideoIo();

class SimulatedCameraTest : public ::testing::Test {
protected:
    void SetUp() override { camera = SimulatedCameraRegistry::add(path, options()); }
    void TearDown() override
    {
        for (int fd : fds)
            io.close(fd);
        SimulatedCameraRegistry::remove(path);
    }
    virtual SimulatedCameraOptions options()
    {
        SimulatedCameraOptions o;
        o.paced = false;
        o.sizes = {QSize(320, 240), QSize(640, 480)};
        return o;
    }
    int openCamera(int flags = O_RDWR)
    {
        const int fd = io.open(path.toLocal8Bit().constData(), flags);
        if (fd >= 0)
            fds.push_back(fd);
        return fd;
    }
    void closeCamera(int fd)
    {
        fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
        EXPECT_EQ(io.close(fd), 0);
    }
    // Format, four buffers mapped and queued, streaming.
    void startStreaming(int fd, std::uint32_t w = 320, std::uint32_t h = 240)
    {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = w;
        fmt.fmt.pix.height = h;
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_S_FMT, &fmt), 0);
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_REQBUFS, &req), 0);
        for (std::uint32_t i = 0; i < 4; ++i) {
            v4l2_buffer b = buffer(i);
            ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERYBUF, &b), 0);
            void* p = io.mmap(nullptr, b.length, PROT_READ, MAP_SHARED, fd, b.m.offset);
            ASSERT_NE(p, MAP_FAILED);
            maps.push_back({p, b.length});
            ASSERT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), 0);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_STREAMON, &type), 0);
    }
    static v4l2_buffer buffer(std::uint32_t index = 0)
    {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = index;
        return b;
    }
    static bool readable(int fd, int timeoutMs)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1;
    }
    ~SimulatedCameraTest() override
    {
        for (auto [p, len] : maps)
            io.munmap(p, len);
    }

    QString path = QStringLiteral("/varno-test/simulated-raw");
    std::shared_ptr<SimulatedCamera> camera;
    std::vector<int> fds;
    std::vector<std::pair<void*, std::size_t>> maps;
};

TEST_F(SimulatedCameraTest, UnregisteredPathIsNotFound)
{
    errno = 0;
    EXPECT_EQ(io.open("/varno-test/nothing-here", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    v4l2_capability cap{};
    EXPECT_EQ(io.ioctl(12345678, VIDIOC_QUERYCAP, &cap), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(SimulatedCameraTest, DescriptorIsARealOneWithItsOpenFlags)
{
    const int fd = openCamera();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    const int nb = openCamera(O_RDWR | O_NONBLOCK);
    EXPECT_NE(::fcntl(nb, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(camera->openCount(), 2);
    closeCamera(fd);
    EXPECT_EQ(camera->openCount(), 1);
}

TEST_F(SimulatedCameraTest, CapabilitiesAndFormats)
{
    const int fd = openCamera();
    v4l2_capability cap{};
    ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERYCAP, &cap), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(cap.card), "Virtual spectrometer camera");
    EXPECT_TRUE(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE);
    EXPECT_TRUE(cap.capabilities & V4L2_CAP_STREAMING);

    std::vector<std::uint32_t> codes;
    for (std::uint32_t i = 0;; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.ioctl(fd, VIDIOC_ENUM_FMT, &d) != 0) {
            EXPECT_EQ(errno, EINVAL);
            break;
        }
        codes.push_back(d.pixelformat);
    }
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_YUYV}));

    v4l2_fmtdesc wrongType{};
    wrongType.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_ENUM_FMT, &wrongType), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(SimulatedCameraTest, SetFormatPicksTheNearestSizeAndAFormatItHas)
{
    const int fd = openCamera();
    struct Case {
        std::uint32_t w, h, fourcc;
        std::uint32_t ew, eh, efourcc;
    };
    for (const Case& c : {Case{1280, 720, V4L2_PIX_FMT_BGR24, 640, 480, V4L2_PIX_FMT_BGR24},
                          Case{300, 200, V4L2_PIX_FMT_YUYV, 320, 240, V4L2_PIX_FMT_YUYV},
                          Case{0, 0, V4L2_PIX_FMT_RGB24, 320, 240, V4L2_PIX_FMT_BGR24}}) {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = c.w;
        fmt.fmt.pix.height = c.h;
        fmt.fmt.pix.pixelformat = c.fourcc;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_S_FMT, &fmt), 0);
        EXPECT_EQ(fmt.fmt.pix.width, c.ew);
        EXPECT_EQ(fmt.fmt.pix.height, c.eh);
        EXPECT_EQ(fmt.fmt.pix.pixelformat, c.efourcc);
        EXPECT_EQ(fmt.fmt.pix.sizeimage, fmt.fmt.pix.bytesperline * c.eh);
        EXPECT_EQ(camera->currentSize(), QSize(int(c.ew), int(c.eh)));
    }
}

TEST_F(SimulatedCameraTest, FrameSizesAndIntervals)
{
    const int fd = openCamera();
    v4l2_frmsizeenum e{};
    e.pixel_format = V4L2_PIX_FMT_BGR24;
    e.index = 1;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e), 0);
    EXPECT_EQ(e.type, V4L2_FRMSIZE_TYPE_DISCRETE);
    EXPECT_EQ(e.discrete.width, 640u);
    e.index = 2;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e), -1);
    e.index = 0;
    e.pixel_format = V4L2_PIX_FMT_MJPEG;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e), -1);
    EXPECT_EQ(errno, EINVAL);

    v4l2_frmivalenum iv{};
    iv.pixel_format = V4L2_PIX_FMT_BGR24;
    iv.width = 640;
    iv.height = 480;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv), 0);
    EXPECT_EQ(iv.type, V4L2_FRMIVAL_TYPE_DISCRETE);
    EXPECT_EQ(iv.discrete.numerator, 1u);
    EXPECT_EQ(iv.discrete.denominator, 30u);
    iv.width = 641;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv), -1);
}

TEST_F(SimulatedCameraTest, FrameRateIsTheNearestOffered)
{
    const int fd = openCamera();
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    p.parm.capture.timeperframe = {1, 12};
    ASSERT_EQ(io.ioctl(fd, VIDIOC_S_PARM, &p), 0);
    EXPECT_EQ(p.parm.capture.timeperframe.denominator, 10u);
    EXPECT_EQ(p.parm.capture.capability, static_cast<std::uint32_t>(V4L2_CAP_TIMEPERFRAME));
    EXPECT_EQ(camera->currentFrameRate(), 10);
}

TEST_F(SimulatedCameraTest, FrameRateFaultModes)
{
    struct Case {
        const char* name;
        bool SimulatedCameraOptions::*mode;
        int error;
        std::uint32_t capability;  // what G_PARM reports afterwards
    };
    const Case cases[] = {
        {"no frame-interval control", &SimulatedCameraOptions::noFrameRateRequest, ENOTTY, 0},
        {"refused", &SimulatedCameraOptions::refuseFrameRate, EINVAL, V4L2_CAP_TIMEPERFRAME},
        {"camera not answering", &SimulatedCameraOptions::failFrameRate, EIO, V4L2_CAP_TIMEPERFRAME},
    };
    const int fd = openCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedCameraOptions o = options();
        o.*c.mode = true;
        camera->setOptions(o);
        v4l2_streamparm p{};
        p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        p.parm.capture.timeperframe = {1, 10};
        errno = 0;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_S_PARM, &p), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(camera->currentFrameRate(), 30);  // its own rate stays
        v4l2_streamparm g{};
        g.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_G_PARM, &g), 0);
        EXPECT_EQ(g.parm.capture.capability, c.capability);
        EXPECT_EQ(g.parm.capture.timeperframe.denominator, 30u);
    }
}

TEST_F(SimulatedCameraTest, UnknownRequestIsNotATypewriterAndNullArgumentFaults)
{
    const int fd = openCamera();
    v4l2_input input{};
    EXPECT_EQ(io.ioctl(fd, VIDIOC_ENUMINPUT, &input), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(io.ioctl(fd, VIDIOC_QUERYCAP, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
}

TEST_F(SimulatedCameraTest, StreamingDeliversFramesThroughPollAndDequeue)
{
    const int fd = openCamera();
    startStreaming(fd);
    ASSERT_TRUE(readable(fd, 2000));
    v4l2_buffer b = buffer();
    ASSERT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), 0);
    EXPECT_EQ(b.bytesused, 320u * 240 * 3);
    EXPECT_LT(b.index, 4u);
    EXPECT_TRUE(b.flags & V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC);
    const auto* frame = static_cast<const std::uint8_t*>(maps[b.index].first);
    // A band row holds light, the top row only the dark background.
    int bandMax = 0, topMax = 0;
    for (int x = 0; x < 320 * 3; ++x) {
        bandMax = std::max<int>(bandMax, frame[79 * 320 * 3 + x]);
        topMax = std::max<int>(topMax, frame[x]);
    }
    EXPECT_GT(bandMax, 100);
    EXPECT_LT(topMax, 20);
    // Queueing a buffer twice is refused.
    ASSERT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), 0);
    EXPECT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), -1);
    EXPECT_EQ(errno, EINVAL);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_STREAMOFF, &type), 0);
    EXPECT_FALSE(camera->streaming());
    EXPECT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(SimulatedCameraTest, NonBlockingDequeueWithNothingReadySaysTryAgain)
{
    auto o = camera->options();
    o.stopAfterFrames = 0;
    camera->setOptions(o);
    const int fd = openCamera(O_RDWR | O_NONBLOCK);
    startStreaming(fd);
    EXPECT_FALSE(readable(fd, 50));
    v4l2_buffer b = buffer();
    EXPECT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST_F(SimulatedCameraTest, SecondDescriptorMayInspectButNotStream)
{
    const int owner = openCamera();
    startStreaming(owner);
    const int other = openCamera();
    v4l2_capability cap{};
    EXPECT_EQ(io.ioctl(other, VIDIOC_QUERYCAP, &cap), 0);
    v4l2_control c{V4L2_CID_GAIN, 0};
    EXPECT_EQ(io.ioctl(other, VIDIOC_G_CTRL, &c), 0);
    v4l2_buffer b = buffer();
    EXPECT_EQ(io.ioctl(other, VIDIOC_DQBUF, &b), -1);
    EXPECT_EQ(errno, EBUSY);
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(io.ioctl(other, VIDIOC_S_FMT, &fmt), -1);
    EXPECT_EQ(errno, EBUSY);
    // Closing the owner ends streaming and frees the buffers.
    closeCamera(owner);
    EXPECT_FALSE(camera->streaming());
    EXPECT_EQ(camera->mappedBufferCount(), 0);
}

TEST_F(SimulatedCameraTest, MappingOutlivesTheDescriptor)
{
    const int fd = openCamera();
    startStreaming(fd);
    ASSERT_TRUE(readable(fd, 2000));
    v4l2_buffer b = buffer();
    ASSERT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), 0);
    const auto* frame = static_cast<const std::uint8_t*>(maps[b.index].first);
    const std::vector<std::uint8_t> delivered(frame, frame + b.bytesused);
    ASSERT_TRUE(std::any_of(delivered.begin(), delivered.end(), [](std::uint8_t v) { return v != 0; }));
    closeCamera(fd);
    EXPECT_FALSE(camera->streaming());
    // The frame is still there, every byte of it readable.
    EXPECT_TRUE(std::equal(delivered.begin(), delivered.end(), frame));
}

TEST_F(SimulatedCameraTest, MapRequestsMustMatchABuffer)
{
    const int fd = openCamera();
    startStreaming(fd);
    v4l2_buffer b = buffer(1);
    ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERYBUF, &b), 0);
    EXPECT_EQ(io.mmap(nullptr, b.length, PROT_READ, MAP_PRIVATE, fd, b.m.offset), MAP_FAILED);
    EXPECT_EQ(io.mmap(nullptr, b.length, PROT_READ, MAP_SHARED, fd, b.m.offset + 1), MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(SimulatedCameraTest, ControlsEnumerateInAscendingOrder)
{
    const int fd = openCamera();
    std::vector<std::uint32_t> ids;
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (io.ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0) {
        ids.push_back(q.id);
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    EXPECT_EQ(errno, EINVAL);
    const std::vector<std::uint32_t> expected{
        V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION, V4L2_CID_HUE,
        V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_GAMMA, V4L2_CID_AUTOGAIN, V4L2_CID_GAIN,
        V4L2_CID_HFLIP, V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_WHITE_BALANCE_TEMPERATURE,
        V4L2_CID_SHARPNESS, V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CID_EXPOSURE_AUTO,
        V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO_PRIORITY};
    EXPECT_EQ(ids, expected);

    v4l2_queryctrl exact{};
    exact.id = V4L2_CID_EXPOSURE_AUTO;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERYCTRL, &exact), 0);
    EXPECT_EQ(exact.type, static_cast<std::uint32_t>(V4L2_CTRL_TYPE_MENU));
    EXPECT_EQ(exact.maximum, 3);
    v4l2_queryctrl unknown{};
    unknown.id = V4L2_CID_ZOOM_ABSOLUTE;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_QUERYCTRL, &unknown), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(SimulatedCameraTest, SetControlChecksValuesAsTheKernelDoes)
{
    const int fd = openCamera();
    struct Case {
        std::uint32_t id;
        std::int32_t value;
        int result;
        int error;
        std::int32_t stored;
    };
    const Case cases[] = {
        {V4L2_CID_BRIGHTNESS, 9999, 0, 0, 255},          // integers are clamped
        {V4L2_CID_BRIGHTNESS, -5, 0, 0, 0},
        {V4L2_CID_AUTO_WHITE_BALANCE, 0, 0, 0, 0},       // frees the temperature
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4004, 0, 0, 4000},  // and rounded to the step
        {V4L2_CID_HFLIP, 7, 0, 0, 1},                    // booleans become 0 or 1
        {V4L2_CID_POWER_LINE_FREQUENCY, 3, 0, 0, 3},     // automatic
        {V4L2_CID_POWER_LINE_FREQUENCY, 4, -1, ERANGE, 3},  // menus outside the range
        {V4L2_CID_EXPOSURE_AUTO, 0, -1, EINVAL, 3},      // a menu entry the camera lacks
        {V4L2_CID_EXPOSURE_AUTO, 1, 0, 0, 1},
        {V4L2_CID_ZOOM_ABSOLUTE, 1, -1, EINVAL, 0},      // no such control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        v4l2_control ctrl{c.id, c.value};
        errno = 0;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_S_CTRL, &ctrl), c.result);
        if (c.result < 0)
            EXPECT_EQ(errno, c.error);
        else
            EXPECT_EQ(ctrl.value, c.stored);
        EXPECT_EQ(camera->controlValue(c.id), c.stored);
    }
}

// The extended requests describe and change the same controls as the
// plain ones, in the same order.
TEST_F(SimulatedCameraTest, ExtendedQueryDescribesEveryControlAsThePlainOne)
{
    const int fd = openCamera();
    v4l2_queryctrl q{};
    v4l2_query_ext_ctrl e{};
    q.id = e.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    int count = 0;
    while (io.ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0) {
        ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERY_EXT_CTRL, &e), 0) << q.id;
        EXPECT_EQ(e.id, q.id);
        EXPECT_EQ(e.type, q.type);
        EXPECT_STREQ(e.name, reinterpret_cast<const char*>(q.name));
        EXPECT_EQ(e.minimum, q.minimum);
        EXPECT_EQ(e.maximum, q.maximum);
        EXPECT_EQ(e.step, static_cast<std::uint64_t>(q.step));
        EXPECT_EQ(e.default_value, q.default_value);
        EXPECT_EQ(e.flags, q.flags);
        EXPECT_EQ(e.elem_size, 4u);
        EXPECT_EQ(e.elems, 1u);
        EXPECT_EQ(e.nr_of_dims, 0u);
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        e.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        ++count;
    }
    EXPECT_EQ(count, 16);
    EXPECT_EQ(io.ioctl(fd, VIDIOC_QUERY_EXT_CTRL, &e), -1);
    EXPECT_EQ(errno, EINVAL);
    v4l2_query_ext_ctrl exact{};
    exact.id = V4L2_CID_GAMMA;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERY_EXT_CTRL, &exact), 0);
    EXPECT_STREQ(exact.name, "Gamma");
    exact = {};
    exact.id = V4L2_CID_ZOOM_ABSOLUTE;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_QUERY_EXT_CTRL, &exact), -1);
    EXPECT_EQ(errno, EINVAL);
}

// As the V4L2 core and uvcvideo: all or nothing, error_idx the failing
// control for a read or a try and the count for a refused write, a try
// answers with the values as the camera would take them.
TEST(SimulatedCameraControls, ExtendedRequestsAreAllOrNothing)
{
    using Pairs = std::vector<std::pair<std::uint32_t, std::int32_t>>;
    struct Case {
        const char* what;
        unsigned long request;
        std::uint32_t which;
        Pairs controls;
        int error;               // 0: success
        std::uint32_t errorIndex;
        std::vector<std::int32_t> answered;  // the values handed back, on success
        Pairs after;                         // the camera's values afterwards
    };
    const std::uint32_t cur = V4L2_CTRL_WHICH_CUR_VAL;
    const Case cases[] = {
        {"write", VIDIOC_S_EXT_CTRLS, cur, {{V4L2_CID_GAMMA, 220}, {V4L2_CID_BRIGHTNESS, 9999}}, 0, 0, {220, 255},
         {{V4L2_CID_GAMMA, 220}, {V4L2_CID_BRIGHTNESS, 255}}},
        {"try", VIDIOC_TRY_EXT_CTRLS, cur, {{V4L2_CID_GAMMA, 9999}}, 0, 0, {500}, {{V4L2_CID_GAMMA, 100}}},
        {"read", VIDIOC_G_EXT_CTRLS, cur, {{V4L2_CID_GAMMA, 0}, {V4L2_CID_EXPOSURE_ABSOLUTE, 0}}, 0, 0, {100, 250},
         {}},
        {"defaults", VIDIOC_G_EXT_CTRLS, V4L2_CTRL_WHICH_DEF_VAL, {{V4L2_CID_GAMMA, 0}}, 0, 0, {100}, {}},
        {"writing defaults", VIDIOC_S_EXT_CTRLS, V4L2_CTRL_WHICH_DEF_VAL, {{V4L2_CID_GAMMA, 150}}, EINVAL, 1, {},
         {{V4L2_CID_GAMMA, 100}}},
        {"menu out of range", VIDIOC_S_EXT_CTRLS, cur, {{V4L2_CID_GAMMA, 150}, {V4L2_CID_POWER_LINE_FREQUENCY, 4}},
         ERANGE, 2, {}, {{V4L2_CID_GAMMA, 100}, {V4L2_CID_POWER_LINE_FREQUENCY, 1}}},
        {"try menu out of range", VIDIOC_TRY_EXT_CTRLS, cur,
         {{V4L2_CID_GAMMA, 150}, {V4L2_CID_POWER_LINE_FREQUENCY, 4}}, ERANGE, 1, {}, {{V4L2_CID_GAMMA, 100}}},
        {"unknown control", VIDIOC_S_EXT_CTRLS, cur, {{V4L2_CID_GAMMA, 150}, {V4L2_CID_ZOOM_ABSOLUTE, 1}}, EINVAL,
         2, {}, {{V4L2_CID_GAMMA, 100}}},
        {"reading an unknown control", VIDIOC_G_EXT_CTRLS, cur,
         {{V4L2_CID_GAMMA, 0}, {V4L2_CID_ZOOM_ABSOLUTE, 0}}, EINVAL, 1, {}, {}},
        {"manual exposure in automatic mode", VIDIOC_S_EXT_CTRLS, cur, {{V4L2_CID_EXPOSURE_ABSOLUTE, 400}}, EACCES,
         1, {}, {{V4L2_CID_EXPOSURE_ABSOLUTE, 250}}},
        {"manual mode and exposure together", VIDIOC_S_EXT_CTRLS, cur,
         {{V4L2_CID_EXPOSURE_ABSOLUTE, 400}, {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL}}, 0, 0,
         {400, V4L2_EXPOSURE_MANUAL}, {{V4L2_CID_EXPOSURE_ABSOLUTE, 400}}},
        {"another class", VIDIOC_S_EXT_CTRLS, V4L2_CTRL_CLASS_USER,
         {{V4L2_CID_GAMMA, 150}, {V4L2_CID_EXPOSURE_AUTO_PRIORITY, 1}}, EINVAL, 2, {}, {{V4L2_CID_GAMMA, 100}}},
        {"try another class", VIDIOC_TRY_EXT_CTRLS, V4L2_CTRL_CLASS_USER,
         {{V4L2_CID_GAMMA, 150}, {V4L2_CID_EXPOSURE_AUTO_PRIORITY, 1}}, EINVAL, 1, {}, {}},
        {"its own class", VIDIOC_S_EXT_CTRLS, V4L2_CTRL_CLASS_USER, {{V4L2_CID_GAMMA, 150}}, 0, 0, {150},
         {{V4L2_CID_GAMMA, 150}}},
        {"the camera fails", VIDIOC_S_EXT_CTRLS, cur, {{V4L2_CID_BRIGHTNESS, 10}, {V4L2_CID_CONTRAST, 10}}, EIO, 1,
         {}, {{V4L2_CID_BRIGHTNESS, 128}}},
    };
    const QString path = QStringLiteral("/varno-test/simulated-controls");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedCameraOptions o;
        o.failSetControl = V4L2_CID_CONTRAST;
        const auto camera = SimulatedCameraRegistry::add(path, o);
        const int fd = io.open(path.toLocal8Bit().constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        std::vector<v4l2_ext_control> list(c.controls.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].id = c.controls[i].first;
            list[i].value = c.controls[i].second;
        }
        v4l2_ext_controls request{};
        request.which = c.which;
        request.count = static_cast<std::uint32_t>(list.size());
        request.error_idx = 99;
        request.controls = list.data();
        errno = 0;
        const int result = io.ioctl(fd, c.request, &request);
        if (c.error == 0) {
            EXPECT_EQ(result, 0) << std::strerror(errno);
            for (std::size_t i = 0; i < c.answered.size(); ++i)
                EXPECT_EQ(list[i].value, c.answered[i]) << i;
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(request.error_idx, c.errorIndex);
        }
        for (const auto& [id, value] : c.after)
            EXPECT_EQ(camera->controlValue(id), value) << id;
        io.close(fd);
        SimulatedCameraRegistry::remove(path);
    }
}

// As uvcvideo: a manual control is inactive while its automatic mode is on;
// a write is refused and changes nothing, a read still answers.
TEST_F(SimulatedCameraTest, ManualControlIsRefusedWhileItsAutomaticModeIsOn)
{
    const int fd = openCamera();
    struct Case {
        std::uint32_t mode;
        std::int32_t automatic;
        std::int32_t manual;
        std::uint32_t control;
        std::int32_t before;  // the camera's default
        std::int32_t written;
    };
    const Case cases[] = {
        {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_MANUAL, V4L2_CID_EXPOSURE_ABSOLUTE,
         250, 400},
        {V4L2_CID_AUTO_WHITE_BALANCE, 1, 0, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4600, 5000},
        {V4L2_CID_AUTOGAIN, 1, 0, V4L2_CID_GAIN, 64, 90},
    };
    auto flags = [&](std::uint32_t id) {
        v4l2_queryctrl q{};
        q.id = id;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_QUERYCTRL, &q), 0);
        return q.flags;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        v4l2_control mode{c.mode, c.automatic};
        ASSERT_EQ(io.ioctl(fd, VIDIOC_S_CTRL, &mode), 0);
        EXPECT_TRUE(flags(c.control) & V4L2_CTRL_FLAG_INACTIVE);
        v4l2_control manual{c.control, c.written};
        errno = 0;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_S_CTRL, &manual), -1);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(camera->controlValue(c.control), c.before);
        v4l2_control read{c.control, 0};
        ASSERT_EQ(io.ioctl(fd, VIDIOC_G_CTRL, &read), 0);
        EXPECT_EQ(read.value, c.before);

        mode.value = c.manual;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_S_CTRL, &mode), 0);
        EXPECT_FALSE(flags(c.control) & V4L2_CTRL_FLAG_INACTIVE);
        manual.value = c.written;
        EXPECT_EQ(io.ioctl(fd, VIDIOC_S_CTRL, &manual), 0);
        EXPECT_EQ(camera->controlValue(c.control), c.written);
    }
}

// The second node uvcvideo creates beside a camera: metadata only.
TEST_F(SimulatedCameraTest, MetadataNodeOffersNoVideo)
{
    auto o = camera->options();
    o.metadataOnly = true;
    camera->setOptions(o);
    const int fd = openCamera();
    v4l2_capability cap{};
    ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERYCAP, &cap), 0);
    EXPECT_EQ(cap.device_caps, static_cast<std::uint32_t>(V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING));
    EXPECT_TRUE(cap.capabilities & V4L2_CAP_DEVICE_CAPS);
    EXPECT_STREQ(reinterpret_cast<const char*>(cap.card), "Virtual spectrometer camera");

    v4l2_fmtdesc video{};
    video.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_ENUM_FMT, &video), -1);
    EXPECT_EQ(errno, EINVAL);
    v4l2_fmtdesc meta{};
    meta.type = V4L2_BUF_TYPE_META_CAPTURE;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_ENUM_FMT, &meta), 0);
    EXPECT_EQ(meta.pixelformat, static_cast<std::uint32_t>(V4L2_META_FMT_UVC));

    // Nothing a video capture could ask for.
    v4l2_frmsizeenum size{};
    size.pixel_format = V4L2_PIX_FMT_BGR24;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    const struct {
        unsigned long request;
        void* arg;
        int error;
    } refused[] = {
        {VIDIOC_ENUM_FRAMESIZES, &size, ENOTTY},
        {VIDIOC_S_FMT, &fmt, EINVAL},
        {VIDIOC_REQBUFS, &req, EINVAL},
        {VIDIOC_QUERYCTRL, &q, ENOTTY},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.request);
        errno = 0;
        EXPECT_EQ(io.ioctl(fd, r.request, r.arg), -1);
        EXPECT_EQ(errno, r.error);
    }
}

TEST_F(SimulatedCameraTest, ControlFaultModes)
{
    auto o = camera->options();
    o.failGetControl = V4L2_CID_GAIN;
    o.failSetControl = V4L2_CID_CONTRAST;
    o.disabledControl = V4L2_CID_HUE;
    camera->setOptions(o);
    const int fd = openCamera();
    v4l2_control gain{V4L2_CID_GAIN, 0};
    EXPECT_EQ(io.ioctl(fd, VIDIOC_G_CTRL, &gain), -1);
    EXPECT_EQ(errno, EIO);
    v4l2_control contrast{V4L2_CID_CONTRAST, 1};
    EXPECT_EQ(io.ioctl(fd, VIDIOC_S_CTRL, &contrast), -1);
    EXPECT_EQ(io.ioctl(fd, VIDIOC_G_CTRL, &contrast), 0);
    v4l2_queryctrl hue{};
    hue.id = V4L2_CID_HUE;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERYCTRL, &hue), 0);
    EXPECT_TRUE(hue.flags & V4L2_CTRL_FLAG_DISABLED);
    v4l2_control hueValue{V4L2_CID_HUE, 0};
    EXPECT_EQ(io.ioctl(fd, VIDIOC_G_CTRL, &hueValue), -1);
}

TEST_F(SimulatedCameraTest, UnpluggedCameraFailsWithNoDevice)
{
    const int fd = openCamera();
    startStreaming(fd);
    camera->unplug();
    EXPECT_TRUE(readable(fd, 1000));
    v4l2_buffer b = buffer();
    EXPECT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), -1);
    EXPECT_EQ(errno, ENODEV);
    v4l2_capability cap{};
    EXPECT_EQ(io.ioctl(fd, VIDIOC_QUERYCAP, &cap), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(io.open(path.toLocal8Bit().constData(), O_RDWR), -1);
    closeCamera(fd);
}

TEST_F(SimulatedCameraTest, BuffersAreRefusedWhileStreaming)
{
    const int fd = openCamera();
    startStreaming(fd);
    v4l2_requestbuffers req{};
    req.count = 2;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_REQBUFS, &req), -1);
    EXPECT_EQ(errno, EBUSY);
    req.memory = V4L2_MEMORY_USERPTR;
    EXPECT_EQ(io.ioctl(fd, VIDIOC_REQBUFS, &req), -1);
    EXPECT_EQ(errno, EINVAL);
}


TEST_F(SimulatedCameraTest, BufferRequestReportsTheMemoryTypesItSupports)
{
    const int fd = openCamera();
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_REQBUFS, &req), 0);
    EXPECT_EQ(req.count, 4u);
    EXPECT_TRUE(req.capabilities & V4L2_BUF_CAP_SUPPORTS_MMAP);
    req.count = 0;
    req.capabilities = 0;
    ASSERT_EQ(io.ioctl(fd, VIDIOC_REQBUFS, &req), 0);
    EXPECT_TRUE(req.capabilities & V4L2_BUF_CAP_SUPPORTS_MMAP);
}

TEST_F(SimulatedCameraTest, FrameNumbersStartAtZeroWithEveryStream)
{
    const int fd = openCamera();
    startStreaming(fd);
    for (int stream = 0; stream < 2; ++stream) {
        for (std::uint32_t expected = 0; expected < 3; ++expected) {
            v4l2_buffer b = buffer();
            ASSERT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), 0);
            EXPECT_EQ(b.sequence, expected) << "stream " << stream;
            EXPECT_EQ(b.field, static_cast<std::uint32_t>(V4L2_FIELD_NONE));
            ASSERT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), 0);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_STREAMOFF, &type), 0);
        // STREAMOFF hands every buffer back: queue them all again.
        for (std::uint32_t i = 0; i < 4; ++i) {
            v4l2_buffer b = buffer(i);
            ASSERT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), 0);
        }
        ASSERT_EQ(io.ioctl(fd, VIDIOC_STREAMON, &type), 0);
    }
}
TEST_F(SimulatedCameraTest, PaddedRowsGrowTheLineAndTheImageAndHoldTheFill)
{
    auto o = options();
    o.rowPadding = 64;
    camera->setOptions(o);
    const int fd = openCamera();
    struct Case {
        std::uint32_t fourcc;
        std::uint32_t bytesPerLine;
    };
    for (const Case& c : {Case{V4L2_PIX_FMT_YUYV, 640 * 2 + 64}, Case{V4L2_PIX_FMT_BGR24, 640 * 3 + 64}}) {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = 640;
        fmt.fmt.pix.height = 480;
        fmt.fmt.pix.pixelformat = c.fourcc;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_S_FMT, &fmt), 0);
        EXPECT_EQ(fmt.fmt.pix.bytesperline, c.bytesPerLine);
        EXPECT_EQ(fmt.fmt.pix.sizeimage, c.bytesPerLine * 480);
        v4l2_format current{};
        current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_G_FMT, &current), 0);
        EXPECT_EQ(current.fmt.pix.bytesperline, c.bytesPerLine);
        EXPECT_EQ(current.fmt.pix.sizeimage, c.bytesPerLine * 480);
    }

    startStreaming(fd, 640, 480);
    const std::size_t stride = 640 * 3 + 64;
    v4l2_buffer b = buffer();
    ASSERT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), 0);
    EXPECT_EQ(b.bytesused, stride * 480);
    EXPECT_EQ(b.length, stride * 480);
    const auto* frame = static_cast<const std::uint8_t*>(maps[b.index].first);
    std::size_t fill = 0;
    for (std::size_t y = 0; y < 480; ++y)
        fill += static_cast<std::size_t>(std::count(frame + y * stride + 640 * 3, frame + (y + 1) * stride,
                                                    SimulatedCameraOptions::paddingFill));
    EXPECT_EQ(fill, 480u * 64);
    // The picture sits at the stride: light in a band row, darkness above.
    const auto rowMax = [&](std::size_t y) {
        return *std::max_element(frame + y * stride, frame + y * stride + 640 * 3);
    };
    EXPECT_GT(rowMax(158), 100);
    EXPECT_LT(rowMax(20), 20);
}

// Bursts come after every two good frames; frames run unpaced, one filled
// for every buffer queued, so their numbers tell which were good.
TEST_F(SimulatedCameraTest, FailedDequeueBurstSaysTryAgainAndTakesTheFramesBack)
{
    auto o = options();
    o.burstAfterFrames = 2;
    o.failedDequeueBurst = 3;
    camera->setOptions(o);
    const int fd = openCamera();  // blocking: the burst fails all the same
    startStreaming(fd);
    std::vector<std::uint32_t> delivered;
    int failures = 0;
    while (delivered.size() < 6) {
        v4l2_buffer b = buffer();
        errno = 0;
        if (io.ioctl(fd, VIDIOC_DQBUF, &b) < 0) {
            ASSERT_EQ(errno, EAGAIN);
            ++failures;
            continue;
        }
        EXPECT_EQ(b.flags & V4L2_BUF_FLAG_ERROR, 0u);
        delivered.push_back(b.sequence);
        ASSERT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), 0);
    }
    EXPECT_EQ(delivered, (std::vector<std::uint32_t>{0, 1, 5, 6, 10, 11}));
    EXPECT_EQ(failures, 6);
    EXPECT_EQ(camera->failedDequeues(EAGAIN), 6u);
    EXPECT_EQ(camera->failedDequeues(ENODEV), 0u);
}

TEST_F(SimulatedCameraTest, ErrorFrameBurstFlagsWholeFramesUntilTheyAreQueuedAgain)
{
    auto o = options();
    o.burstAfterFrames = 2;
    o.errorFrameBurst = 2;
    camera->setOptions(o);
    const int fd = openCamera();
    startStreaming(fd);
    for (std::uint32_t expected = 0; expected < 7; ++expected) {
        v4l2_buffer b = buffer();
        ASSERT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &b), 0);
        ASSERT_EQ(b.sequence, expected);
        const bool damaged = expected % 4 >= 2;
        EXPECT_EQ((b.flags & V4L2_BUF_FLAG_ERROR) != 0, damaged) << expected;
        EXPECT_EQ(b.bytesused, 320u * 240 * 3) << expected;
        v4l2_buffer query = buffer(b.index);
        ASSERT_EQ(io.ioctl(fd, VIDIOC_QUERYBUF, &query), 0);
        EXPECT_EQ((query.flags & V4L2_BUF_FLAG_ERROR) != 0, damaged) << expected;
        ASSERT_EQ(io.ioctl(fd, VIDIOC_QBUF, &b), 0);
        EXPECT_EQ(b.flags & V4L2_BUF_FLAG_ERROR, 0u) << expected;
    }
    EXPECT_EQ(camera->failedDequeues(EAGAIN), 0u);
}

class PacedCameraTest : public SimulatedCameraTest {
protected:
    SimulatedCameraOptions options() override
    {
        SimulatedCameraOptions o;
        o.sizes = {QSize(160, 120)};
        o.frameRates = {100};
        return o;
    }
};

TEST_F(PacedCameraTest, DequeueWaitsForTheNextFrame)
{
    const int fd = openCamera();
    startStreaming(fd, 160, 120);
    v4l2_buffer first = buffer();
    ASSERT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &first), 0);  // blocks until a frame is due
    ASSERT_EQ(io.ioctl(fd, VIDIOC_QBUF, &first), 0);
    v4l2_buffer second = buffer();
    ASSERT_EQ(io.ioctl(fd, VIDIOC_DQBUF, &second), 0);
    EXPECT_GT(second.sequence, first.sequence);
    const auto t1 = first.timestamp.tv_sec * 1000000LL + first.timestamp.tv_usec;
    const auto t2 = second.timestamp.tv_sec * 1000000LL + second.timestamp.tv_usec;
    EXPECT_GT(t2, t1);
}

// The simulated cameras --virtual-camera offers, in their order, each
// with its name as its card and its lamp.
TEST(VirtualCameras, AreListedInTheirOrderWithTheirLamps)
{
    const struct {
        QString name;
        SceneLamp lamp;
    } cameras[] = {
        {QStringLiteral("Virtual spectrometer camera"), SceneLamp::Fluorescent},
        {QStringLiteral("Virtual spectrometer camera: halogen lamp"), SceneLamp::Halogen},
        {QStringLiteral("Virtual spectrometer camera: halogen lamp and sample"), SceneLamp::HalogenAndSample},
        {QStringLiteral("Virtual spectrometer camera: lamp off"), SceneLamp::Off},
        {QStringLiteral("Virtual spectrometer camera: white LED"), SceneLamp::WhiteLed},
    };
    ASSERT_EQ(virtualCameraCount, static_cast<int>(std::size(cameras)));
    const QString path = QStringLiteral("/varno-test/virtual-camera");
    for (int i = 0; i < virtualCameraCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(virtualCameraName(i), cameras[i].name);
        const auto camera = addVirtualCamera(path, i);
        EXPECT_EQ(camera->options().lamp, cameras[i].lamp);
        const int fd = io.open(path.toLocal8Bit().constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        v4l2_capability cap{};
        EXPECT_EQ(io.ioctl(fd, VIDIOC_QUERYCAP, &cap), 0);
        // The card name as V4L2 holds it: 31 bytes at most.
        EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(cap.card)), cameras[i].name.left(31));
        io.close(fd);
        SimulatedCameraRegistry::remove(path);
    }
}

}  // namespace
}  // namespace varno

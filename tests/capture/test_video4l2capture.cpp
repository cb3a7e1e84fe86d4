#include "capture/simulatedcamera.h"
#include "capture/video4l2capture.h"

#include "eventwait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <utility>

// Readable failure messages for texts.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace varno {
namespace {

using testsupport::waitFor;

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        path = QStringLiteral("/varno-test/capture%1").arg(++counter);
        SimulatedCameraOptions o;
        o.paced = false;
        o.sizes = {QSize(320, 240), QSize(640, 480)};
        o.stampSequence = true;
        adjust(o);
        camera = SimulatedCameraRegistry::add(path, o);
        infoSeparator = QStringLiteral(" \\ ");
    }
    void TearDown() override
    {
        capture.reset();
        SimulatedCameraRegistry::remove(path);
        setLibV4l2Name(QStringLiteral("libv4l2.so.0"));
    }
    virtual void adjust(SimulatedCameraOptions&) {}

    // A component set up as the camera window does, with a frame counter.
    TVideo4L2Capture& make(int w = 320, int h = 240)
    {
        capture = std::make_unique<TVideo4L2Capture>();
        component = capture.get();
        capture->setLog(&log);
        capture->setWidth(w);
        capture->setHeight(h);
        capture->setFrameRate(30);
        capture->setPixelFormat(uvcpf_BGR24);
        capture->setDevice(path);
        capture->setOnFrame([this](QObject* sender, const std::uint8_t* frame) {
            EXPECT_EQ(sender, component);
            std::uint32_t seq;
            std::memcpy(&seq, frame, sizeof seq);
            sequences.push_back(seq);
        });
        return *capture;
    }

    QString path;
    std::shared_ptr<SimulatedCamera> camera;
    std::unique_ptr<TVideo4L2Capture> capture;
    TVideo4L2Capture* component = nullptr;
    QStringList log;
    std::vector<std::uint32_t> sequences;
};

TEST_F(CaptureTest, StartsIdleWithTheDocumentedValues)
{
    TVideo4L2Capture c;
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(c.Handle(), -1);
    EXPECT_TRUE(c.Device().isEmpty());
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.Height(), 0);
    EXPECT_EQ(c.FrameRate(), 25);
    EXPECT_FALSE(c.BayerMode());
    EXPECT_EQ(c.PixelFormat(), uvcpf_YUYV);
    EXPECT_FALSE(c.UseLibV4l());
    EXPECT_EQ(c.Log(), nullptr);
    EXPECT_EQ(infoSeparator, QStringLiteral(" \\ "));
}

TEST(PixelFormat, EveryValueSendsItsFourCharacterCode)
{
    const char* codes[uvcPixelFormatCount] = {
        "RGB1", "RGBO", "RGBP", "RGBQ", "RGBR", "BGR3", "RGB3", "BGR4", "RGB4", "GREY",
        "YVU9", "YV12", "YUYV", "UYVY", "422P", "411P", "Y41P", "NV12", "NV21", "YUV9",
        "YU12", "YYUV", "HI24", "BA81", "MJPG", "JPEG", "dvsd", "MPEG", "WNVA", "S910"};
    for (int i = 0; i < uvcPixelFormatCount; ++i) {
        const std::uint32_t c = fourccOf(static_cast<TUVCPixelFormat>(i));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c), 4), codes[i]) << i;
    }
    EXPECT_EQ(fourccOf(uvcpf_BGR24), static_cast<std::uint32_t>(V4L2_PIX_FMT_BGR24));
}

TEST_F(CaptureTest, StreamsFramesToOnFrameOnTheGuiThread)
{
    auto& c = make();
    c.setActive(true);
    ASSERT_TRUE(c.Active());
    ASSERT_GE(c.Handle(), 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(camera->streaming());
    ASSERT_TRUE(waitFor([&] { return sequences.size() >= 10; }));
    for (std::size_t i = 1; i < sequences.size(); ++i)
        EXPECT_GT(sequences[i], sequences[i - 1]);
    c.setActive(false);
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(c.Handle(), -1);
    EXPECT_FALSE(camera->streaming());
    EXPECT_EQ(camera->openCount(), 0);
}

TEST_F(CaptureTest, FrameHoldsTheSpectrumPicture)
{
    auto& c = make(640, 480);
    std::vector<std::uint8_t> copy;
    c.setOnFrame([&](QObject*, const std::uint8_t* frame) {
        if (copy.empty())
            copy.assign(frame, frame + 640 * 480 * 3);
    });
    c.setActive(true);
    ASSERT_TRUE(waitFor([&] { return !copy.empty(); }));
    c.setActive(false);
    // Green of the 546.1 nm line in the band, dark above it.
    const int x = static_cast<int>((218 + (546.1 - 401) * 717 / 450) * 640 / 1280 + 0.5);
    EXPECT_GT(copy[(158 * 640 + x) * 3 + 1], 100);
    EXPECT_LT(copy[(20 * 640 + x) * 3 + 1], 20);
}

TEST_F(CaptureTest, SizeReadsBackTheDriversChoice)
{
    auto o = camera->options();
    o.sizes = {QSize(1280, 960)};
    camera->setOptions(o);
    auto& c = make(1280, 720);
    c.setActive(true);
    EXPECT_EQ(c.Width(), 1280);
    EXPECT_EQ(c.Height(), 960);
}

TEST_F(CaptureTest, WidthAndHeightTakeEffectAtTheNextOpen)
{
    auto& c = make(320, 240);
    c.setActive(true);
    c.setWidth(640);
    c.setHeight(480);
    EXPECT_EQ(camera->currentSize(), QSize(320, 240));
    EXPECT_EQ(camera->opensSoFar(), 1u);
    c.setActive(false);
    c.setActive(true);
    EXPECT_EQ(camera->currentSize(), QSize(640, 480));
    EXPECT_EQ(c.Width(), 640);
}

TEST_F(CaptureTest, WritingTheCurrentValueDoesNotRestart)
{
    auto& c = make();
    c.setActive(true);
    const int handle = c.Handle();
    c.setDevice(path);
    c.setFrameRate(30);
    c.setBayerMode(false);
    c.setPixelFormat(uvcpf_BGR24);
    c.setActive(true);
    EXPECT_EQ(camera->opensSoFar(), 1u);
    EXPECT_EQ(c.Handle(), handle);
}

TEST_F(CaptureTest, WritingANewValueRestartsWithIt)
{
    auto& c = make();
    c.setActive(true);
    c.setFrameRate(10);
    EXPECT_TRUE(c.Active());
    EXPECT_EQ(camera->opensSoFar(), 2u);
    EXPECT_EQ(camera->currentFrameRate(), 10);

    c.setPixelFormat(uvcpf_YUYV);
    EXPECT_EQ(camera->opensSoFar(), 3u);
    EXPECT_EQ(camera->currentPixelFormat(), static_cast<std::uint32_t>(V4L2_PIX_FMT_YUYV));

    const QString second = path + QStringLiteral("b");
    auto other = SimulatedCameraRegistry::add(second);
    c.setDevice(second);
    EXPECT_TRUE(other->streaming());
    EXPECT_FALSE(camera->streaming());
    EXPECT_EQ(camera->openCount(), 0);
    c.setActive(false);
    SimulatedCameraRegistry::remove(second);
}

TEST_F(CaptureTest, InactiveComponentStoresNewValuesWithoutOpening)
{
    auto& c = make();
    c.setFrameRate(5);
    c.setBayerMode(true);
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(camera->opensSoFar(), 0u);
}

TEST_F(CaptureTest, MissingDeviceNodeRaisesAndStaysInactive)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/video7");
    auto& c = make();
    c.setDevice(missing);
    try {
        c.setActive(true);
        FAIL() << "no error raised";
    } catch (const VideoCaptureError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("could not open video device ") + missing);
        EXPECT_STREQ(e.what(), (QStringLiteral("could not open video device ") + missing).toUtf8().constData());
    }
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(c.Handle(), -1);

    EXPECT_THROW(c.OpenDevice(), VideoCaptureError);
    EXPECT_EQ(c.Handle(), -1);
}

TEST_F(CaptureTest, RestartOntoAMissingDeviceRaisesAndLeavesItClosed)
{
    auto& c = make();
    c.setActive(true);
    QTemporaryDir dir;
    EXPECT_THROW(c.setDevice(dir.path() + QStringLiteral("/none")), VideoCaptureError);
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(camera->openCount(), 0);
}

struct OpenFailure {
    const char* name;
    void (*apply)(SimulatedCameraOptions&, TVideo4L2Capture&);
    const char* text;
};

class OpenFailureTest : public CaptureTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, LaterFailureIsLoggedAndLeavesActiveWithoutHandle)
{
    auto& c = make();
    auto o = camera->options();
    GetParam().apply(o, c);
    camera->setOptions(o);
    EXPECT_NO_THROW(c.setActive(true));
    EXPECT_TRUE(c.Active());
    EXPECT_EQ(c.Handle(), -1);
    EXPECT_EQ(log, QStringList{QString::fromUtf8(GetParam().text)});
    EXPECT_EQ(camera->openCount(), 0);
    EXPECT_FALSE(camera->streaming());
    // Nothing is left to undo.
    EXPECT_NO_THROW(c.setActive(false));
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(c.Handle(), -1);
    EXPECT_EQ(log.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"FormatRefused", [](SimulatedCameraOptions& o, TVideo4L2Capture&) { o.refuseFormat = true; },
                    "could not set video format"},
        // A camera without BGR3 answers with YUYV, whose frames are smaller
        // than the BGR frames the owner reads.
        OpenFailure{"FormatNotOffered", [](SimulatedCameraOptions& o, TVideo4L2Capture&) { o.offerBgr3 = false; },
                    "could not set video format"},
        // A frame rate the camera cannot be asked for is no failure (see
        // FrameRateNotSettableTest); a camera that fails the request is.
        OpenFailure{"FrameRateFails",
                    [](SimulatedCameraOptions& o, TVideo4L2Capture&) { o.failFrameRate = true; },
                    "could not set desired frame rate"},
        OpenFailure{"BuffersRefused", [](SimulatedCameraOptions& o, TVideo4L2Capture&) { o.refuseBuffers = true; },
                    "could not set up video buffers"},
        OpenFailure{"TooFewBuffers", [](SimulatedCameraOptions& o, TVideo4L2Capture&) { o.maxBuffers = 2; },
                    "Could not query video buffer"},
        OpenFailure{"ThirdBufferNotMapped", [](SimulatedCameraOptions& o, TVideo4L2Capture&) { o.failMapAt = 2; },
                    "Could not mmap video buffer"},
        OpenFailure{"LastBufferNotQueued", [](SimulatedCameraOptions& o, TVideo4L2Capture&) { o.failQueueAt = 3; },
                    "Could not queue video buffer"},
        OpenFailure{"StreamingRefused",
                    [](SimulatedCameraOptions& o, TVideo4L2Capture&) { o.refuseStreaming = true; },
                    "Could not start streaming"},
        OpenFailure{"BayerControlMissing",
                    [](SimulatedCameraOptions&, TVideo4L2Capture& c) { c.setBayerMode(true); },
                    "Could not set feature 0800000E to value 1"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnsettableFrameRate {
    const char* name;
    bool SimulatedCameraOptions::*mode;
};

class FrameRateNotSettableTest : public CaptureTest, public ::testing::WithParamInterface<UnsettableFrameRate> {};

TEST_P(FrameRateNotSettableTest, StreamsAtTheDriversOwnRateAndLogsIt)
{
    auto o = camera->options();
    o.*GetParam().mode = true;
    camera->setOptions(o);
    auto& c = make();
    c.setFrameRate(10);
    c.setActive(true);
    ASSERT_GE(c.Handle(), 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("frame rate not settable; the driver's own rate is used")});
    EXPECT_EQ(camera->currentFrameRate(), 30);
    EXPECT_TRUE(waitFor([&] { return sequences.size() >= 3; }));
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, FrameRateNotSettableTest,
    ::testing::Values(UnsettableFrameRate{"WithoutTheRequest", &SimulatedCameraOptions::noFrameRateRequest},
                      UnsettableFrameRate{"RefusingIt", &SimulatedCameraOptions::refuseFrameRate}),
    [](const auto& info) { return std::string(info.param.name); });

// Three good frames, then five bad ones (more than the four buffers, so
// every buffer must find its way back to the driver), over and over.
struct BadFrameBurst {
    const char* name;
    int SimulatedCameraOptions::*length;
};

class BadFrameBurstTest : public CaptureTest, public ::testing::WithParamInterface<BadFrameBurst> {
protected:
    static constexpr std::uint32_t good = 3;
    static constexpr std::uint32_t bad = 5;
    void adjust(SimulatedCameraOptions& o) override
    {
        o.burstAfterFrames = static_cast<int>(good);
        o.*GetParam().length = static_cast<int>(bad);
    }
};

TEST_P(BadFrameBurstTest, FramesKeepArrivingAndTheBadOnesNeverReachOnFrame)
{
    auto& c = make();
    c.setActive(true);
    // Frames come one for every buffer given back, numbered in order: the
    // good ones are the first three of every eight.
    ASSERT_TRUE(waitFor([&] { return sequences.size() >= 4 * good; }));
    c.setActive(false);
    for (std::uint32_t seq : sequences)
        EXPECT_LT(seq % (good + bad), good) << seq;
    EXPECT_GE(sequences.back(), 3 * (good + bad));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BadFrameBurstTest,
    ::testing::Values(BadFrameBurst{"FailedDequeues", &SimulatedCameraOptions::failedDequeueBurst},
                      BadFrameBurst{"ErrorFlaggedBuffers", &SimulatedCameraOptions::errorFrameBurst}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, UnplugBetweenFailedDequeuesStillEndsTheLoopAtOnce)
{
    auto o = camera->options();
    o.burstAfterFrames = 2;
    o.failedDequeueBurst = 3;
    o.unplugAfterFrames = 5;
    camera->setOptions(o);
    auto& c = make();
    c.setActive(true);
    ASSERT_TRUE(waitFor([&] { return camera->failedDequeues(ENODEV) > 0; }, 1000));
    // A loop that took the unplug for one more hiccup would ask again and
    // again: the device answers at once now.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(camera->failedDequeues(ENODEV), 1u);
    EXPECT_EQ(camera->failedDequeues(EAGAIN), 6u);
    EXPECT_EQ(sequences.size(), 5u);
    // Stopping has nothing left to wait for. The call runs inside waitFor,
    // which gives up when the call alone took longer than the bound.
    bool stopped = false;
    EXPECT_TRUE(waitFor(
        [&] {
            if (!stopped)
                c.setActive(false);
            return std::exchange(stopped, true);
        },
        1000));
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(c.Handle(), -1);
    EXPECT_EQ(camera->openCount(), 0);
}

TEST_F(CaptureTest, PaddedRowsReachOnFrameAsTheUnpaddedPicture)
{
    auto o = camera->options();
    o.rowPadding = 64;
    camera->setOptions(o);
    const QString plainPath = path + QStringLiteral("-plain");
    o.rowPadding = 0;
    SimulatedCameraRegistry::add(plainPath, o);

    using Frames = std::map<std::uint32_t, std::vector<std::uint8_t>>;
    const std::size_t frameBytes = 640 * 480 * 3;
    auto recorder = [frameBytes](Frames& frames) {
        return [&frames, frameBytes](QObject*, const std::uint8_t* frame) {
            std::uint32_t seq;
            std::memcpy(&seq, frame, sizeof seq);
            if (frames.size() < 3)
                frames.emplace(seq, std::vector<std::uint8_t>(frame, frame + frameBytes));
        };
    };
    Frames padded, plain;
    auto& c = make(640, 480);
    c.setOnFrame(recorder(padded));
    TVideo4L2Capture reference;
    reference.setWidth(640);
    reference.setHeight(480);
    reference.setPixelFormat(uvcpf_BGR24);
    reference.setDevice(plainPath);
    reference.setOnFrame(recorder(plain));
    c.setActive(true);
    reference.setActive(true);
    const bool both = waitFor([&] { return padded.size() == 3 && plain.size() == 3; });
    c.setActive(false);
    reference.setActive(false);
    SimulatedCameraRegistry::remove(plainPath);
    ASSERT_TRUE(both);
    ASSERT_EQ(c.Width(), 640);
    for (const auto& [seq, frame] : plain) {
        ASSERT_EQ(padded.count(seq), 1u) << seq;
        EXPECT_TRUE(padded.at(seq) == frame) << "frame " << seq << " differs";
    }
}

TEST_F(CaptureTest, ZeroByteBuffersAreQueuedAgainWithoutDelivery)
{
    auto o = camera->options();
    o.zeroBytesFrames = 9;  // more than the four buffers: each must go back
    camera->setOptions(o);
    auto& c = make();
    c.setActive(true);
    ASSERT_TRUE(waitFor([&] { return sequences.size() >= 3; }));
    c.setActive(false);
    for (std::uint32_t seq : sequences)
        EXPECT_GE(seq, 9u);
}

TEST_F(CaptureTest, StopReturnsWhenTheDeviceHasStoppedDelivering)
{
    auto o = camera->options();
    o.stopAfterFrames = 3;
    camera->setOptions(o);
    auto& c = make();
    c.setActive(true);
    ASSERT_TRUE(waitFor([&] { return sequences.size() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread now waits for a frame
    const auto start = std::chrono::steady_clock::now();
    c.setActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(camera->streaming());
}

TEST_F(CaptureTest, StopReturnsAfterTheLoopEndedOnAFailedDequeue)
{
    auto o = camera->options();
    o.unplugAfterFrames = 2;
    camera->setOptions(o);
    auto& c = make();
    c.setActive(true);
    ASSERT_TRUE(waitFor([&] { return sequences.size() == 2; }));
    // The loop ends silently: no more frames, nothing reported.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(sequences.size(), 2u);
    EXPECT_TRUE(c.Active());
    EXPECT_GE(c.Handle(), 0);
    EXPECT_TRUE(log.isEmpty());
    const auto start = std::chrono::steady_clock::now();
    c.setActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(camera->openCount(), 0);
}

TEST_F(CaptureTest, StopRunsADeliveryThatIsAlreadyWaiting)
{
    auto& c = make();
    c.setActive(true);
    ASSERT_TRUE(waitFor([&] { return sequences.size() >= 1; }));
    // No events are processed here, so the capture thread is left blocked
    // in its delivery of the next frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::size_t before = sequences.size();
    c.setActive(false);
    EXPECT_GT(sequences.size(), before);
    EXPECT_FALSE(camera->streaming());
}

TEST_F(CaptureTest, DestroyingAStreamingComponentReleasesEverything)
{
    auto& c = make();
    c.setActive(true);
    ASSERT_TRUE(waitFor([&] { return !sequences.empty(); }));
    capture.reset();
    EXPECT_FALSE(camera->streaming());
    EXPECT_EQ(camera->openCount(), 0);
    EXPECT_EQ(camera->mappedBufferCount(), 0);
}

TEST_F(CaptureTest, DestroyingAComponentUnloadsLibV4l2)
{
    if (void* probe = ::dlopen("libv4l2.so.0", RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(probe);
        GTEST_SKIP() << "libv4l2 is loaded by something else";
    }
    {
        TVideo4L2Capture c;
        try {
            c.setUseLibV4l(true);
        } catch (const VideoCaptureError&) {
            GTEST_SKIP() << "libv4l2 is not installed";
        }
        EXPECT_TRUE(c.UseLibV4l());
        c.setDevice(path);  // the simulated camera ignores the library
        c.setWidth(320);
        c.setHeight(240);
        c.setPixelFormat(uvcpf_BGR24);
        c.setActive(true);
        EXPECT_GE(c.Handle(), 0);
        EXPECT_TRUE(camera->streaming());
    }
    EXPECT_FALSE(camera->streaming());
    void* after = ::dlopen("libv4l2.so.0", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(after, nullptr);
    if (after)
        ::dlclose(after);
}

TEST_F(CaptureTest, MissingLibraryRaisesAndKeepsTheSystemCalls)
{
    setLibV4l2Name(QStringLiteral("libvarno-no-such-library.so.0"));
    TVideo4L2Capture c;
    try {
        c.setUseLibV4l(true);
        FAIL() << "no error raised";
    } catch (const VideoCaptureError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not load libvarno-no-such-library.so.0"));
    }
    EXPECT_FALSE(c.UseLibV4l());
    EXPECT_EQ(&c.currentIo(), &systemVideoIo());
}

TEST_F(CaptureTest, LibraryWithoutTheFunctionsCountsAsMissing)
{
    setLibV4l2Name(QStringLiteral("libm.so.6"));
    TVideo4L2Capture c;
    EXPECT_THROW(c.setUseLibV4l(true), VideoCaptureError);
    EXPECT_FALSE(c.UseLibV4l());
}

TEST_F(CaptureTest, ProbingANodeThatIsNoCameraThroughTheSystemCalls)
{
    QTemporaryDir dir;
    const QString node = dir.path() + QStringLiteral("/video3");
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TVideo4L2Capture c;
    c.setDevice(node);
    EXPECT_EQ(&c.currentIo(), &systemVideoIo());
    c.OpenDevice();
    ASSERT_GE(c.Handle(), 0);
    const QString flags = c.GetDeviceInfo(0);
    ASSERT_TRUE(flags.startsWith(QStringLiteral("H:")));
    EXPECT_EQ(flags.mid(2).toInt() & O_ACCMODE, O_RDWR);
    EXPECT_EQ(c.GetDeviceInfo(1), QStringLiteral("Error"));
    EXPECT_EQ(c.GetDeviceInfo(2), QString());
    EXPECT_EQ(c.GetDeviceInfo(4), QString());
    EXPECT_FALSE(c.DeviceCapabilities());
    EXPECT_THROW(c.GetFeature(V4L2_CID_GAIN), VideoCaptureError);
    EXPECT_FALSE(c.TrySetFeature(V4L2_CID_GAIN, 1));
    EXPECT_EQ(c.GetFeatureFlags(V4L2_CID_GAIN), 0u);
    c.CloseDevice();
    EXPECT_EQ(c.Handle(), -1);
}

TEST_F(CaptureTest, WithLibV4l2TheLibrarysOpenIsUsed)
{
    QTemporaryDir dir;
    const QString node = dir.path() + QStringLiteral("/video4");
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TVideo4L2Capture c;
    try {
        c.setUseLibV4l(true);
    } catch (const VideoCaptureError&) {
        GTEST_SKIP() << "libv4l2 is not installed";
    }
    c.setDevice(node);
    EXPECT_NE(&c.currentIo(), &systemVideoIo());
    // libv4l2 refuses a node that answers no capability query; the plain
    // open would not.
    EXPECT_THROW(c.OpenDevice(), VideoCaptureError);
    EXPECT_EQ(c.Handle(), -1);
    c.setUseLibV4l(false);
    c.OpenDevice();
    EXPECT_GE(c.Handle(), 0);
}

TEST_F(CaptureTest, FeatureCallsWithoutHandleDoNothing)
{
    TVideo4L2Capture c;
    EXPECT_EQ(c.GetFeature(V4L2_CID_GAIN), 0);
    EXPECT_NO_THROW(c.SetFeature(V4L2_CID_GAIN, 5));
    EXPECT_FALSE(c.TrySetFeature(V4L2_CID_GAIN, 5));
    EXPECT_EQ(c.GetFeatureFlags(V4L2_CID_GAIN), 0u);
    EXPECT_FALSE(c.DeviceCapabilities());
    c.ListControls();
    EXPECT_TRUE(c.Controls().empty());

    // Controls survive a ListControls without a handle.
    c.setDevice(path);
    c.OpenDevice();
    c.ListControls();
    c.CloseDevice();
    const std::size_t n = c.Controls().size();
    EXPECT_EQ(n, 16u);
    c.ListControls();
    EXPECT_EQ(c.Controls().size(), n);
}

TEST_F(CaptureTest, FeaturesReadAndWriteTheCameraWhileStreaming)
{
    auto& c = make();
    c.setActive(true);
    c.SetFeature(V4L2_CID_GAIN, 100);
    EXPECT_EQ(camera->controlValue(V4L2_CID_GAIN), 100);
    EXPECT_EQ(c.GetFeature(V4L2_CID_GAIN), 100);
    EXPECT_TRUE(c.TrySetFeature(V4L2_CID_HFLIP, 1));
    EXPECT_EQ(camera->controlValue(V4L2_CID_HFLIP), 1);
    // The camera refuses "Automatic" exposure.
    EXPECT_FALSE(c.TrySetFeature(V4L2_CID_EXPOSURE_AUTO, 0));
    try {
        c.SetFeature(V4L2_CID_EXPOSURE_AUTO, 0);
        FAIL() << "no error raised";
    } catch (const VideoCaptureError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not set feature 009A0901 to value 0"));
    }
    try {
        c.SetFeature(V4L2_CID_POWER_LINE_FREQUENCY, -7);
        FAIL() << "no error raised";
    } catch (const VideoCaptureError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not set feature 00980918 to value -7"));
    }
    EXPECT_EQ(camera->controlValue(V4L2_CID_EXPOSURE_AUTO), 3);
}

// The flags are asked for anew: the list read at connection does not see an
// automatic mode switched since.
TEST_F(CaptureTest, FeatureFlagsFollowTheAutomaticMode)
{
    auto& c = make();
    c.OpenDevice();
    c.ListControls();
    EXPECT_TRUE(c.GetFeatureFlags(V4L2_CID_EXPOSURE_ABSOLUTE) & V4L2_CTRL_FLAG_INACTIVE);
    EXPECT_FALSE(c.TrySetFeature(V4L2_CID_EXPOSURE_ABSOLUTE, 400));
    c.SetFeature(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
    EXPECT_FALSE(c.GetFeatureFlags(V4L2_CID_EXPOSURE_ABSOLUTE) & V4L2_CTRL_FLAG_INACTIVE);
    EXPECT_TRUE(c.TrySetFeature(V4L2_CID_EXPOSURE_ABSOLUTE, 400));
    EXPECT_EQ(camera->controlValue(V4L2_CID_EXPOSURE_ABSOLUTE), 400);
    EXPECT_EQ(c.GetFeatureFlags(V4L2_CID_ZOOM_ABSOLUTE), 0u);  // a control the camera lacks

    auto o = camera->options();
    o.disabledControl = V4L2_CID_HUE;
    camera->setOptions(o);
    EXPECT_TRUE(c.GetFeatureFlags(V4L2_CID_HUE) & V4L2_CTRL_FLAG_DISABLED);
}

TEST_F(CaptureTest, DeviceCapabilitiesTellACaptureNodeFromAMetadataNode)
{
    auto& c = make();
    c.OpenDevice();
    const std::optional<std::uint32_t> capture = c.DeviceCapabilities();
    ASSERT_TRUE(capture);
    EXPECT_TRUE(*capture & V4L2_CAP_VIDEO_CAPTURE);
    EXPECT_FALSE(*capture & V4L2_CAP_DEVICE_CAPS);  // the node's own set

    auto o = camera->options();
    o.metadataOnly = true;
    camera->setOptions(o);
    const std::optional<std::uint32_t> metadata = c.DeviceCapabilities();
    ASSERT_TRUE(metadata);
    EXPECT_EQ(*metadata, static_cast<std::uint32_t>(V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING));
    EXPECT_EQ(c.GetDeviceInfo(4), QString());
    c.CloseDevice();
    EXPECT_FALSE(c.DeviceCapabilities());
}

TEST_F(CaptureTest, FailedControlReadRaisesWithTheIdInHex)
{
    auto o = camera->options();
    o.failGetControl = V4L2_CID_GAIN;
    camera->setOptions(o);
    auto& c = make();
    c.OpenDevice();
    try {
        c.GetFeature(V4L2_CID_GAIN);
        FAIL() << "no error raised";
    } catch (const VideoCaptureError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not get feature 00980913"));
    }
}

TEST_F(CaptureTest, ListControlsKeepsEveryControlInOrderAndLogsThem)
{
    auto o = camera->options();
    o.disabledControl = V4L2_CID_HUE;
    camera->setOptions(o);
    auto& c = make();
    c.OpenDevice();
    c.ListControls();
    ASSERT_EQ(c.Controls().size(), 16u);
    EXPECT_EQ(c.Controls().front().id, static_cast<std::uint32_t>(V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(c.Controls().back().id, static_cast<std::uint32_t>(V4L2_CID_EXPOSURE_AUTO_PRIORITY));
    EXPECT_TRUE(c.Controls()[3].flags & V4L2_CTRL_FLAG_DISABLED);  // kept, not filtered
    ASSERT_EQ(log.size(), 16);
    EXPECT_EQ(log.front(), QStringLiteral("Brightness (1): [0, 255]"));
    EXPECT_EQ(log[3], QStringLiteral("Hue (1): [-180, 180]"));
}

TEST_F(CaptureTest, DeviceInfoTexts)
{
    auto& c = make();
    c.OpenDevice();
    EXPECT_EQ(c.GetDeviceInfo(0), QStringLiteral("H:2"));
    EXPECT_EQ(c.GetDeviceInfo(1), QStringLiteral("Virtual spectrometer camera \\ platform:varno-sim \\ varno_sim"
                                                  " \\ 00060100 84000001\n"));
    EXPECT_EQ(c.GetDeviceInfo(2), QStringLiteral("24-bit BGR 8-8-8 \\ 1 \\ 0\nYUYV 4:2:2 \\ 1 \\ 0\n"));
    EXPECT_EQ(c.GetDeviceInfo(3), QStringLiteral("24-bit BGR 8-8-8 1 320 240\n24-bit BGR 8-8-8 1 640 480\n"
                                                  "YUYV 4:2:2 1 320 240\nYUYV 4:2:2 1 640 480\n"));
    EXPECT_EQ(c.GetDeviceInfo(4), QStringLiteral("24-bit BGR 8-8-8 - 320\u00D7240\n24-bit BGR 8-8-8 - 640\u00D7480\n"));
    EXPECT_TRUE(c.GetDeviceInfo(4).toUtf8().contains("320\xC3\x97" "240"));
    const QString mode5 = c.GetDeviceInfo(5);
    EXPECT_TRUE(mode5.startsWith(QStringLiteral("24-bit BGR 8-8-8 1 320 240 * \n  @ 1 1 30\n  @ 1 1 25\n")))
        << mode5.toStdString();
    EXPECT_EQ(mode5.count(QStringLiteral("  @ ")), 4 * 6);
    const QStringList mode6 = c.GetDeviceInfo(6).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(mode6.size(), 16);
    EXPECT_EQ(mode6[0], QStringLiteral("Brightness \\ 1 \\ [0 .. 255][1] \\ 0"));
    EXPECT_EQ(mode6[10], QStringLiteral("White Balance Temperature \\ 1 \\ [2800 .. 6500][10] \\ 16"));
    infoSeparator = QStringLiteral("\t");
    EXPECT_EQ(c.GetDeviceInfo(2), QStringLiteral("24-bit BGR 8-8-8\t1\t0\nYUYV 4:2:2\t1\t0\n"));
    EXPECT_EQ(c.GetDeviceInfo(7), QString());
    c.CloseDevice();
    EXPECT_EQ(c.Handle(), -1);
    EXPECT_EQ(camera->openCount(), 0);
}

TEST_F(CaptureTest, DeviceInfoOnABadHandleGivesTheSystemError)
{
    TVideo4L2Capture c;
    for (int mode = 0; mode <= 6; ++mode)
        EXPECT_EQ(c.GetDeviceInfo(mode), QStringLiteral("E:9 Bad file descriptor"));
}

TEST_F(CaptureTest, ResolutionListOfAStepwiseCamera)
{
    auto o = camera->options();
    o.stepwise = true;
    o.stepMax = QSize(1920, 1080);
    camera->setOptions(o);
    auto& c = make();
    c.OpenDevice();
    EXPECT_EQ(c.GetDeviceInfo(4), QStringLiteral("24-bit BGR 8-8-8 - 1280*720\n"
                                                  "24-bit BGR 8-8-8 - 640*480\n"
                                                  "24-bit BGR 8-8-8 - 1920:1080\n"
                                                  "24-bit BGR 8-8-8 - 960:540\n"
                                                  "24-bit BGR 8-8-8 - 480:270\n"));
    EXPECT_EQ(c.GetDeviceInfo(3), QStringLiteral("24-bit BGR 8-8-8 3 1920 1080\nYUYV 4:2:2 3 1920 1080\n"));
}

TEST_F(CaptureTest, ResolutionListIsEmptyWithoutBgr3)
{
    auto o = camera->options();
    o.offerBgr3 = false;
    camera->setOptions(o);
    auto& c = make();
    c.OpenDevice();
    EXPECT_EQ(c.GetDeviceInfo(4), QString());
    EXPECT_FALSE(c.GetDeviceInfo(2).isEmpty());
}

TEST_F(CaptureTest, ProbingWorksWhileAnotherComponentStreams)
{
    auto& c = make();
    c.setActive(true);
    TVideo4L2Capture probe;
    probe.setDevice(path);
    probe.OpenDevice();
    EXPECT_FALSE(probe.GetDeviceInfo(4).isEmpty());
    EXPECT_EQ(probe.GetFeature(V4L2_CID_BRIGHTNESS), 128);
    probe.CloseDevice();
    const std::size_t before = sequences.size();
    EXPECT_TRUE(waitFor([&] { return sequences.size() > before; }));
}

TEST_F(CaptureTest, OpenDeviceReleasesAnEarlierHandle)
{
    auto& c = make();
    c.OpenDevice();
    c.OpenDevice();
    EXPECT_EQ(camera->openCount(), 1);
    c.setActive(true);
    EXPECT_EQ(camera->openCount(), 1);
    EXPECT_TRUE(camera->streaming());
}

TEST_F(CaptureTest, CloseDeviceWhileStreamingStopsTheThreadFirst)
{
    auto& c = make();
    c.setActive(true);
    ASSERT_TRUE(waitFor([&] { return !sequences.empty(); }));
    c.CloseDevice();
    EXPECT_EQ(c.Handle(), -1);
    EXPECT_TRUE(c.Active());
    EXPECT_EQ(camera->openCount(), 0);
    const std::size_t n = sequences.size();
    waitFor([] { return false; }, 50);
    EXPECT_EQ(sequences.size(), n);
    c.setActive(false);
    EXPECT_FALSE(c.Active());
}

TEST_F(CaptureTest, RepeatedStreamingWithControlChanges)
{
    auto& c = make();
    for (int round = 0; round < 5; ++round) {
        c.setActive(true);
        ASSERT_GE(c.Handle(), 0);
        c.ListControls();
        const std::size_t before = sequences.size();
        c.SetFeature(V4L2_CID_BRIGHTNESS, 100 + round);
        EXPECT_EQ(c.GetFeature(V4L2_CID_BRIGHTNESS), 100 + round);
        ASSERT_TRUE(waitFor([&] { return sequences.size() >= before + 3; }));
        c.setActive(false);
    }
    EXPECT_EQ(camera->openCount(), 0);
}

}  // namespace
}  // namespace varno

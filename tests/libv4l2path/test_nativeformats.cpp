// Cameras that send Motion-JPEG or YUYV, opened through the real libv4l2 as
// the camera window opens them: the component asks for the camera's own
// format and converts only the rows its owner reads, which must be byte for
// byte those of a full conversion of the same frame, wherever the strip
// moves from one frame to the next. The YUYV arithmetic is libv4lconvert's
// own, checked against the real library.
#include "systemcallshim.h"

#include "capturesetup.h"

#include "capture/mjpegencoder.h"
#include "capture/simulatedcamera.h"
#include "capture/spectrumscene.h"
#include "capture/video4l2capture.h"
#include "capture/videoio.h"
#include "capture/yuyvconversion.h"

#include "capturesetup.h"
#include "eventwait.h"
#include "framerowspart.h"
#include "jpegreference.h"

#include <gtest/gtest.h>

#include <QImage>

#include <jpeglib.h>

#include <linux/videodev2.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace varno {
namespace {

using testsupport::part;
using testsupport::waitFor;

// The buffer sizes, spans and expected offsets of the parameterised tests below derive from these
// two. A change must keep the literal strips in range (rows up to 250, columns up to 401).
constexpr int frameWidth = 640;
constexpr int frameHeight = 480;

// One kind of camera. The encoding goes to the camera through options() and to the reference
// encoder in frameJpeg(), so both sides make the same JPEG; for YUYV wholeFrame() never looks at
// it.
struct NativeCase {
    const char* name;
    std::uint32_t fourcc;
    std::optional<JpegEncoding> encoding;  // Motion-JPEG: unset is the camera's Qt writer (4:2:0)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NativeCase; without it a failing parameter would be printed as raw bytes.
void PrintTo(const NativeCase& c, std::ostream* os) { *os << c.name; }

class NativeFormat : public ::testing::TestWithParam<NativeCase> {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, but TearDown() still runs, with
        // capture and camera both null: hence its checks.
        if (!loadLibV4l2())
            GTEST_SKIP() << "libv4l2.so.0 cannot be loaded";
        // The counter lives as long as the process, so each test that gets here registers a path
        // of its own: native-camera1, native-camera2 and so on.
        static int counter = 0;
        path = QStringLiteral("/varno-test/native-camera%1").arg(++counter);
    }
    void TearDown() override
    {
        // The handlers refer to the test's own variables, gone by now; a
        // frame delivered while the capture stops must not reach them.
        if (capture) {
            capture->setOnFrame({});
            capture->setRowsWanted({});
        }
        // The component goes first, while its path is still registered, so that it closes its
        // descriptor against a camera that still exists.
        capture.reset();
        if (camera)
            SimulatedCameraRegistry::remove(path);
    }

    // Just one of the formats is offered, and one size, so negotiation has nothing else of the
    // camera's to settle on. The tests can then demand the exact fourcc and dimensions.
    SimulatedCameraOptions options() const
    {
        SimulatedCameraOptions o;
        o.offerBgr3 = false;
        o.offerYuyv = GetParam().fourcc == V4L2_PIX_FMT_YUYV;
        o.offerMjpeg = GetParam().fourcc == V4L2_PIX_FMT_MJPEG;
        o.mjpegEncoding = GetParam().encoding;
        o.sizes = {QSize(frameWidth, frameHeight)};
        return o;
    }

    // The camera is registered before the component is pointed at its path. The capture is
    // returned inactive: a test sets its handlers and picture request first and calls
    // setActive(true) last, so that no frame arrives without them. The reference stays good until
    // TearDown() resets the pointer.
    TVideo4L2Capture& make(const SimulatedCameraOptions& o)
    {
        camera = SimulatedCameraRegistry::add(path, o, SimulatedCameraAccess::SystemCalls);
        capture = std::make_unique<TVideo4L2Capture>();
        testsupport::setUpLikeCameraWindow(*capture, &log, path, frameWidth, frameHeight);
        return *capture;
    }

    // The frame the camera made for this sequence number, converted whole.
    std::vector<std::uint8_t> wholeFrame(std::uint32_t sequence) const
    {
        // The picture follows from seed, size and sequence number, so a fresh scene given the same
        // three can recreate what the camera sent without any copy of its buffer.
        SpectrumScene scene(camera->options().seed);
        scene.setSize(frameWidth, frameHeight);
        if (GetParam().fourcc == V4L2_PIX_FMT_YUYV) {
            std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(frameWidth) * frameHeight * 2);
            scene.renderYuyv(yuyv.data(), sequence);
            std::vector<std::uint8_t> bgr(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
            const RowSpan all[1] = {{0, frameHeight}};
            // The reference here is the same conversion function, run over one span that covers
            // the frame. This shows that partial conversion agrees with full conversion; whether
            // the arithmetic itself is right is the matter of the YuyvConversion test below.
            convertYuyvRows(yuyv.data(), static_cast<std::size_t>(frameWidth) * 2, frameWidth, all, 0, frameWidth,
                            bgr.data());
            return bgr;
        }
        // The whole-frame decode comes from the test support code, and the delivered rows are held
        // against it.
        return testsupport::decodeWholeJpeg(frameJpeg(sequence));
    }

    // The Motion-JPEG frame the camera sent for this sequence number.
    QByteArray frameJpeg(std::uint32_t sequence) const
    {
        SpectrumScene scene(camera->options().seed);
        scene.setSize(frameWidth, frameHeight);
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
        std::uint64_t generation = 0;
        scene.renderBgr(bgr.data(), sequence, generation);
        // The encoding has to be the camera's own: another chroma sampling or quality would change
        // the decoded bytes, and the comparisons allow no tolerance.
        return GetParam().encoding ? encodeJpeg(bgr.data(), frameWidth, frameHeight, *GetParam().encoding)
                                   : encodeJpeg(bgr.data(), frameWidth, frameHeight);
    }

    QString path;
    std::shared_ptr<SimulatedCamera> camera;
    std::unique_ptr<TVideo4L2Capture> capture;
    QStringList log;
};

TEST_P(NativeFormat, TheRowsReadAreThoseOfTheWholeFrameWhereverTheStripMoves)
{
    // Two handlers work together: the first answers which rows are wanted and stores the answer in
    // current, the second compares the delivered frame with wholeFrame() over just that region.
    // This relies on a frame being delivered before the next question replaces current.
    TVideo4L2Capture& c = make(options());
    // The strip moves at every frame: edges, columns, several spans, the
    // whole frame, and back to a narrow strip.
    const std::vector<FrameRowsRead> regions = {
        part({{0, 5}}, 0, frameWidth),
        part({{frameHeight - 7, frameHeight}}, 0, frameWidth),
        part({{200, 250}}, 101, 333),
        part({{17, 18}, {frameHeight - 3, frameHeight - 2}}, 0, frameWidth),
        FrameRowsRead{},
        part({{240, 241}}, frameWidth - 1, frameWidth),
        part({{100, 150}}, 0, 1),
    };
    // Questions and compared frames are counted apart, as a question need not lead to a compared
    // frame. The seven regions are gone through twice, 14 frames, so the step from the last region
    // back to the first is covered too.
    std::size_t asked = 0;
    std::size_t checked = 0;
    FrameRowsRead current;
    c.setRowsWanted([&](int width, int height) {
        EXPECT_EQ(width, frameWidth);
        EXPECT_EQ(height, frameHeight);
        current = regions[asked++ % regions.size()];
        return current;
    });
    c.setOnFrame([&](QObject*, const std::uint8_t* frame) {
        if (checked >= regions.size() * 2)
            return;
        const std::vector<std::uint8_t> want = wholeFrame(c.DeliveredSequence());
        // A request for the whole frame is turned into one span over every row, so a single loop
        // serves both kinds. The array must outlive rows, which only points into it or into
        // current.rows.
        const RowSpan all[1] = {{0, frameHeight}};
        const std::span<const RowSpan> rows = current.whole ? std::span<const RowSpan>(all) : std::span<const RowSpan>(current.rows);
        const int left = current.whole ? 0 : current.left;
        const int right = current.whole ? frameWidth : current.right;
        for (const RowSpan& s : rows)
            for (int y = s.first; y < s.end; ++y) {
                // Byte offset of the first wanted pixel in the row, at three bytes a pixel. For
                // row 200 and columns 101 to 333 it is (200 * 640 + 101) * 3 = 384303, and 232 * 3
                // = 696 bytes are compared, the right column being exclusive.
                const std::size_t at = (static_cast<std::size_t>(y) * frameWidth + left) * 3;
                // A fatal assertion in a lambda leaves the lambda only, not the test. The frame is
                // then not counted, and the wait below goes on with later frames.
                ASSERT_EQ(std::memcmp(frame + at, want.data() + at, static_cast<std::size_t>(right - left) * 3), 0)
                    << "frame " << c.DeliveredSequence() << " row " << y << " region " << (checked % regions.size());
            }
        ++checked;
    });
    c.setActive(true);
    ASSERT_GE(c.Handle(), 0) << log.join('\n').toStdString();
    // Both ends are asked: the component must have taken the camera's format as its own, not BGR
    // converted by libv4l2, and the camera must really be sending it.
    EXPECT_EQ(c.NativeFormat(), GetParam().fourcc);
    EXPECT_EQ(camera->currentPixelFormat(), GetParam().fourcc);
    EXPECT_EQ(c.Width(), frameWidth);
    EXPECT_EQ(c.Height(), frameHeight);
    ASSERT_TRUE(waitFor([&] { return checked >= regions.size() * 2; })) << checked << " frames";
    EXPECT_EQ(c.FramesSkipped(), 0u);
}

// The instantiation covers the whole suite, so the NativeFormat tests further down run with these
// four cases as well. The case names become part of the test names and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    , NativeFormat,
    ::testing::Values(NativeCase{"Mjpeg420", V4L2_PIX_FMT_MJPEG, std::nullopt},
                      NativeCase{"Mjpeg422", V4L2_PIX_FMT_MJPEG, JpegEncoding{JpegEncoding::Chroma::Sub422, 85, 0}},
                      NativeCase{"Mjpeg422Restarts", V4L2_PIX_FMT_MJPEG, JpegEncoding{JpegEncoding::Chroma::Sub422, 85, 1}},
                      NativeCase{"Yuyv", V4L2_PIX_FMT_YUYV, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// With the live window open the whole frame is decoded once, into the live
// picture's 32-bit pixels, and the strip's rows come from there.
TEST_P(NativeFormat, TheLivePictureIsTheWholeFrameAndTheStripStaysExact)
{
    TVideo4L2Capture& c = make(options());
    c.setRowsWanted([](int, int) { return part({{100, 130}}, 17, 401); });
    int checked = 0;
    QImage picture(frameWidth, frameHeight, QImage::Format_RGB32);
    c.setOnFrame([&](QObject*, const std::uint8_t* frame) {
        // The count is tested first, so once four pictures are checked no more are taken. A frame
        // for which no picture could be taken is passed over, not failed.
        if (checked >= 4 || !c.livePictures().takeInto(picture))
            return;
        const std::vector<std::uint8_t> want = wholeFrame(c.DeliveredSequence());
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                // Format_RGB32 is a native 32-bit 0xffRRGGBB, which on a little-endian machine
                // lies in memory as B, G, R, 0xFF. That is why the first three bytes compare
                // directly with the BGR reference.
                const std::uint8_t* p = picture.constScanLine(y) + 4 * x;
                const std::uint8_t* w = want.data() + (static_cast<std::size_t>(y) * frameWidth + x) * 3;
                ASSERT_TRUE(p[0] == w[0] && p[1] == w[1] && p[2] == w[2] && p[3] == 0xFF) << "pixel " << x << ',' << y;
            }
        for (int y = 100; y < 130; ++y) {
            const std::size_t at = (static_cast<std::size_t>(y) * frameWidth + 17) * 3;
            ASSERT_EQ(std::memcmp(frame + at, want.data() + at, (401 - 17) * 3), 0) << "row " << y;
        }
        ++checked;
    });
    // One request, made before the stream starts, has to serve all four pictures: the handler
    // never asks again.
    c.livePictures().request(QSize(frameWidth, frameHeight));
    c.setActive(true);
    ASSERT_GE(c.Handle(), 0) << log.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return checked >= 4; })) << checked << " pictures";
    // A lower bound, since further pictures may be made after the fourth has been checked.
    EXPECT_GE(c.livePictures().picturesMade(), 4u);
}

// A window showing the picture smaller asks for it at the size shown: a
// Motion-JPEG frame is then decoded reduced in the DCT where libjpeg can (a
// half, a quarter, an eighth), any other frame reduced by block means; the
// strip's rows stay those of the full-size frame either way.
TEST_P(NativeFormat, ThePictureShownReducedIsMadeAtTheSizeShownAndTheStripStaysExact)
{
    TVideo4L2Capture& c = make(options());
    c.setRowsWanted([](int, int) { return part({{100, 130}}, 17, 401); });
    // Two and eight take the DCT path for Motion-JPEG, three the block means for either format.
    // With three the picture is 213 x 160, and the last column of the frame, 639, falls in no
    // block.
    const int reductions[] = {2, 3, 8};
    std::size_t step = 0;
    int checkedAtStep = 0;
    QImage picture;
    c.setOnFrame([&](QObject*, const std::uint8_t* frame) {
        if (step >= std::size(reductions))
            return;
        const int n = reductions[step];
        // The image is built anew at the current step's size, with the same division as in
        // request(), so the size handed to takeInto() matches the latest request.
        picture = QImage(frameWidth / n, frameHeight / n, QImage::Format_RGB32);
        if (!c.livePictures().takeInto(picture))
            return;
        const std::uint32_t sequence = c.DeliveredSequence();
        const std::vector<std::uint8_t> whole = wholeFrame(sequence);
        // Decides how the expected picture is made. The two ways give different pixels, so the
        // choice here must agree with the one made in the capture code.
        const bool dct = GetParam().fourcc == V4L2_PIX_FMT_MJPEG && n != 3;
        std::vector<std::uint8_t> scaled;
        if (dct)
            testsupport::decodeWholeJpeg(frameJpeg(sequence), scaled, nullptr, nullptr, n);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                int want[3] = {0, 0, 0};
                if (dct) {
                    for (int k = 0; k < 3; ++k)
                        want[k] = scaled[(static_cast<std::size_t>(y) * picture.width() + x) * 3 + k];
                } else {
                    for (int k = 0; k < 3; ++k) {
                        int sum = 0;
                        for (int dy = 0; dy < n; ++dy)
                            for (int dx = 0; dx < n; ++dx)
                                sum += whole[(static_cast<std::size_t>(y * n + dy) * frameWidth + x * n + dx) * 3 + k];
                        // Half the block's size is added before dividing, so the mean is rounded
                        // to nearest instead of down. For n = 3 a sum of 14 gives (14 + 4) / 9 =
                        // 2, while 13 gives 17 / 9 = 1.
                        want[k] = (sum + n * n / 2) / (n * n);
                    }
                }
                const std::uint8_t* p = picture.constScanLine(y) + 4 * x;
                ASSERT_TRUE(p[0] == want[0] && p[1] == want[1] && p[2] == want[2] && p[3] == 0xFF)
                    << "1/" << n << " pixel " << x << ',' << y;
            }
        for (int y = 100; y < 130; ++y) {
            const std::size_t at = (static_cast<std::size_t>(y) * frameWidth + 17) * 3;
            ASSERT_EQ(std::memcmp(frame + at, whole.data() + at, (401 - 17) * 3), 0) << "1/" << n << " row " << y;
        }
        // Two frames are compared at each size before the next size is requested, from inside the
        // handler and with the stream running. That also tests the change of size between frames.
        if (++checkedAtStep == 2) {
            checkedAtStep = 0;
            ++step;
            // After the last size step equals the array's length. It must not be used as an index
            // then; it is what ends the wait below.
            if (step < std::size(reductions))
                c.livePictures().request(QSize(frameWidth / reductions[step], frameHeight / reductions[step]));
        }
    });
    c.livePictures().request(QSize(frameWidth / reductions[0], frameHeight / reductions[0]));
    c.setActive(true);
    ASSERT_GE(c.Handle(), 0) << log.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return step >= std::size(reductions); })) << step << " sizes";
}

// ------------------------------------------------- damaged Motion-JPEG --

class DamagedNativeMjpeg : public NativeFormat {};

TEST_P(DamagedNativeMjpeg, DamagedFramesAreSkippedAndCountedAndTheStreamGoesOn)
{
    SimulatedCameraOptions o = options();
    // Sequence numbers start at 0, so frames 0 to 4 are good, 5 to 10 damaged, and good ones
    // follow from 11.
    o.damagedMjpegFrom = 5;
    o.damagedMjpegFrames = 6;
    TVideo4L2Capture& c = make(o);
    std::vector<std::uint32_t> sequences;  // of the frames delivered
    c.setRowsWanted([](int, int) { return part({{200, 250}}, 0, frameWidth); });
    c.setOnFrame([&](QObject*, const std::uint8_t* frame) {
        sequences.push_back(c.DeliveredSequence());
        // Sequences are still recorded past this point, but the costly rebuilding of the reference
        // stops after 20 frames.
        if (sequences.size() > 20)
            return;
        const std::vector<std::uint8_t> want = wholeFrame(c.DeliveredSequence());
        // The strip spans full rows, so it is one contiguous block: it starts at 200 * 640 * 3 =
        // 384000 and is 50 * 1920 = 96000 bytes long.
        const std::size_t at = static_cast<std::size_t>(200) * frameWidth * 3;
        EXPECT_EQ(std::memcmp(frame + at, want.data() + at, static_cast<std::size_t>(50) * frameWidth * 3), 0)
            << "frame " << c.DeliveredSequence();
    });
    c.setActive(true);
    ASSERT_GE(c.Handle(), 0) << log.join('\n').toStdString();
    // Only five good frames come before the burst, so fifteen delivered means that the stream has
    // passed it and the count of skipped frames is final.
    ASSERT_TRUE(waitFor([&] { return sequences.size() >= 15; }));
    // Every frame delivered held its good strip (checked above; a damaged
    // one, garbage, cannot); the six damaged ones were counted.
    EXPECT_EQ(c.FramesSkipped(), 6u);
    EXPECT_TRUE(camera->streaming());
}

// The derived fixture is a suite of its own: the NativeFormat tests are not repeated for it, and a
// YUYV case, which has no JPEG to damage, can be left out.
INSTANTIATE_TEST_SUITE_P(, DamagedNativeMjpeg,
                         ::testing::Values(NativeCase{"Mjpeg420", V4L2_PIX_FMT_MJPEG, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------ YUYV against libv4lconvert --

struct V4lConvert {
    using Create = void* (*)(int);
    using Destroy = void (*)(void*);
    using Convert = int (*)(void*, const v4l2_format*, const v4l2_format*, unsigned char*, int, unsigned char*, int);
    void* library = nullptr;
    Create create = nullptr;
    Destroy destroy = nullptr;
    Convert convert = nullptr;

    // The library is loaded at run time, so the test program needs no link to it and can skip
    // where it is absent. A failed load leaves the three pointers null and a missing symbol gives
    // null, so ok() covers both.
    V4lConvert()
    {
        library = dlopen("libv4lconvert.so.0", RTLD_NOW);
        if (!library)
            return;
        create = reinterpret_cast<Create>(dlsym(library, "v4lconvert_create"));
        destroy = reinterpret_cast<Destroy>(dlsym(library, "v4lconvert_destroy"));
        convert = reinterpret_cast<Convert>(dlsym(library, "v4lconvert_convert"));
    }
    ~V4lConvert()
    {
        if (library)
            dlclose(library);
    }
    bool ok() const { return create && destroy && convert; }
};

// Both converters get the same YUYV buffer and their BGR output must match exactly: first on a
// built pattern, then on two rounds of random bytes. The other tests lean on this one, since their
// YUYV reference is made by convertYuyvRows() itself.
TEST(YuyvConversion, IsByteForByteLibv4lconvertsOnEveryValue)
{
    V4lConvert lib;
    if (!lib.ok())
        GTEST_SKIP() << "libv4lconvert.so.0 cannot be loaded";
    const QString path = QStringLiteral("/varno-test/yuyv-reference");
    SimulatedCameraOptions o;
    o.offerBgr3 = false;
    o.offerMjpeg = false;
    // Registration must come before the open: syscall() looks the path up in the registry and
    // hands an unknown one to the kernel.
    auto camera = SimulatedCameraRegistry::add(path, o, SimulatedCameraAccess::SystemCalls);
    // libv4lconvert asks the device what it is once; the call goes through
    // this program's syscall() to the simulated camera.
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path.toLocal8Bit().constData(), O_RDWR));
    ASSERT_GE(fd, 0);
    void* data = lib.create(fd);
    ASSERT_NE(data, nullptr);

    // Every Y with every U and V, and random frames on top.
    const int width = 512, height = 256;
    // Four bytes, Y U Y V, describe two pixels. The 512 * 256 * 2 = 262144 bytes therefore hold
    // 65536 groups, as many as there are pairs of U and V.
    std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(width) * height * 2);
    for (std::size_t i = 0; i < yuyv.size() / 4; ++i) {
        const std::size_t uv = i % 65536;
        yuyv[4 * i] = static_cast<std::uint8_t>(i / 65536 * 37 + uv);
        // U is the low byte of the group's number and V, two lines down, the high byte, so each
        // pair occurs once. Group 4660 (0x1234) has U = 0x34 and V = 0x12.
        yuyv[4 * i + 1] = static_cast<std::uint8_t>(uv & 0xFF);
        yuyv[4 * i + 2] = static_cast<std::uint8_t>(255 - (i % 256));
        yuyv[4 * i + 3] = static_cast<std::uint8_t>(uv >> 8);
    }
    // The fixed seed makes the random rounds the same in every run, so a failure can be
    // reproduced.
    std::mt19937 rng(3);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Round 0 keeps the pattern built above; the later rounds overwrite the buffer in place.
        if (round > 0)
            for (auto& b : yuyv)
                b = static_cast<std::uint8_t>(rng());
        v4l2_format src{};
        src.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        src.fmt.pix.width = width;
        src.fmt.pix.height = height;
        src.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        src.fmt.pix.bytesperline = width * 2;
        src.fmt.pix.sizeimage = static_cast<std::uint32_t>(yuyv.size());
        // Copying src keeps type, width and height equal, so the two formats differ in pixel
        // layout and its sizes alone. Rows have no padding: 1024 bytes in, 1536 bytes out.
        v4l2_format dst = src;
        dst.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        dst.fmt.pix.bytesperline = width * 3;
        dst.fmt.pix.sizeimage = static_cast<std::uint32_t>(width) * height * 3;
        std::vector<std::uint8_t> want(dst.fmt.pix.sizeimage);
        // The return value is the number of bytes written, so anything but the full 393216 is a
        // failed conversion, and comparing would be pointless.
        ASSERT_EQ(lib.convert(data, &src, &dst, yuyv.data(), static_cast<int>(yuyv.size()), want.data(),
                              static_cast<int>(want.size())),
                  static_cast<int>(want.size()));
        std::vector<std::uint8_t> got(want.size());
        const RowSpan all[1] = {{0, height}};
        convertYuyvRows(yuyv.data(), static_cast<std::size_t>(width) * 2, width, all, 0, width, got.data());
        // Compared one by one so that the message names the first byte that differs. Byte 1000 is
        // pixel 333, and the remainder 1 means its green channel.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "byte " << i << " (pixel " << i / 3 << ")";
    }
    // Taken down in the reverse order of setting up: the converter was created on the descriptor,
    // and the descriptor belongs to the registered camera.
    lib.destroy(data);
    ::syscall(SYS_close, fd);
    SimulatedCameraRegistry::remove(path);
}

}  // namespace
}  // namespace varno

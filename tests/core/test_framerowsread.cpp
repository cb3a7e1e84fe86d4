// What the frame pipeline reads of a frame: a frame whose other rows and
// columns hold garbage must give the pipeline exactly the same spectrum,
// totals, noise floor and strip preview as the whole frame.
#include "core/framepipeline.h"
#include "core/framerowsread.h"
#include "core/sharedstate.h"
#include "core/stripgeometry.h"
#include "core/windowmessages.h"
#include "framerowspart.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace varno;
using testsupport::part;

namespace {

// Holds copies, not references into the shared state, because the second run resets that state
// before the two results are compared.
struct Outcome {
    std::vector<std::array<double, 7>> columns;
    std::int32_t totals[4] = {};
    double noise[3] = {};
    QImage preview;
};

struct StripCase {
    const char* name;
    int type;
    // The order is top, left, width, height. BottomRightCorner starts at row 92 and column 141, so
    // its 5 rows and 20 columns end exactly on row 96 and column 160.
    StripPositions p;  // 1-based as the up-downs hold them
    bool noise = false;
    bool flip = false;
};

// GoogleTest finds this overload by argument type and prints the case's name in a failure instead
// of the bytes of the struct.
void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

constexpr int frameWidth = 160;
constexpr int frameHeight = 96;

// Starts from a full reset, so the outcome depends on the case and the frame and not on the run
// before. The strip settings stay in the shared state on return, and the test relies on that when
// it asks which rows are read.
Outcome runPipeline(const StripCase& c, const std::vector<std::uint8_t>& frame)
{
    resetSharedState();
    stripType = c.type;
    applyStripGeometry(c.p, frameWidth, frameHeight);
    // Comes after the geometry, so that the arrays are sized for the strip just applied.
    resizeSharedArrays();
    subtractNoise = c.noise;
    flipStrip = c.flip;
    totaliserActive = true;
    Outcome out;
    out.preview = QImage(frameWidth, 60, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels. Without the fill, places the pipeline leaves undrawn
    // could differ between two runs and fail the preview comparison.
    out.preview.fill(Qt::black);
    FramePipelineIO io;
    io.peakDetect = true;
    io.horizontalFilter = true;
    io.previewStrip = true;
    io.stripPreview = &out.preview;
    processFrame(frame.data(), frameWidth, frameHeight, io);
    for (int k = 0; k < stripWidth; ++k) {
        std::array<double, 7> v{};
        for (int s = 0; s < 7; ++s)
            v[static_cast<std::size_t>(s)] = spectrum[static_cast<std::size_t>(k)][s];
        out.columns.push_back(v);
    }
    out.totals[0] = totalBlue;
    out.totals[1] = totalGreen;
    out.totals[2] = totalRed;
    out.totals[3] = totalAll;
    out.noise[0] = noiseBlue;
    out.noise[1] = noiseGreen;
    out.noise[2] = noiseRed;
    return out;
}

class FrameRowsReadByPipeline : public ::testing::TestWithParam<StripCase> {
protected:
    void SetUp() override
    {
        // A fixed clock gives both runs the same time, so nothing that depends on ticks can make
        // them differ.
        setTickSource([] { return 5000u; });
        mainWnd = &sink;
        totaliserWnd = &sink;
    }
    void TearDown() override
    {
        // Delivers events still waiting while sink is alive. The fixture's members are destroyed
        // after TearDown, and the shared window pointers refer to sink until then.
        QCoreApplication::processEvents();
        setTickSource({});
        resetSharedState();
    }
    QObject sink;
};

TEST_P(FrameRowsReadByPipeline, GarbageOutsideTheRowsReadChangesNothing)
{
    const StripCase& c = GetParam();
    // The fixed seed makes a failure repeatable. Frame bytes stay within 0 to 199, so the filler
    // 0xEE, which is 238, differs from every real byte and a stray read meets a changed value.
    std::mt19937 rng(11);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
    for (auto& b : frame)
        b = static_cast<std::uint8_t>(rng() % 200);
    const Outcome want = runPipeline(c, frame);

    // The rows read, with the strip settings applied as above.
    const FrameRowsRead read = frameRowsRead(frameWidth, frameHeight, false);
    // If the whole frame were reported as read, there would be no garbage left to test with.
    ASSERT_FALSE(read.whole);
    std::vector<std::uint8_t> spoiled(frame.size(), 0xEE);
    for (const RowSpan& s : read.rows) {
        ASSERT_LT(s.first, s.end);
        for (int y = s.first; y < s.end; ++y) {
            // Byte offset of the first column read in row y, at three bytes a pixel. With y = 2
            // and left = 5 it is (2 * 160 + 5) * 3 = 975. The end of a span and the right column
            // are exclusive.
            const std::size_t at = (static_cast<std::size_t>(y) * frameWidth + read.left) * 3;
            std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), (read.right - read.left) * 3,
                        spoiled.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    const Outcome got = runPipeline(c, spoiled);
    // Stops here on a size mismatch, since the loop below indexes both vectors. The doubles are
    // compared exactly, with no tolerance, because the same input must take the same arithmetic.
    ASSERT_EQ(got.columns.size(), want.columns.size());
    for (std::size_t k = 0; k < want.columns.size(); ++k)
        ASSERT_EQ(got.columns[k], want.columns[k]) << "column " << k;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got.totals[i], want.totals[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(got.noise[i], want.noise[i]);
    EXPECT_EQ(got.preview, want.preview);
}

// The strips lie inside the frame, on its edges and beyond them: PastTheBottomAndRight starts at
// row 94 of 96 with 10 rows. The case names become part of the test names, so they must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    , FrameRowsReadByPipeline,
    ::testing::Values(StripCase{"Middle", 0, {40, 30, 100, 12}},
                      StripCase{"TopLeftCorner", 0, {1, 1, 20, 5}},
                      StripCase{"BottomRightCorner", 0, {frameHeight - 4, frameWidth - 19, 20, 5}},
                      StripCase{"PastTheBottomAndRight", 0, {frameHeight - 2, frameWidth - 5, 30, 10}},
                      StripCase{"AboveTheTopAndLeft", 0, {-3, -7, 30, 10}},
                      StripCase{"OneRow", 0, {50, 1, frameWidth, 1}},
                      StripCase{"NoiseRowToo", 0, {10, 5, 50, 8}, true},
                      StripCase{"Flipped", 0, {20, 10, 60, 9}, false, true},
                      StripCase{"RisingLine", 1, {30, 10, 120, 20}},
                      StripCase{"FallingLine", 2, {30, 10, 120, 20}, true},
                      StripCase{"LinePastTheBottom", 2, {90, 100, 100, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameRowsRead, TheLivePictureCopiedFromTheFrameReadsItAll)
{
    resetSharedState();
    stripTop = 10;
    stripHeight = 5;
    stripWidth = 20;
    EXPECT_TRUE(frameRowsRead(640, 480, true).whole);
    const FrameRowsRead strip = frameRowsRead(640, 480, false);
    EXPECT_FALSE(strip.whole);
    // Spans are half-open: top 10 with height 5 covers rows 10 to 14.
    EXPECT_EQ(strip.rows, (std::vector<RowSpan>{{10, 15}}));
    EXPECT_EQ(strip.left, 0);
    EXPECT_EQ(strip.right, 20);
    resetSharedState();
}

TEST(FrameRowsRead, CoversOnlyWhatItHolds)
{
    FrameRowsRead whole;
    const FrameRowsRead strip = part({{10, 20}, {30, 31}}, 5, 50);
    EXPECT_TRUE(whole.covers(strip));
    EXPECT_FALSE(strip.covers(whole));
    EXPECT_TRUE(strip.covers(strip));
    EXPECT_TRUE(strip.covers(part({{12, 15}, {30, 31}}, 5, 50)));
    // A part without rows is covered even though its column 0 lies left of the strip's 5.
    EXPECT_TRUE(strip.covers(part({}, 0, 0)));
    EXPECT_FALSE(strip.covers(part({{12, 21}}, 5, 50)));   // one row past
    EXPECT_FALSE(strip.covers(part({{20, 30}}, 5, 50)));   // between the spans
    EXPECT_FALSE(strip.covers(part({{12, 15}}, 4, 50)));   // a column to the left
    EXPECT_FALSE(strip.covers(part({{12, 15}}, 5, 51)));   // and to the right
}

}  // namespace

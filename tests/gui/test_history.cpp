/*
 * Checks pushHistory, which takes the shared spectrum, writes it as a new line at the top of a
 * waterfall picture and stores a copy at the front of the history ring. Each test fills the
 * spectrum with values derived from a base number, pushes once or more, then compares raw picture
 * bytes or ring entries with what that base predicts. The spectrum, ring and strip width are
 * shared state, so the fixture resets them around every test.
 */
#include "core/sharedstate.h"
#include "gui/historyring.h"

#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace varno;

namespace {

class HistoryPush : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        stripWidth = 4;
        // Must follow the width change: the arrays are sized from stripWidth, here to 5 columns,
        // one more than the strip.
        resizeSharedArrays();
        fall = QImage(4, 50, QImage::Format_RGB32);
        // A grey that no pushed line here produces, so untouched rows can be told from written
        // ones.
        fall.fill(QColor(3, 3, 3));
    }
    void TearDown() override { resetSharedState(); }

    // Column i of the spectrum gets blue, green, red = base + i, base + 10 + i, base + 20 + i.
    static void setSpectrum(double base)
    {
        for (int i = 0; i <= stripWidth; ++i) {
            spectrum[i].fill(0.0);
            spectrum[i][slotBlue] = base + i;
            spectrum[i][slotGreen] = base + 10 + i;
            spectrum[i][slotRed] = base + 20 + i;
            spectrum[i][slotPeak] = base;  // a tag for the ring
        }
    }

    // Bytes in memory order, which for Format_RGB32 on a little-endian machine is blue, green,
    // red, then the unused fourth byte.
    std::array<std::uint8_t, 4> bytes(int x, int row) const
    {
        const std::uint8_t* p = fall.constScanLine(row) + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    QImage fall;
};

using Bytes = std::array<std::uint8_t, 4>;

TEST_F(HistoryPush, NewLineFillsTheTopTwoRowsAndOlderRowsMoveDownByOne)
{
    setSpectrum(100);
    pushHistory(fall, false);
    EXPECT_EQ(bytes(0, 0), (Bytes{100, 110, 120, 0xFF}));
    EXPECT_EQ(bytes(3, 1), (Bytes{103, 113, 123, 0xFF}));
    EXPECT_EQ(bytes(3, 2), (Bytes{3, 3, 3, 0xFF}));

    setSpectrum(50);
    pushHistory(fall, false);
    EXPECT_EQ(bytes(1, 0), (Bytes{51, 61, 71, 0xFF}));
    EXPECT_EQ(bytes(1, 1), (Bytes{51, 61, 71, 0xFF}));
    // Row k shows the line pushed k − 1 pushes ago.
    EXPECT_EQ(bytes(1, 2), (Bytes{101, 111, 121, 0xFF}));
    // The first push filled rows 0 and 1, yet only one copy survives the second: old row 1 is now
    // row 2, and row 3 holds the old row 2, still grey.
    EXPECT_EQ(bytes(1, 3), (Bytes{3, 3, 3, 0xFF}));
    EXPECT_EQ(bytes(1, 49), (Bytes{3, 3, 3, 0xFF}));
}

// With a dark spectrum taken off, noise leaves some columns a little below
// zero: black in the waterfall, not the bright low byte of -1.
TEST_F(HistoryPush, ValuesBelowZeroAreBlack)
{
    setSpectrum(-12.4);  // blue -12.4 .. -9.4, green -2.4 .. 0.6, red 7.6 ..
    pushHistory(fall, false);
    EXPECT_EQ(bytes(0, 0), (Bytes{0, 0, 8, 0xFF}));
    EXPECT_EQ(bytes(3, 0), (Bytes{0, 1, 11, 0xFF}));
}

TEST_F(HistoryPush, FourthByteIsLeftAlone)
{
    for (int y = 0; y < fall.height(); ++y)
        for (int x = 0; x < fall.width(); ++x)
            fall.scanLine(y)[x * 4 + 3] = 0x5A;
    setSpectrum(7);
    pushHistory(fall, false);
    EXPECT_EQ(bytes(2, 0)[3], 0x5A);
    EXPECT_EQ(bytes(2, 1)[3], 0x5A);
}

TEST_F(HistoryPush, ValuesAreRoundedHalfToEvenAndCutToTheirLowByte)
{
    struct Case {
        double value;
        std::uint8_t byte;
    };
    // 12.5 and 13.5 both go to the even neighbour. 255.5 rounds to 256, whose low byte is 0, and
    // 300 leaves 300 - 256 = 44.
    for (const Case& c : {Case{12.5, 12}, Case{13.5, 14}, Case{254.6, 255}, Case{255.5, 0},
                          Case{300.0, 44}, Case{256.5, 0}, Case{1e-16, 0}}) {
        spectrum[0][slotBlue] = c.value;
        pushHistory(fall, false);
        EXPECT_EQ(bytes(0, 0)[0], c.byte) << c.value;
    }
}

TEST_F(HistoryPush, RingKeepsTheLast51SpectraNewestFirst)
{
    // Nine pushes more than the ring holds, so bases 1 to 9 drop out and history[50] ends with
    // base 10.
    for (int n = 1; n <= 60; ++n) {
        setSpectrum(n);
        pushHistory(fall, false);
    }
    for (int j = 0; j <= 50; ++j) {
        ASSERT_EQ(history[j].size(), 5u);
        EXPECT_EQ(history[j][2][slotPeak], 60.0 - j) << j;
        EXPECT_EQ(history[j][4][slotRed], 60.0 - j + 24) << j;  // every slot and column moves
    }
}

TEST_F(HistoryPush, FrozenDisplayPushesNothing)
{
    setSpectrum(100);
    pushHistory(fall, false);
    const QImage before = fall.copy();
    setSpectrum(30);
    pushHistory(fall, true);
    EXPECT_EQ(fall, before);
    EXPECT_EQ(history[0][0][slotPeak], 100.0);
    // Still zero from the reset; a second push would have moved the 100 here.
    EXPECT_EQ(history[1][0][slotPeak], 0.0);
}

TEST_F(HistoryPush, WaterfallNarrowerThanTheStripIsWrittenOnlyWithinItself)
{
    // The picture stays 4 pixels wide, so columns 4 and up have no pixel but must still reach the
    // ring.
    stripWidth = 8;
    resizeSharedArrays();
    setSpectrum(40);
    pushHistory(fall, false);
    EXPECT_EQ(bytes(3, 0), (Bytes{43, 53, 63, 0xFF}));
    EXPECT_EQ(history[0][7][slotBlue], 47.0);
}

}  // namespace

#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "messagerecorder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace varno;

namespace {

class SharedState : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }
    void TearDown() override { resetSharedState(); }

    static void setStrip(int width, int height)
    {
        stripWidth = width;
        stripHeight = height;
        resizeSharedArrays();
    }
};

TEST_F(SharedState, ArraysHaveOneSpareColumnAndRow)
{
    setStrip(600, 7);
    EXPECT_EQ(spectrum.size(), 601u);
    EXPECT_EQ(relativeBase.size(), 601u);
    EXPECT_EQ(referenceWave.size(), 601u);
    for (const auto& line : history)
        EXPECT_EQ(line.size(), 601u);
    ASSERT_EQ(stripPixels.size(), 8u);
    for (const auto& row : stripPixels)
        EXPECT_EQ(row.size(), 601u);
}

TEST_F(SharedState, ShrinkKeepsSpareValueAndRegrowZeroesTheRest)
{
    setStrip(600, 5);
    for (int k = 0; k <= 600; ++k) {
        relativeBase[k].fill(7.0);
        referenceWave[k] = 9.0;
        for (auto& line : history)
            line[k].fill(3.0);
    }
    setStrip(400, 5);
    setStrip(600, 5);
    // Column 400 was the spare element of the narrow strip: never cleared.
    EXPECT_EQ(relativeBase[400][slotRed], 7.0);
    EXPECT_EQ(referenceWave[400], 9.0);
    EXPECT_EQ(history[50][400][slotMax], 3.0);
    for (int k = 401; k <= 600; ++k) {
        EXPECT_EQ(relativeBase[k][slotBlue], 0.0) << k;
        EXPECT_EQ(referenceWave[k], 0.0) << k;
        EXPECT_EQ(history[0][k][slotPeak], 0.0) << k;
    }
    // Leading columns keep their values.
    EXPECT_EQ(relativeBase[0][slotMean], 7.0);
}

TEST_F(SharedState, ControlValueMarker)
{
    struct Case {
        std::int32_t value;
        bool set;
    };
    for (const Case& c : {Case{controlNotSet, false}, Case{-1000000, false}, Case{-999999, true},
                          Case{0, true}, Case{255, true}})
        EXPECT_EQ(controlValueIsSet(c.value), c.set) << c.value;
}

TEST(WindowMessages, PostedCodesArriveInOrderAndOnlyForTheirIdentifier)
{
    testsupport::MessageRecorder main(msgMain);
    postMessage(&main, MainRequest::RedrawGraph);
    postMessage(&main, MainRequest::LayoutGraph);
    postMessage(&main, CameraRequest::DisconnectIfConnected);  // another window's identifier: not for this one
    postMessage(&main, MainRequest::LayoutAfterPause);
    postMessage(nullptr, MainRequest::RebuildSavedConfigMenu);  // a window that does not exist yet: dropped
    EXPECT_TRUE(main.codes.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(main.codes, (std::vector<int>{1, 2, 22}));
}

TEST(WindowMessages, SendRunsTheHandlerBeforeReturning)
{
    testsupport::MessageRecorder camera(msgCamera);
    sendMessage(&camera, CameraRequest::ReleaseCapture);
    EXPECT_EQ(camera.codes, (std::vector<int>{11}));
}

TEST(WindowMessages, WaitDispatchesUntilTheTickPassesTheDeadline)
{
    struct Case {
        std::uint32_t start;
        int ms;
        std::uint32_t ticksNeeded;  // reads of the clock after the start one
    };
    // The deadline is exclusive; below 1 counts as 1; the wait survives
    // the 2^32 wrap of the tick.
    for (const Case& c : {Case{1000, 200, 201}, Case{5, 0, 2}, Case{5, -7, 2},
                          Case{0xFFFFFFF0u, 32, 33}}) {
        std::uint32_t now = c.start;
        std::uint32_t reads = 0;
        setTickSource([&] {
            ++reads;
            return now + (reads - 1);
        });
        testsupport::MessageRecorder main(msgMain);
        postMessage(&main, MainRequest::LayoutGraph);
        waitWithMessages(c.ms);
        EXPECT_EQ(main.codes, (std::vector<int>{2}));
        EXPECT_EQ(reads - 1, c.ticksNeeded) << c.start << " " << c.ms;
        setTickSource({});
    }
}

}  // namespace

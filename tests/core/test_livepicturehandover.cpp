// The live picture made ahead from a driver buffer: which frames give one,
// its pixels, and that the frame handler gets it only for the frame being
// delivered.
#include "core/livepicturehandover.h"
#include "core/pixelrows.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace varno;

namespace {

// A driver buffer of width × height three-byte pixels, rows stride bytes
// apart, the padding bytes 0xFF, held in a vector of exactly bufferBytes so
// that any read past it is caught.
struct DriverBuffer {
    DriverBuffer(int w, int h, std::size_t rowStride, unsigned seed, std::size_t extra = 0)
        : width(w), height(h), stride(rowStride), bytes(rowStride * static_cast<std::size_t>(h) + extra, 0xFF)
    {
        std::mt19937 random(seed);
        for (int y = 0; y < h; ++y)
            for (std::size_t i = 0; i < static_cast<std::size_t>(w) * 3; ++i)
                bytes[static_cast<std::size_t>(y) * stride + i] = static_cast<std::uint8_t>(random());
    }
    // Pixel i counted over the packed rows.
    QRgb pixel(int i) const
    {
        const std::uint8_t* p = &bytes[static_cast<std::size_t>(i / width) * stride + static_cast<std::size_t>(i % width) * 3];
        return qRgb(p[2], p[1], p[0]);
    }
    void prepareIn(LivePictureHandOver& h, std::size_t bufferBytes) const
    {
        h.prepare(bytes.data(), width, height, stride, bufferBytes);
    }
    void prepareIn(LivePictureHandOver& h) const { prepareIn(h, bytes.size()); }

    int width, height;
    std::size_t stride;
    std::vector<std::uint8_t> bytes;
};

QImage greenPicture(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage p(size, format);
    p.fill(QColor(0, 128, 0));
    return p;
}

// Every pixel of the picture is frame pixel i (counted row by row in the
// picture's own shape), opaque.
void expectFramePixels(const QImage& picture, const DriverBuffer& frame)
{
    ASSERT_EQ(picture.format(), QImage::Format_RGB32);
    for (int i = 0; i < picture.width() * picture.height(); ++i) {
        const int x = i % picture.width(), y = i / picture.width();
        ASSERT_EQ(reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x], frame.pixel(i) | 0xFF000000u)
            << "pixel " << x << "," << y;
    }
}

TEST(LivePictureHandOver, MadeOnlyForFramesThePictureCanTake)
{
    struct Case {
        const char* name;
        QSize asked;          // empty: none asked for
        int width, height;    // of the frame
        std::size_t padding;  // bytes after each row
        std::size_t shortBy;  // the buffer ends this many bytes early
        bool made;
    };
    const Case cases[] = {
        {"same shape, sixteen pixels and a rest per row", QSize(37, 5), 37, 5, 0, 0, true},
        {"other shape, same pixel count: pixel i to pixel i", QSize(5, 37), 37, 5, 0, 0, true},
        {"one long row", QSize(185, 1), 37, 5, 0, 0, true},
        {"padded rows, same shape", QSize(37, 5), 37, 5, 13, 0, true},
        {"padded rows, last row without its padding", QSize(37, 5), 37, 5, 13, 13, true},
        {"padded rows, other shape", QSize(5, 37), 37, 5, 13, 0, false},
        {"nothing asked for", QSize(), 37, 5, 0, 0, false},
        {"other pixel count", QSize(37, 6), 37, 5, 0, 0, false},
        {"buffer shorter than the frame", QSize(37, 5), 37, 5, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePictureHandOver handOver;
        handOver.request(c.asked);
        EXPECT_EQ(handOver.requested(), c.asked);
        const DriverBuffer frame(c.width, c.height, static_cast<std::size_t>(c.width) * 3 + c.padding, 3);
        frame.prepareIn(handOver, frame.bytes.size() - c.shortBy);
        EXPECT_EQ(handOver.picturesMade(), c.made ? 1u : 0u);
        const QSize pictureSize = c.asked.isEmpty() ? QSize(c.width, c.height) : c.asked;
        QImage picture = greenPicture(pictureSize);
        const QImage before = picture.copy();
        ASSERT_EQ(handOver.takeInto(picture), c.made);
        if (c.made)
            expectFramePixels(picture, frame);
        else
            EXPECT_EQ(picture, before);
    }
}

TEST(LivePictureHandOver, HowAPictureShowsAFrame)
{
    struct Case {
        int width, height, pictureWidth, pictureHeight;
        int reduction;
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1080, 1},
        {37, 5, 5, 37, 1},      // same pixel count: pixel i to pixel i
        {1920, 1080, 960, 540, 2},
        {1280, 720, 426, 240, 3},  // each side divided and rounded down
        {1281, 721, 640, 360, 2},
        {1920, 1080, 960, 541, 0},
        {1920, 1080, 961, 540, 0},
        {1920, 1080, 640, 540, 0},  // the sides reduced unequally
        {1920, 1080, 1921, 1080, 0},
        {1920, 1080, 0, 0, 0},
        {0, 0, 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(liveReductionOf(c.width, c.height, c.pictureWidth, c.pictureHeight), c.reduction)
            << c.width << "x" << c.height << " as " << c.pictureWidth << "x" << c.pictureHeight;
}

// Asked for at the size a window shows the frame reduced, the picture is
// made of the n × n blocks' means, from padded rows too, and never reads a
// row the frame does not have.
TEST(LivePictureHandOver, PictureShownReducedIsMadeOfBlockMeans)
{
    struct Case {
        const char* name;
        int width, height;
        std::size_t padding;
        int n;
    };
    const Case cases[] = {
        {"by two, sixteen pixels and a rest per row", 75, 11, 0, 2},
        {"by two, padded rows", 75, 11, 13, 2},
        {"by three, the last row and column left out", 37, 8, 0, 3},
        {"by eight", 64, 16, 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DriverBuffer frame(c.width, c.height, static_cast<std::size_t>(c.width) * 3 + c.padding, 9);
        const QSize size(c.width / c.n, c.height / c.n);
        LivePictureHandOver handOver;
        handOver.request(size);
        // The buffer ends where the frame's last row does.
        frame.prepareIn(handOver, frame.bytes.size() - c.padding);
        QImage picture = greenPicture(size);
        ASSERT_TRUE(handOver.takeInto(picture));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                int sum[3] = {0, 0, 0};
                for (int dy = 0; dy < c.n; ++dy)
                    for (int dx = 0; dx < c.n; ++dx)
                        for (int k = 0; k < 3; ++k)
                            sum[k] += frame.bytes[static_cast<std::size_t>(y * c.n + dy) * frame.stride
                                                  + static_cast<std::size_t>(x * c.n + dx) * 3 + static_cast<std::size_t>(k)];
                const int count = c.n * c.n;
                const QRgb want = qRgb((sum[2] + count / 2) / count, (sum[1] + count / 2) / count,
                                       (sum[0] + count / 2) / count);
                ASSERT_EQ(reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x], want) << x << "," << y;
            }
    }
}

// The frame handler takes the picture of the frame being delivered, once,
// and only into a picture of the same size and format; after the delivery
// it is gone, so a later frame the capture thread did not make a picture
// of never shows an older one.
TEST(LivePictureHandOver, TakenOnlyDuringTheDeliveryOfItsFrame)
{
    const QSize size(40, 6);
    const DriverBuffer frame(40, 6, 120, 5);
    struct Case {
        const char* name;
        QSize pictureSize;
        QImage::Format format;
        bool deliveredFirst;  // the delivery ended before the take
        bool taken;
    };
    const Case cases[] = {
        {"during the delivery", size, QImage::Format_RGB32, false, true},
        {"after the delivery", size, QImage::Format_RGB32, true, false},
        {"picture of another size", QSize(6, 40), QImage::Format_RGB32, false, false},
        {"picture of another format", size, QImage::Format_BGR888, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePictureHandOver handOver;
        handOver.request(size);
        frame.prepareIn(handOver);
        if (c.deliveredFirst)
            handOver.deliveryDone();
        QImage picture = greenPicture(c.pictureSize, c.format);
        EXPECT_EQ(handOver.takeInto(picture), c.taken);
        if (c.taken) {
            expectFramePixels(picture, frame);
            QImage again = greenPicture(size);
            EXPECT_FALSE(handOver.takeInto(again)) << "taken twice";
        }
    }
}

// Two pictures take turns: each frame is written whole into the one the
// window showed before, so nothing of an older frame survives in it, and
// the window's picture is never written while it is shown.
TEST(LivePictureHandOver, EachFrameWhollyReplacesTheOneBefore)
{
    const QSize size(21, 4);
    LivePictureHandOver handOver;
    handOver.request(size);
    QImage picture = greenPicture(size);
    std::vector<const uchar*> storage;
    for (unsigned n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const DriverBuffer frame(21, 4, 63, 100 + n);
        const QImage shown = picture;  // what the window holds meanwhile
        frame.prepareIn(handOver);
        EXPECT_EQ(picture, shown) << "the shown picture was written";
        ASSERT_TRUE(handOver.takeInto(picture));
        handOver.deliveryDone();
        expectFramePixels(picture, frame);
        storage.push_back(picture.constBits());
    }
    // Swapped, not copied: the pictures alternate between two buffers.
    EXPECT_NE(storage[1], storage[2]);
    EXPECT_EQ(storage[2], storage[4]);
}

TEST(LivePictureHandOver, StopAsksForNothing)
{
    LivePictureHandOver handOver;
    handOver.request(QSize(40, 6));
    handOver.stop();
    EXPECT_TRUE(handOver.requested().isEmpty());
    const DriverBuffer frame(40, 6, 120, 9);
    frame.prepareIn(handOver);
    EXPECT_EQ(handOver.picturesMade(), 0u);
}

}  // namespace

#include "core/framepipeline.h"

#include "core/sharedstate.h"
#include "core/windowmessages.h"

#include <QChar>

#include <algorithm>
#include <bit>
#include <cstring>

namespace varno {

namespace {

constexpr std::uint8_t blackPixel[3] = {0, 0, 0};

// Read access to one frame. Every pixel asked for outside the frame comes
// back black, so a strip that reaches past an edge still shows the part that
// lies inside and never reads beyond the buffer.
class FrameView {
public:
    FrameView(const std::uint8_t* data, int width, int height)
    {
        if (data != nullptr && width > 0 && height > 0) {
            data_ = data;
            width_ = width;
            height_ = height;
        }
    }

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }

    const std::uint8_t* at(std::int64_t row, std::int64_t column) const
    {
        if (row < 0 || row >= height_ || column < 0 || column >= width_)
            return blackPixel;
        return data_ + (row * width_ + column) * 3;
    }

    const std::uint8_t* atByteOffset(std::int64_t offset) const
    {
        if (offset < 0 || offset > width_ * height_ * 3 - 3)
            return blackPixel;
        return data_ + offset;
    }

    const std::uint8_t* row(std::int64_t r) const { return data_ + r * width_ * 3; }

private:
    const std::uint8_t* data_ = nullptr;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
};

bool isLineType() { return stripType == 1 || stripType == 2; }

// Hands out the frame pixel of every column of one strip row, working out
// once per row which columns lie inside the frame.
class StripSampler {
public:
    explicit StripSampler(const FrameView& frame)
        : frame_(frame), line_(isLineType()), left_(stripLeft), top_(stripTop)
    {
    }

    // f(k, pixel) for k = 0 .. width − 1, in ascending order.
    template<class F>
    void forEachInRow(int j, int width, F&& f) const
    {
        if (line_) {
            // The offsets table ends at index lineOffsetCount − 1; a wider
            // line has no sampled pixel beyond it.
            const int sampled = std::min(width, lineOffsetCount);
            for (int k = 0; k < sampled; ++k)
                f(k, frame_.atByteOffset(lineOffsets[static_cast<std::size_t>(k)]));
            for (int k = sampled; k < width; ++k)
                f(k, blackPixel);
            return;
        }
        const std::int64_t y = top_ + j;
        if (y < 0 || y >= frame_.height()) {
            for (int k = 0; k < width; ++k)
                f(k, blackPixel);
            return;
        }
        const int first = static_cast<int>(std::clamp<std::int64_t>(-left_, 0, width));
        const int last = static_cast<int>(std::clamp<std::int64_t>(frame_.width() - left_, first, width));
        int k = 0;
        for (; k < first; ++k)
            f(k, blackPixel);
        const std::uint8_t* p = frame_.row(y) + (left_ + first) * 3;
        for (; k < last; ++k, p += 3)
            f(k, p);
        for (; k < width; ++k)
            f(k, blackPixel);
    }

private:
    const FrameView& frame_;
    bool line_;
    std::int64_t left_;
    std::int64_t top_;
};

void putPixel(std::uint8_t* dst, const std::uint8_t* src)
{
    // The fourth byte of a bitmap pixel is never written.
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

bool isWritable32BitPicture(const QImage* picture)
{
    return picture != nullptr && !picture->isNull() && picture->depth() == 32;
}

// The spectrum can only be computed into arrays that hold the whole strip;
// between a change of the strip settings and their application they may not.
bool sharedArraysHoldStrip(int width, int height)
{
    if (width < 1 || height < 1)
        return false;
    if (spectrum.size() < static_cast<std::size_t>(width)
        || stripPixels.size() < static_cast<std::size_t>(height))
        return false;
    for (int j = 0; j < height; ++j)
        if (stripPixels[static_cast<std::size_t>(j)].size() < static_cast<std::size_t>(width))
            return false;
    return true;
}

// Each column takes the mean of itself and its two neighbours on either
// side; the left neighbours are already smoothed, so the filter drags a
// little to the right, as the displayed wave always has.
void smoothInPlace(int width, int slot)
{
    if (width < 5)
        return;
    for (int l = 2; l <= width - 3; ++l) {
        spectrum[l][slot] = 0.2 * spectrum[l + 2][slot] + 0.2 * spectrum[l + 1][slot]
                            + 0.2 * spectrum[l - 2][slot] + 0.2 * spectrum[l - 1][slot]
                            + 0.2 * spectrum[l][slot];
    }
}

void copyToLivePicture(const FrameView& frame, QImage& picture)
{
    // Pixel i of the frame goes to pixel i of the picture; only the pixel
    // counts have to agree, not the shapes.
    const std::uint8_t* src = frame.row(0);
    const int width = picture.width();
    const int height = picture.height();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = picture.scanLine(y);
        int x = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Whole 32-bit words: the frame's three bytes plus the picture's
            // own fourth byte. The word read from the frame reaches one byte
            // into the next pixel, so the frame's very last pixel goes the
            // slow way.
            const int words = y + 1 < height ? width : width - 1;
            for (; x < words; ++x, dst += 4, src += 3) {
                std::uint32_t s, d;
                std::memcpy(&s, src, 4);
                std::memcpy(&d, dst, 4);
                d = (d & 0xFF000000u) | (s & 0x00FFFFFFu);
                std::memcpy(dst, &d, 4);
            }
        }
        for (; x < width; ++x, dst += 4, src += 3)
            putPixel(dst, src);
    }
}

void computeSpectrum(const FrameView& frame, double scale, const FramePipelineIO& io)
{
    const int width = stripWidth;
    const int height = stripHeight;

    const StripSampler sampler(frame);
    const bool flip = flipStrip;
    for (int j = 0; j < height; ++j) {
        TStripPixel* row = stripPixels[static_cast<std::size_t>(flip ? height - 1 - j : j)].data();
        if (flip)
            sampler.forEachInRow(j, width, [row, width](int k, const std::uint8_t* p) {
                TStripPixel& d = row[width - 1 - k];
                d[0] = p[0];
                d[1] = p[1];
                d[2] = p[2];
            });
        else
            sampler.forEachInRow(j, width, [row](int k, const std::uint8_t* p) {
                TStripPixel& d = row[k];
                d[0] = p[0];
                d[1] = p[1];
                d[2] = p[2];
            });
    }
    stripPixelCount = static_cast<std::int32_t>(static_cast<std::int64_t>(width) * height);

    // The column sums are taken in integers: whole bytes add up exactly, and
    // adding the total to the start value 1e-16 gives the very double that
    // adding the bytes one by one to it would (1e-16 is lost as soon as the
    // sum reaches 1). The tiny start keeps a column of black pixels strictly
    // positive.
    static std::vector<std::uint64_t> columnSums;  // blue, green, red per column
    columnSums.assign(static_cast<std::size_t>(width) * 3, 0);
    std::uint64_t* sums = columnSums.data();
    for (int j = 0; j < height; ++j) {
        const TStripPixel* row = stripPixels[static_cast<std::size_t>(j)].data();
        for (int k = 0; k < width; ++k) {
            sums[3 * k] += row[k][0];
            sums[3 * k + 1] += row[k][1];
            sums[3 * k + 2] += row[k][2];
        }
    }
    std::uint64_t sumBlue = 0, sumGreen = 0, sumRed = 0;
    TSpectrumColumn* columns = spectrum.data();
    for (int k = 0; k < width; ++k) {
        columns[k][slotBlue] = 1e-16 + static_cast<double>(sums[3 * k]);
        columns[k][slotGreen] = 1e-16 + static_cast<double>(sums[3 * k + 1]);
        columns[k][slotRed] = 1e-16 + static_cast<double>(sums[3 * k + 2]);
        sumBlue += sums[3 * k];
        sumGreen += sums[3 * k + 1];
        sumRed += sums[3 * k + 2];
    }
    // Stored modulo 2^32 like the 32-bit counters they are.
    if (!totaliserActive)
        sumBlue = sumGreen = sumRed = 0;
    totalBlue = static_cast<std::int32_t>(sumBlue);
    totalGreen = static_cast<std::int32_t>(sumGreen);
    totalRed = static_cast<std::int32_t>(sumRed);
    totalAll = static_cast<std::int32_t>(static_cast<std::uint32_t>(totalRed)
                                         + static_cast<std::uint32_t>(totalGreen)
                                         + static_cast<std::uint32_t>(totalBlue));

    // Row H − 3 lies below the rainbow on the sensor and sees only the dark
    // level. A frame too low to have that row has no measurable floor.
    if (subtractNoise && frame.width() > 0) {
        noiseBlue = noiseGreen = noiseRed = 0.0;
        if (frame.height() >= 3) {
            const std::uint8_t* p = frame.row(frame.height() - 3);
            for (std::int64_t x = 0; x < frame.width(); ++x, p += 3) {
                noiseBlue += p[0];
                noiseGreen += p[1];
                noiseRed += p[2];
            }
            const double w = static_cast<double>(frame.width());
            noiseBlue /= w;
            noiseGreen /= w;
            noiseRed /= w;
        }
    }

    const double a = aggressiveFilter ? 0.95 : 0.8;
    const double b = aggressiveFilter ? 0.025 : 0.1;
    for (int k = 0; k < width; ++k) {
        auto& c = spectrum[static_cast<std::size_t>(k)];
        double& v0 = c[slotBlue];
        double& v1 = c[slotGreen];
        double& v2 = c[slotRed];
        v0 *= scale;
        v1 *= scale;
        v2 *= scale;
        if (levelCut > 0) {
            for (double* v : {&v0, &v1, &v2})
                if (*v < levelCut)
                    *v = 1.0;
        }
        if (subtractNoise) {
            v0 = std::max(v0 - noiseBlue, 0.0);
            v1 = std::max(v1 - noiseGreen, 0.0);
            v2 = std::max(v2 - noiseRed, 0.0);
        }
        c[slotMean] = (v0 + v1 + v2) * 0.333333333;
        c[slotMax] = v1;
        if (v0 > c[slotMax])
            c[slotMax] = v0;
        if (v2 > c[slotMax])
            c[slotMax] = v2;
        c[slotFiltered] = c[slotFiltered] * a + c[slotMax] * b + c[slotMean] * b;
    }

    if (io.horizontalFilter)
        smoothInPlace(width, slotFiltered);

    if (io.peakDetect) {
        for (int k = 0; k < width; ++k) {
            auto& c = spectrum[static_cast<std::size_t>(k)];
            c[slotPeak] = c[slotPeak] * 0.5 + c[slotFiltered] * 0.5;
        }
        for (int pass = 0; pass < 5; ++pass)
            smoothInPlace(width, slotPeak);
    }

    postMessage(mainWnd.data(), MainRequest::RedrawGraph);
    if (totaliserActive)
        postMessage(totaliserWnd.data(), TotaliserRequest::ShowTotals);
}

void copyToStripPreview(const FrameView& frame, QImage& preview)
{
    // The preview shows the frame as it is, never mirrored; the line types
    // repeat their one row four times so that it can be seen.
    const int rows = std::min(isLineType() ? 4 : stripHeight, preview.height());
    const int columns = std::min(stripWidth, preview.width());
    const StripSampler sampler(frame);
    for (int j = 0; j < rows; ++j) {
        std::uint8_t* dst = preview.scanLine(j);
        sampler.forEachInRow(j, columns,
                             [dst](int k, const std::uint8_t* p) { putPixel(dst + 4 * k, p); });
    }
}

}  // namespace

QString videoInfoText(int width, int height, double fps, int stripW, int stripH)
{
    const QChar times(0x00D7);
    return QString::asprintf("Video size: %d", width) + times
           + QString::asprintf("%d px   %.1f fps   Strip size: %d", height, fps, stripW) + times
           + QString::asprintf("%d px", stripH);
}

void processFrame(const std::uint8_t* frame, int width, int height, const FramePipelineIO& io)
{
    const FrameView view(frame, width, height);

    const std::uint32_t now = tickCount();
    const std::int64_t elapsed = static_cast<std::int64_t>(now) - lastFrameTick;
    // Two frames within one millisecond (or a clock that wrapped) give no
    // rate; the last measured one stays on display.
    if (elapsed > 0)
        framesPerSecond = 1.0 / (static_cast<double>(elapsed) * 0.001);
    lastFrameTick = now;

    if (io.setVideoInfo)
        io.setVideoInfo(videoInfoText(width, height, framesPerSecond, stripWidth, stripHeight));
    if (io.setWidthMaximum)
        io.setWidthMaximum(width);

    const int scaleHeight = stripHeight;
    const double scale = scaleHeight > 0 ? 1.0 / scaleHeight : 0.0;

    if (io.liveVideo && isWritable32BitPicture(io.livePicture) && view.width() > 0
        && view.width() * view.height()
               == static_cast<std::int64_t>(io.livePicture->width()) * io.livePicture->height()
        && now > liveRefreshDue) {
        copyToLivePicture(view, *io.livePicture);
        if (io.drawStripMarkers)
            io.drawStripMarkers();
        liveRefreshDue = now + static_cast<std::uint32_t>(liveRefreshInterval);
    }

    if (!io.frozen && scaleHeight > 0 && sharedArraysHoldStrip(stripWidth, stripHeight))
        computeSpectrum(view, scale, io);

    if (io.previewStrip && isWritable32BitPicture(io.stripPreview))
        copyToStripPreview(view, *io.stripPreview);
}

}  // namespace varno

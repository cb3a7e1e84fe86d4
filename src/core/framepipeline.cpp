#include "core/framepipeline.h"

#include "core/konstatyapremenne.h"
#include "core/windowmessages.h"

#include <QChar>

#include <algorithm>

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

// The frame pixel that strip row j, column k stands for.
const std::uint8_t* stripSource(const FrameView& frame, int j, int k)
{
    if (isLineType()) {
        // The offsets table ends at index lineOffsetCount − 1; a wider line
        // has no sampled pixel there.
        if (k >= lineOffsetCount)
            return blackPixel;
        return frame.atByteOffset(lineOffsets[static_cast<std::size_t>(k)]);
    }
    return frame.at(static_cast<std::int64_t>(stripTop) + j, static_cast<std::int64_t>(stripLeft) + k);
}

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
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* dst = picture.scanLine(y);
        for (int x = 0; x < width; ++x, dst += 4, src += 3)
            putPixel(dst, src);
    }
}

void computeSpectrum(const FrameView& frame, double scale, const FramePipelineIO& io)
{
    const int width = stripWidth;
    const int height = stripHeight;

    totalRed = totalGreen = totalBlue = totalAll = 0;
    stripPixelCount = 0;
    // A tiny start instead of 0 keeps a column of black pixels strictly
    // positive.
    for (int k = 0; k < width; ++k) {
        spectrum[k][slotBlue] = 1e-16;
        spectrum[k][slotGreen] = 1e-16;
        spectrum[k][slotRed] = 1e-16;
    }

    for (int j = 0; j < height; ++j) {
        auto& row = stripPixels[static_cast<std::size_t>(flipStrip ? height - 1 - j : j)];
        for (int k = 0; k < width; ++k) {
            const std::uint8_t* p = stripSource(frame, j, k);
            row[static_cast<std::size_t>(flipStrip ? width - 1 - k : k)] = {p[0], p[1], p[2]};
        }
    }
    stripPixelCount = static_cast<std::int32_t>(static_cast<std::int64_t>(width) * height);

    // Wider sums, stored back modulo 2^32 like the 32-bit counters they are.
    std::int64_t sumBlue = 0, sumGreen = 0, sumRed = 0;
    for (int j = 0; j < height; ++j) {
        const auto& row = stripPixels[static_cast<std::size_t>(j)];
        for (int k = 0; k < width; ++k) {
            const TStripPixel& p = row[static_cast<std::size_t>(k)];
            auto& column = spectrum[static_cast<std::size_t>(k)];
            column[slotBlue] += p[0];
            column[slotGreen] += p[1];
            column[slotRed] += p[2];
            if (totaliserActive) {
                sumBlue += p[0];
                sumGreen += p[1];
                sumRed += p[2];
            }
        }
    }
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
            // 1.0 rather than 0 keeps the cut channels visible on the graph's
            // floor.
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

    postMessage(mainWnd.data(), msgMain, 1);
    if (totaliserActive)
        postMessage(totaliserWnd.data(), msgTotaliser, 1);
}

void copyToStripPreview(const FrameView& frame, QImage& preview)
{
    // The preview shows the frame as it is, never mirrored; the line types
    // repeat their one row four times so that it can be seen.
    const int rows = std::min(isLineType() ? 4 : stripHeight, preview.height());
    const int columns = std::min(stripWidth, preview.width());
    for (int j = 0; j < rows; ++j) {
        std::uint8_t* dst = preview.scanLine(j);
        for (int k = 0; k < columns; ++k, dst += 4)
            putPixel(dst, stripSource(frame, j, k));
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

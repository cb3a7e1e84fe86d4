#include "core/framepipeline.h"

#include "core/absorbance.h"
#include "core/livepicturehandover.h"
#include "core/pixelrows.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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

// The live picture and the strip preview may also hold the frame's own
// 24-bit pixels.
bool isWritablePicture(const QImage* picture)
{
    return isWritable32BitPicture(picture)
           || (picture != nullptr && !picture->isNull() && picture->format() == QImage::Format_BGR888);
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

// The five passes of the peak wave's smoothing at once. Pass q works two
// columns behind pass q − 1: every value it reads is then the one the
// passes run one after another would have left there (the two columns to
// its right already smoothed by pass q − 1, the two to its left by itself),
// so the results are the same to the last bit, while the five chains of
// additions, each waiting on its own previous column, overlap.
void smoothFivePassesInPlace(int width, int slot)
{
    if (width < 5)
        return;
    constexpr int passes = 5;
    const int last = width - 3;
    TSpectrumColumn* c = spectrum.data();
    for (int t = 2; t <= last + 2 * (passes - 1); ++t) {
        for (int q = 0; q < passes; ++q) {
            const int l = t - 2 * q;
            if (l < 2 || l > last)
                continue;
            c[l][slot] = 0.2 * c[l + 2][slot] + 0.2 * c[l + 1][slot] + 0.2 * c[l - 2][slot]
                         + 0.2 * c[l - 1][slot] + 0.2 * c[l][slot];
        }
    }
}

static_assert(sizeof(TStripPixel) == 3, "a strip row is its pixels' bytes one after another");

std::uint8_t* bytesOf(std::vector<TStripPixel>& row) { return reinterpret_cast<std::uint8_t*>(row.data()); }

// Strip row j of this frame, width pixels as they lie in the frame (never
// mirrored), into dst. For the Strip type the part inside the frame is one
// contiguous run of the frame row, copied whole; the rest is black.
void extractStripRow(const FrameView& frame, int j, int width, std::uint8_t* dst)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * 3;
    if (isLineType()) {
        // The offsets table ends at index lineOffsetCount − 1; a wider
        // line has no sampled pixel beyond it.
        const int sampled = std::min(width, lineOffsetCount);
        for (int k = 0; k < sampled; ++k, dst += 3) {
            const std::uint8_t* p = frame.atByteOffset(lineOffsets[static_cast<std::size_t>(k)]);
            dst[0] = p[0];
            dst[1] = p[1];
            dst[2] = p[2];
        }
        std::memset(dst, 0, static_cast<std::size_t>(width - sampled) * 3);
        return;
    }
    const std::int64_t left = stripLeft;
    const std::int64_t y = static_cast<std::int64_t>(stripTop) + j;
    if (y < 0 || y >= frame.height()) {
        std::memset(dst, 0, bytes);
        return;
    }
    const std::int64_t first = std::clamp<std::int64_t>(-left, 0, width);
    const std::int64_t last = std::clamp<std::int64_t>(frame.width() - left, first, width);
    std::memset(dst, 0, static_cast<std::size_t>(first) * 3);
    if (last > first)
        std::memcpy(dst + first * 3, frame.row(y) + (left + first) * 3, static_cast<std::size_t>(last - first) * 3);
    std::memset(dst + last * 3, 0, static_cast<std::size_t>(width - last) * 3);
}

// Adds each byte of row to the sum at the same index: blue, green and red
// of one column lie side by side in both, so one flat loop over whole rows
// sums all three channels.
template <class Sum>
void addRow(Sum* sums, const std::uint8_t* row, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        sums[i] += row[i];
}

// The same with each byte decoded first (core/cameravalues.h): linear
// counts in whole units of 1/decodedUnit.
template <class Sum>
void addDecodedRow(Sum* sums, const std::uint8_t* row, std::size_t bytes, const std::uint32_t* decoded)
{
    for (std::size_t i = 0; i < bytes; ++i)
        sums[i] += decoded[row[i]];
}

void tellStatus(const FramePipelineIO& io, const QString& text)
{
    if (io.showStatus)
        io.showStatus(text);
}

// A dark or blank spectrum belongs to the columns it was taken on: the
// moment the strip, the frame size or the camera is another, both go.
// The averaging ring starts afresh too, so that no frame of the old strip
// is mixed into the new one.
void checkIdentity(const StripIdentity& current, const FramePipelineIO& io)
{
    if (!(current == frameIdentity)) {
        frameIdentity = current;
        frameAverager.clear();
    }
    const bool darkOff = darkSpectrum.stored() && !(darkSpectrum.identity == current);
    const bool blankOff = blankSpectrum.stored() && !(blankSpectrum.identity == current);
    if (darkOff || blankOff) {
        // Only the decoding changed (the user chose other camera values):
        // the message says so rather than blame the strip.
        const auto sameButValues = [&](StripIdentity stored) {
            stored.decoding = current.decoding;
            return stored == current;
        };
        const bool valuesOnly = (!darkSpectrum.stored() || sameButValues(darkSpectrum.identity))
                                && (!blankSpectrum.stored() || sameButValues(blankSpectrum.identity));
        darkSpectrum = StoredSpectrum{};
        blankSpectrum = StoredSpectrum{};
        ratioWave.clear();
        tellStatus(io, valuesOnly ? referencesDroppedForValuesText() : referencesDroppedText());
    }
}

// Whether any pixel of the strip has a channel at 255.
bool stripClipped(int width, int height)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * 3;
    for (int j = 0; j < height; ++j) {
        const std::uint8_t* row = bytesOf(stripPixels[static_cast<std::size_t>(j)]);
        if (std::memchr(row, 255, bytes) != nullptr)
            return true;
    }
    return false;
}

// One frame for a dark or blank spectrum being taken, its channels as the
// frame gave them (not averaged, nothing subtracted).
template <class Sum>
void feedCapture(const Sum* sums, std::size_t count, double scale, int width, int height,
                 const StripIdentity& current, const FramePipelineIO& io)
{
    static std::vector<double> values;
    values.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<double>(sums[i]) * scale;
    const bool clipped = spectrumCapture.needsClipCheck() && stripClipped(width, height);
    using State = SpectrumCapture::State;
    const SpectrumCapture::Kind kind = spectrumCapture.kind();
    switch (spectrumCapture.addFrame(values.data(), count, clipped, current)) {
    case State::Done: {
        StoredSpectrum stored = spectrumCapture.take();
        const int frames = stored.frames;
        (kind == SpectrumCapture::Kind::Dark ? darkSpectrum : blankSpectrum) = std::move(stored);
        tellStatus(io, referenceStoredText(kind, frames));
        break;
    }
    case State::Clipped:
        spectrumCapture.cancel();
        tellStatus(io, blankClippedText());
        break;
    case State::Interrupted:
        spectrumCapture.cancel();
        tellStatus(io, referenceInterruptedText(kind));
        break;
    case State::Idle:
    case State::Running:
        break;
    }
}

void computeSpectrum(const FrameView& frame, double scale, const FramePipelineIO& io)
{
    const int width = stripWidth;
    const int height = stripHeight;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const CameraDecoding decoding = cameraDecodings.of(instrumentName);
    const StripIdentity current{stripLeft,
                                stripTop,
                                width,
                                height,
                                stripType,
                                flipStrip,
                                static_cast<std::int32_t>(frame.width()),
                                static_cast<std::int32_t>(frame.height()),
                                instrumentName,
                                decoding};
    checkIdentity(current, io);

    // Values the camera encodes are decoded pixel by pixel before they are
    // summed (the mean of encoded values is not the encoded mean), as whole
    // numbers of 1/decodedUnit counts: the sums stay exact and the frame
    // averager keeps them as it keeps bytes. Everything below the sums then
    // sees linear counts; the clip check still reads the strip's codes.
    // Linear values take the plain path below, table-free.
    const std::uint32_t* const decoded =
        decoding == CameraDecoding::Linear ? nullptr : fixedPointDecodingTable(decoding).data();
    const std::uint64_t pixelMaximum = decoded != nullptr ? 255u * std::uint64_t{decodedUnit} : 255u;
    if (decoded != nullptr)
        scale /= decodedUnit;

    // The column sums are taken in integers: whole bytes add up exactly, and
    // adding the total to the start value 1e-16 gives the very double that
    // adding the bytes one by one to it would (1e-16 is lost as soon as the
    // sum reaches 1). The tiny start keeps a column of black pixels strictly
    // positive. Each row is added while it is still in the cache from being
    // written, first into 16-bit sums (256 rows of bytes cannot overflow
    // them, and the compiler adds twice as many at once), which then go into
    // 32-bit sums; those hold any strip up to 16 million rows.
    static std::vector<std::uint32_t> narrowSums;
    static std::vector<std::uint16_t> blockSums;
    static std::vector<std::uint64_t> wideSums;
    const bool narrow = static_cast<std::uint64_t>(height) * pixelMaximum <= 0xFFFFFFFFu;
    constexpr int blockRows = 256;
    int rowsInBlock = 0;
    if (narrow) {
        narrowSums.assign(rowBytes, 0);
        blockSums.assign(rowBytes, 0);
    } else {
        wideSums.assign(rowBytes, 0);
    }
    const auto flushBlock = [&] {
        for (std::size_t i = 0; i < rowBytes; ++i)
            narrowSums[i] += blockSums[i];
        std::fill(blockSums.begin(), blockSums.end(), std::uint16_t{0});
        rowsInBlock = 0;
    };
    const auto addStripRow = [&](const std::uint8_t* row) {
        if (decoded != nullptr) {
            if (narrow)
                addDecodedRow(narrowSums.data(), row, rowBytes, decoded);
            else
                addDecodedRow(wideSums.data(), row, rowBytes, decoded);
            return;
        }
        if (!narrow) {
            addRow(wideSums.data(), row, rowBytes);
            return;
        }
        if (rowsInBlock == blockRows)
            flushBlock();
        addRow(blockSums.data(), row, rowBytes);
        ++rowsInBlock;
    };

    if (flipStrip) {
        static std::vector<std::uint8_t> scratch;
        scratch.resize(rowBytes);
        for (int j = 0; j < height; ++j) {
            extractStripRow(frame, j, width, scratch.data());
            std::uint8_t* const row = bytesOf(stripPixels[static_cast<std::size_t>(height - 1 - j)]);
            std::uint8_t* dst = row;
            const std::uint8_t* src = scratch.data() + rowBytes;
            for (int k = 0; k < width; ++k, dst += 3) {
                src -= 3;
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
            addStripRow(row);
        }
    } else {
        for (int j = 0; j < height; ++j) {
            std::uint8_t* const row = bytesOf(stripPixels[static_cast<std::size_t>(j)]);
            extractStripRow(frame, j, width, row);
            addStripRow(row);
        }
    }
    stripPixelCount = static_cast<std::int32_t>(static_cast<std::int64_t>(width) * height);

    std::uint64_t sumBlue = 0, sumGreen = 0, sumRed = 0;
    TSpectrumColumn* columns = spectrum.data();
    const auto store = [&](const auto* sums) {
        for (int k = 0; k < width; ++k) {
            const std::uint64_t b = sums[3 * k], g = sums[3 * k + 1], r = sums[3 * k + 2];
            columns[k][slotBlue] = 1e-16 + static_cast<double>(b);
            columns[k][slotGreen] = 1e-16 + static_cast<double>(g);
            columns[k][slotRed] = 1e-16 + static_cast<double>(r);
            sumBlue += b;
            sumGreen += g;
            sumRed += r;
        }
    };
    if (narrow) {
        flushBlock();
        store(narrowSums.data());
    } else {
        store(wideSums.data());
    }
    if (spectrumCapture.running()) {
        if (narrow)
            feedCapture(narrowSums.data(), rowBytes, scale, width, height, current, io);
        else
            feedCapture(wideSums.data(), rowBytes, scale, width, height, current, io);
    }
    // The mean of the last frames' whole sums; the totals above stay this
    // frame's own. (A strip too tall for 32-bit sums is never averaged.)
    frameAverager.setLength(averageFrames);
    if (averageFrames > 1 && narrow) {
        const double* means = frameAverager.add(narrowSums.data(), rowBytes);
        for (int k = 0; k < width; ++k, means += 3) {
            columns[k][slotBlue] = 1e-16 + means[0];
            columns[k][slotGreen] = 1e-16 + means[1];
            columns[k][slotRed] = 1e-16 + means[2];
        }
    }
    const double* dark = darkSpectrum.stored() && darkSpectrum.columns() == width ? darkSpectrum.bgr.data() : nullptr;

    // Stored modulo 2^32 like the 32-bit counters they are; decoded sums
    // in whole counts, the nearest (halves to even).
    if (!totaliserActive)
        sumBlue = sumGreen = sumRed = 0;
    if (decoded != nullptr) {
        for (std::uint64_t* sum : {&sumBlue, &sumGreen, &sumRed})
            *sum = static_cast<std::uint64_t>(std::nearbyint(static_cast<double>(*sum) / decodedUnit));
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
            // Whole bytes again: the integer sums are the doubles that adding
            // them one by one would give.
            const std::uint8_t* p = frame.row(frame.height() - 3);
            std::uint64_t blue = 0, green = 0, red = 0;
            if (decoded != nullptr) {
                for (std::int64_t x = 0; x < frame.width(); ++x, p += 3) {
                    blue += decoded[p[0]];
                    green += decoded[p[1]];
                    red += decoded[p[2]];
                }
            } else {
                for (std::int64_t x = 0; x < frame.width(); ++x, p += 3) {
                    blue += p[0];
                    green += p[1];
                    red += p[2];
                }
            }
            noiseBlue = static_cast<double>(blue);
            noiseGreen = static_cast<double>(green);
            noiseRed = static_cast<double>(red);
            if (decoded != nullptr) {
                // Back to counts: exact, decodedUnit being a power of two.
                noiseBlue /= decodedUnit;
                noiseGreen /= decodedUnit;
                noiseRed /= decodedUnit;
            }
            const double w = static_cast<double>(frame.width());
            noiseBlue /= w;
            noiseGreen /= w;
            noiseRed /= w;
        }
    }

    const double a = aggressiveFilter ? 0.95 : 0.8;
    const double b = aggressiveFilter ? 0.025 : 0.1;
    // The settings are read once: as globals of the spectrum's own type the
    // compiler would read them again after every store into a column.
    const bool cutting = levelCut > 0;
    const double cut = levelCut;
    const bool noise = subtractNoise;
    const double noiseB = noiseBlue, noiseG = noiseGreen, noiseR = noiseRed;
    // Compiled twice, so that a frame without a stored dark, the usual
    // case, pays nothing for the dark's subtraction.
    const auto finishColumns = [&](auto withDark) {
        for (int k = 0; k < width; ++k) {
            TSpectrumColumn& c = columns[k];
            double v0 = c[slotBlue] * scale;
            double v1 = c[slotGreen] * scale;
            double v2 = c[slotRed] * scale;
            if constexpr (decltype(withDark)::value) {
                // Kept below zero where noise takes a column under the dark:
                // clipping there would bias every average taken later.
                const double* d = dark + 3 * static_cast<std::size_t>(k);
                v0 -= d[0];
                v1 -= d[1];
                v2 -= d[2];
            }
            if (cutting) {
                for (double* v : {&v0, &v1, &v2})
                    if (*v < cut)
                        *v = 1.0;
            }
            if (noise) {
                v0 = std::max(v0 - noiseB, 0.0);
                v1 = std::max(v1 - noiseG, 0.0);
                v2 = std::max(v2 - noiseR, 0.0);
            }
            const double mean = (v0 + v1 + v2) * 0.333333333;
            const double max = std::max(std::max(v1, v0), v2);
            c[slotBlue] = v0;
            c[slotGreen] = v1;
            c[slotRed] = v2;
            c[slotMean] = mean;
            c[slotMax] = max;
            c[slotFiltered] = c[slotFiltered] * a + max * b + mean * b;
        }
    };
    if (dark != nullptr)
        finishColumns(std::true_type{});
    else
        finishColumns(std::false_type{});

    if (io.horizontalFilter)
        smoothInPlace(width, slotFiltered);

    if (io.peakDetect) {
        for (int k = 0; k < width; ++k) {
            auto& c = spectrum[static_cast<std::size_t>(k)];
            c[slotPeak] = c[slotPeak] * 0.5 + c[slotFiltered] * 0.5;
        }
        smoothFivePassesInPlace(width, slotPeak);
    }

    if (blankSpectrum.stored())
        ratioCurve(spectrum, width, darkSpectrum, blankSpectrum, ratioWave);
    else
        ratioWave.clear();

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
    if (columns < 1)
        return;
    static std::vector<std::uint8_t> row;
    row.resize(static_cast<std::size_t>(columns) * 3);
    for (int j = 0; j < rows; ++j) {
        if (preview.format() == QImage::Format_BGR888) {
            // The frame's own byte order: the row goes straight in.
            extractStripRow(frame, j, columns, preview.scanLine(j));
            continue;
        }
        extractStripRow(frame, j, columns, row.data());
        if (preview.format() == QImage::Format_RGB32) {
            // Its fourth byte is always 0xFF, so whole pixels can be written.
            expandBgrRow(reinterpret_cast<std::uint32_t*>(preview.scanLine(j)), row.data(), columns);
            continue;
        }
        std::uint8_t* dst = preview.scanLine(j);
        const std::uint8_t* src = row.data();
        for (int k = 0; k < columns; ++k, dst += 4, src += 3)
            putPixel(dst, src);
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

QString skippedFramesText(std::uint64_t skipped)
{
    return skipped == 1 ? QStringLiteral("   1 damaged frame skipped")
                        : QStringLiteral("   %1 damaged frames skipped").arg(skipped);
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

    const bool liveFits = io.liveVideo && isWritablePicture(io.livePicture)
                          && liveReductionOf(static_cast<int>(view.width()), static_cast<int>(view.height()),
                                             io.livePicture->width(), io.livePicture->height())
                                 > 0;
    if (liveFits && now > liveRefreshDue) {
        if (!io.takeLivePicture || !io.takeLivePicture(*io.livePicture))
            copyFrameToLivePicture(frame, width, height, static_cast<std::size_t>(width) * 3, *io.livePicture);
        if (io.drawStripMarkers)
            io.drawStripMarkers();
        liveRefreshDue = now + static_cast<std::uint32_t>(liveRefreshInterval);
    }
    if (io.requestLivePicture) {
        // Made ahead only for a frame expected once the refresh is due
        // (one frame interval on, as the last one, and at least the next
        // millisecond): not during the second after the live window opens,
        // nor for the frames between slow refreshes. A guess either way
        // costs time, never pixels.
        const std::int64_t interval = elapsed > 1 ? elapsed : 1;
        const bool dueNext = static_cast<std::int64_t>(now) + interval > static_cast<std::int64_t>(liveRefreshDue);
        const bool swappable = liveFits && io.livePicture->format() == QImage::Format_RGB32;
        io.requestLivePicture(swappable && dueNext ? io.livePicture->size() : QSize());
    }

    if (!io.frozen && scaleHeight > 0 && sharedArraysHoldStrip(stripWidth, stripHeight))
        computeSpectrum(view, scale, io);

    if (io.previewStrip && isWritablePicture(io.stripPreview))
        copyToStripPreview(view, *io.stripPreview);
}

}  // namespace varno

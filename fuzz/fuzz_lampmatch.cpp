// Arbitrary bytes read as a spectrum (and, after a line feed, as wavelengths
// a user typed): finding the lines and matching them to a lamp must never
// fail, and what they hand on must be sound whatever came in.
//
// Layout of an input: byte 0 picks the form of the wave (even: 16-bit
// values in 1/256 counts; odd: raw doubles, so NaN and infinity come too),
// bytes 1..2 move the rough scale's first wavelength, byte 3 sets its nm per
// column; then the wave up to the first line feed, and after it the typed
// list (none: the fluorescent lamp's lines).
#include "core/lamplines.h"
#include "core/lampmatch.h"
#include "core/linefinder.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace varno;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "lamp calibration broken: %s\n", what);
        std::abort();
    }
}

constexpr std::size_t maxColumns = 3000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const bool rawDoubles = (data[0] & 1) != 0;
    RoughScale scale;
    scale.nmAtFirstColumn = 300.0 + (data[1] | (data[2] << 8)) / 100.0;
    scale.nmPerColumn = 0.05 + data[3] / 64.0;

    const std::uint8_t* body = data + 4;
    std::size_t bodySize = size - 4;
    const void* feed = std::memchr(body, '\n', bodySize);
    const std::size_t waveBytes = feed != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(feed) - body)
                                                  : bodySize;
    std::vector<double> wave;
    if (rawDoubles) {
        for (std::size_t i = 0; i + sizeof(double) <= waveBytes && wave.size() < maxColumns; i += sizeof(double)) {
            double v;
            std::memcpy(&v, body + i, sizeof v);
            wave.push_back(v);
        }
    } else {
        for (std::size_t i = 0; i + 1 < waveBytes && wave.size() < maxColumns; i += 2)
            wave.push_back((body[i] | (body[i + 1] << 8)) / 256.0);
    }
    scale.columns = static_cast<int>(wave.size());

    std::vector<double> lines = lampLineList(LampKind::fluorescent).nm;
    if (feed != nullptr) {
        const QByteArray typed(reinterpret_cast<const char*>(body + waveBytes + 1),
                               static_cast<qsizetype>(bodySize - waveBytes - 1));
        const auto parsed = parseTypedLines(QString::fromUtf8(typed));
        if (!parsed)
            return 0;
        for (double nm : *parsed)
            require(nm >= 200.0 && nm <= 1200.0, "typed wavelength out of range");
        lines = *parsed;
    }

    const std::vector<FoundLine> found = findLines(wave);
    for (std::size_t k = 0; k < found.size(); ++k) {
        require(std::isfinite(found[k].column), "centre not a number");
        require(found[k].column >= 0.0 && found[k].column <= static_cast<double>(wave.size() - 1), "centre outside");
        require(found[k].prominence > 0.0, "line without prominence");
        require(k == 0 || found[k].column >= found[k - 1].column, "lines out of order");
    }

    const LampMatchResult m = matchLampLines(found, lines, scale);
    if (m.fault != LampMatchFault::none)
        return 0;
    require(m.lines.size() >= static_cast<std::size_t>(minMatchedLines), "too few lines accepted");
    require(m.largestResidualNm <= m.residualLimitNm, "residual beyond the limit accepted");
    const std::vector<LampPair> pairs = lampCalibrationPairs(m, scale.columns, 49);
    require(pairs.size() <= 49, "more pairs than the table holds");
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        require(pairs[k].pixel >= 0 && pairs[k].pixel < scale.columns, "pair outside the strip");
        require(std::isfinite(pairs[k].nm) && pairs[k].nm >= 1.0, "pair wavelength unusable");
        require(k == 0 || (pairs[k].pixel > pairs[k - 1].pixel && pairs[k].nm > pairs[k - 1].nm),
                "pairs not rising");
    }
    return 0;
}

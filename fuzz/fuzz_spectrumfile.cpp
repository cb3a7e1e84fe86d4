// Arbitrary bytes read as a spectrum file: a file is either refused with a
// message naming it, or gives sound columns (at least two rows, wavelengths
// finite and rising strictly, every value finite, one value per row, the
// drawn column among them);
// resampled onto strip columns and normalised, what comes out stays between
// the rows it came from and inside the graph's range.
#include "core/spectrumfile.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace varno;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "spectrum file reading broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = QStringLiteral("/folder/input.txt");
    const SpectrumFileResult r = parseSpectrumText(input, name);
    if (!r.ok()) {
        require(r.error.startsWith(QStringLiteral("Unable to read spectrum file \"/folder/input.txt\": ")),
                "message without the file's name");
        require(r.line >= 0 && r.line <= input.count('\n') + input.count('\r') + 1, "line beyond the file");
        require(r.spectrum.wavelengths.empty() && r.spectrum.columns.empty(), "refused, yet columns");
        return 0;
    }
    const SpectrumFile& s = r.spectrum;
    require(s.fileName == QStringLiteral("input.txt"), "file name with its folder");
    const std::size_t rows = s.wavelengths.size();
    require(rows >= 2, "fewer than two rows");
    for (std::size_t i = 0; i < rows; ++i) {
        require(std::isfinite(s.wavelengths[i]), "wavelength not finite");
        require(i == 0 || s.wavelengths[i] > s.wavelengths[i - 1], "wavelengths not rising");
    }
    require(!s.columns.empty() && s.columns.size() <= std::size_t(maxSpectrumFileColumns), "no or too many columns");
    require(s.drawnColumn >= 0 && s.drawnColumn < int(s.columns.size()), "drawn column not among the columns");
    for (const SpectrumFileColumn& c : s.columns) {
        require(!c.name.isEmpty(), "column without a name");
        require(c.values.size() == rows, "column not as long as the wavelengths");
        for (const SpectrumValue& v : c.values)
            require(!v || std::isfinite(*v), "value not finite");
    }

    // Strip columns across the file's range and a little beyond, in a
    // direction and count the input picks.
    const double lo = s.wavelengths.front();
    const double hi = s.wavelengths.back();
    const int count = 1 + int(size % 97);
    std::vector<double> columns;
    for (int i = 0; i < count; ++i) {
        const double t = count == 1 ? 0.5 : double(i) / (count - 1) * 1.2 - 0.1;
        columns.push_back((size & 1) ? lo + t * (hi - lo) : hi - t * (hi - lo));
    }
    columns.push_back(lo);
    columns.push_back(hi);
    for (const SpectrumFileColumn& c : s.columns) {
        const std::vector<SpectrumValue> drawn = resampleOntoColumns(s.wavelengths, c.values, columns);
        require(drawn.size() == columns.size(), "resampled to another length");
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const double x = columns[i];
            if (!(x >= lo && x <= hi)) {
                require(!drawn[i], "value outside the file's range");
                continue;
            }
            if (!drawn[i])
                continue;
            const auto above = std::upper_bound(s.wavelengths.begin(), s.wavelengths.end(), x);
            const std::size_t b = std::size_t(above - s.wavelengths.begin()) - 1;
            const std::size_t a = std::min(b + 1, rows - 1);
            const double v0 = c.values[b].value_or(*drawn[i]);
            const double v1 = c.values[a].value_or(v0);
            require(std::isfinite(*drawn[i]) && *drawn[i] >= std::min(v0, v1) && *drawn[i] <= std::max(v0, v1),
                    "resampled value outside its rows");
        }
        for (const SpectrumValue& v : normalisedIntensity(c.values))
            require(!v || (*v >= 0.0 && *v <= 255.0), "normalised value outside 0 .. 255");
    }
    return 0;
}

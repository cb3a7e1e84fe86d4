#include "core/blankfromfile.h"

#include <algorithm>
#include <array>

namespace varno {

namespace {

// Whether a column holds a value anywhere: the CSV export leaves the dark
// and blank columns empty when none was stored.
bool holdsValues(const SpectrumFileColumn* column)
{
    return column != nullptr
           && std::any_of(column->values.begin(), column->values.end(), [](const SpectrumValue& v) { return v.has_value(); });
}

}  // namespace

BlankFromFile blankFromFile(const SpectrumFile& file, const std::vector<double>& columnNm, const StoredSpectrum& dark,
                            const StripIdentity& identity, const std::vector<SpectrumValue>& otherLevels)
{
    BlankFromFile result;
    const int width = std::max(identity.width, 0);
    const std::size_t columns = static_cast<std::size_t>(width);
    const bool ownExport = file.kind != SpectrumFile::Kind::Other;
    const SpectrumFileColumn* channelColumns[3] = {file.column(QStringLiteral("blue")),
                                                   file.column(QStringLiteral("green")),
                                                   file.column(QStringLiteral("red"))};
    const bool ownChannels = ownExport && std::all_of(std::begin(channelColumns), std::end(channelColumns),
                                                      [](const SpectrumFileColumn* c) { return c != nullptr; });
    const SpectrumFileColumn* fileDark = file.column(QStringLiteral("dark"));
    const SpectrumFileColumn* fileBlank = file.column(QStringLiteral("blank"));
    const bool csvDark = file.kind == SpectrumFile::Kind::CsvExport && holdsValues(fileDark);
    const bool csvBlank = file.kind == SpectrumFile::Kind::CsvExport && holdsValues(fileBlank);

    // The light above the file's dark, per channel, on the strip's columns;
    // whether the file's values still hold a sensor level of their own.
    std::array<std::vector<SpectrumValue>, 3> light;
    bool levelIncluded = false;
    if (csvBlank) {
        // Only the blank's channel mean is kept in the file, and the mean is
        // all a transmittance divides by.
        std::vector<SpectrumValue> values = fileBlank->values;
        if (csvDark) {
            for (std::size_t r = 0; r < values.size(); ++r) {
                const SpectrumValue& d = r < fileDark->values.size() ? fileDark->values[r] : SpectrumValue();
                values[r] = values[r] && d ? SpectrumValue(*values[r] - *d) : SpectrumValue();
            }
        } else {
            levelIncluded = true;
        }
        light.fill(resampleOntoColumns(file.wavelengths, values, columnNm));
    } else if (ownChannels) {
        for (int ch = 0; ch < 3; ++ch)
            light[static_cast<std::size_t>(ch)] =
                resampleOntoColumns(file.wavelengths, channelColumns[ch]->values, columnNm);
        // A CSV export without a dark column's values was saved with no dark
        // stored: its channels are the sensor's whole levels. The text export
        // does not say, and is saved the same way as the CSV.
        levelIncluded = file.kind == SpectrumFile::Kind::CsvExport && !csvDark;
    } else {
        light.fill(otherLevels);
    }

    const bool withDark = dark.stored() && dark.columns() == width;
    StoredSpectrum& blank = result.blank;
    blank.identity = identity;
    blank.frames = 1;
    blank.sourceFile = file.fileName;
    blank.bgr.assign(3 * columns, 0.0);
    for (std::size_t c = 0; c < columns; ++c) {
        bool defined = true;
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const std::size_t i = 3 * c + ch;
            const double d = withDark ? dark.bgr[i] : 0.0;
            const SpectrumValue v = c < light[ch].size() ? light[ch][c] : SpectrumValue();
            const double under = levelIncluded ? 0.0 : d;
            blank.bgr[i] = v ? std::clamp(*v + under, 0.0, 255.0) : d;
            defined = defined && v.has_value();
        }
        result.reachedColumns += defined ? 1 : 0;
    }
    if (result.reachedColumns == 0)
        blank = StoredSpectrum{};
    return result;
}

}  // namespace varno

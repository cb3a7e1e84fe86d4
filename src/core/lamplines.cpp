#include "core/lamplines.h"

#include "core/calibrationcurve.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace varno {

const std::vector<LampLineList>& builtInLampLists()
{
    static const std::vector<LampLineList> lists{
        // Mercury lines in air from the NIST Atomic Spectra Database (Hg I:
        // 404.656, 435.833, 546.074, 576.960, 579.066 nm); 576.96 and 579.07
        // are a doublet that most webcam instruments cannot split, and the
        // matcher drops a peak it cannot assign to one of them. Phosphor
        // lines of the tri-band lamps as commonly tabulated for fluorescent
        // calibration: terbium (Tb3+) 487.7 and 542.4 nm, europium (Eu3+
        // in Y2O3) 611.6 nm.
        {LampKind::fluorescent,
         QStringLiteral("Fluorescent lamp (mercury, terbium, europium)"),
         {404.656, 435.833, 487.7, 542.4, 546.074, 576.960, 579.066, 611.6}},
        // The strong neon lines of a glow discharge, NIST Atomic Spectra
        // Database (Ne I, wavelengths in air), from the yellow 585.25 nm
        // line to 703.24 nm. The weaker lines in between are left out: on a
        // webcam they blend into their strong neighbours.
        {LampKind::neon,
         QStringLiteral("Neon glow lamp"),
         {585.249, 588.190, 594.483, 597.553, 603.000, 607.434, 609.616, 614.306, 616.359, 621.728,
          626.650, 630.479, 633.443, 638.299, 640.225, 650.653, 653.288, 659.895, 667.828, 671.704,
          692.947, 703.241}},
        {LampKind::typed, QStringLiteral("Lines I type (for instance laser pointers)"), {}},
    };
    return lists;
}

const LampLineList& lampLineList(LampKind kind)
{
    const auto& lists = builtInLampLists();
    return *std::find_if(lists.begin(), lists.end(), [kind](const LampLineList& l) { return l.kind == kind; });
}

LinePeakRange linePeakRange(double nm)
{
    // The phosphor groups of tri-band lamps as webcam instruments from about
    // a quarter to one nanometre per column show them: terbium's 5D4-7F6
    // group round 487.7 nm and its 5D4-7F5 group round 542.4 nm, europium's
    // 5D0-7F2 group round 611.6 nm.
    struct Group {
        double nm, low, high;
    };
    static constexpr Group groups[] = {{487.7, 486.9, 490.2}, {542.4, 541.6, 543.2}, {611.6, 610.6, 612.3}};
    for (const Group& g : groups)
        if (std::abs(nm - g.nm) < 0.005)
            return {g.low, g.high};
    return {nm, nm};
}

std::optional<std::vector<double>> parseTypedLines(const QString& text)
{
    // A comma is read as a decimal point, as in the pair table.
    static const QRegularExpression separators(QStringLiteral("[\\s;]+"));
    QString points = text;
    points.replace(QLatin1Char(','), QLatin1Char('.'));
    std::vector<double> nm;
    for (const QString& word : points.split(separators, Qt::SkipEmptyParts)) {
        const double v = calibrationNmOf(word);  // -1 for anything but a number
        if (v < 200.0 || v > 1200.0)
            return std::nullopt;
        nm.push_back(v);
    }
    std::sort(nm.begin(), nm.end());
    nm.erase(std::unique(nm.begin(), nm.end()), nm.end());
    return nm;
}

}  // namespace varno

// How right "Pairs from Lamp Lines" is on recorded spectra of real
// instruments. Every *.csv in the folder given holds one fluorescent-lamp
// spectrum, one row per camera column with the column's true wavelength.
// Each is calibrated twice from a spoiled rough scale (15 nm low with a 5 %
// narrow span, and 30 nm high), by the same steps the calibration window
// takes, and the curve is compared with the truth at the lamp's lines inside
// the spectrum's reference range.
//
//   lamp_accuracy FOLDER [--stretch F] [--more] [--verbose]
//
// --stretch F spreads every spectrum over F times as many columns (a wider
// camera behind the same optics); --more adds five more rough scales (right,
// and 30 nm off either way with a span 10 % off either way); --verbose lists
// the peaks and the matched lines.
// The exit code is 0 when no accepted calibration is more than 1 nm off.
#include "core/lampcalibration.h"
#include "core/lamplines.h"
#include "core/linefinder.h"
#include "core/sharedstate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace varno;

namespace {

struct Recorded {
    std::string id;
    double refLow = 0.0, refHigh = 0.0;   // reference lines are judged between these
    double linearNm = 0.0, linearStep = 0.0;  // the straight line closest to the truth
    std::vector<double> intensity, trueNm;
};

bool readRecorded(const std::filesystem::path& path, Recorded& r, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    r.id = path.stem().string();
    bool header = false, refrange = false, linear = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '#') {
            std::istringstream words(line.substr(1));
            std::string key;
            words >> key;
            if (key == "refrange:")
                refrange = static_cast<bool>(words >> r.refLow >> r.refHigh);
            else if (key == "linear:")
                linear = static_cast<bool>(words >> r.linearNm >> r.linearStep);
            continue;
        }
        if (!header) {
            header = true;  // column,intensity,true_nm,published_nm
            continue;
        }
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream cells(line);
        double column = 0.0, intensity = 0.0, nm = 0.0;
        if (!(cells >> column >> intensity >> nm)) {
            error = "holds a row that is not three numbers: " + line;
            return false;
        }
        r.intensity.push_back(intensity);
        r.trueNm.push_back(nm);
    }
    if (!refrange || !linear) {
        error = "lacks its refrange or linear line";
        return false;
    }
    if (r.intensity.size() < 10 || r.intensity.size() > static_cast<std::size_t>(maxStripWidth)) {
        error = "has too few or too many columns";
        return false;
    }
    return true;
}

// Linear interpolation of values at a fractional index.
double at(const std::vector<double>& v, double x)
{
    const double c = std::clamp(x, 0.0, static_cast<double>(v.size() - 1));
    const std::size_t i = std::min(static_cast<std::size_t>(c), v.size() - 2);
    const double t = c - static_cast<double>(i);
    return v[i] * (1.0 - t) + v[i + 1] * t;
}

template <class Curve>
double atCurve(const Curve& v, double x, std::size_t size)
{
    const double c = std::clamp(x, 0.0, static_cast<double>(size - 1));
    const std::size_t i = std::min(static_cast<std::size_t>(c), size - 2);
    const double t = c - static_cast<double>(i);
    return v[i] * (1.0 - t) + v[i + 1] * t;
}

// The column where the true wavelengths reach nm (they rise along the strip).
double trueColumnOf(const std::vector<double>& trueNm, double nm)
{
    for (std::size_t i = 0; i + 1 < trueNm.size(); ++i)
        if (trueNm[i] <= nm && nm <= trueNm[i + 1])
            return static_cast<double>(i) + (nm - trueNm[i]) / (trueNm[i + 1] - trueNm[i]);
    return -1.0;
}

Recorded stretched(const Recorded& r, double factor)
{
    Recorded s = r;
    const std::size_t n = static_cast<std::size_t>(std::nearbyint(static_cast<double>(r.intensity.size()) * factor));
    s.intensity.assign(n, 0.0);
    s.trueNm.assign(n, 0.0);
    const double step = static_cast<double>(r.intensity.size() - 1) / static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        s.intensity[i] = at(r.intensity, static_cast<double>(i) * step);
        s.trueNm[i] = at(r.trueNm, static_cast<double>(i) * step);
    }
    s.linearStep = r.linearStep * step;
    return s;
}

struct Spoil {
    const char* name;
    double shiftNm;
    double spanFactor;
};
constexpr Spoil spoils[] = {{"15 nm low, 5 % narrow", -15.0, 0.95}, {"30 nm high", 30.0, 1.0}};
// --more: the far corners of what the user is asked for (30 nm, 10 %).
constexpr Spoil moreSpoils[] = {{"right", 0.0, 1.0},
                                {"30 nm low, 10 % narrow", -30.0, 0.9},
                                {"30 nm low, 10 % wide", -30.0, 1.1},
                                {"30 nm high, 10 % narrow", 30.0, 0.9},
                                {"30 nm high, 10 % wide", 30.0, 1.1}};

}  // namespace

int main(int argc, char** argv)
{
    std::string folder;
    double stretch = 1.0;
    bool verbose = false;
    bool more = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--stretch" && i + 1 < argc)
            stretch = std::atof(argv[++i]);
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--more")
            more = true;
        else if (folder.empty())
            folder = a;
        else
            folder.clear(), i = argc;
    }
    if (folder.empty() || !(stretch >= 0.2 && stretch <= 10.0)) {
        std::fprintf(stderr, "usage: lamp_accuracy FOLDER [--stretch F] [--more] [--verbose]\n");
        return 2;
    }
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".csv")
            files.push_back(e.path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "lamp_accuracy: no *.csv in %s\n", folder.c_str());
        return 2;
    }
    std::sort(files.begin(), files.end());

    const std::vector<double>& lampNm = lampLineList(LampKind::fluorescent).nm;
    int runs = 0, accepted = 0, wrong = 0;
    double worst = 0.0;
    for (const auto& path : files) {
        Recorded r;
        std::string error;
        if (!readRecorded(path, r, error)) {
            std::fprintf(stderr, "lamp_accuracy: %s %s\n", path.c_str(), error.c_str());
            return 2;
        }
        if (stretch != 1.0)
            r = stretched(r, stretch);
        const int width = static_cast<int>(r.intensity.size());
        if (width > maxStripWidth) {
            std::printf("%-22s wider than %d columns when stretched, left out\n", r.id.c_str(), maxStripWidth);
            continue;
        }
        xdata data(static_cast<std::size_t>(width) + 1);
        for (int i = 0; i < width; ++i)
            data[static_cast<std::size_t>(i)][slotMean] = r.intensity[static_cast<std::size_t>(i)];

        if (verbose) {
            std::printf("%s: peaks (column, prominence, width, true nm)\n", r.id.c_str());
            for (const FoundLine& f : findLines(lampSearchWave(data, width)))
                std::printf("    %8.2f %9.2f %6.2f %8.2f\n", f.column, f.prominence, f.width, at(r.trueNm, f.column));
        }
        std::vector<Spoil> cases(std::begin(spoils), std::end(spoils));
        if (more)
            cases.insert(cases.end(), std::begin(moreSpoils), std::end(moreSpoils));
        for (const Spoil& spoil : cases) {
            ++runs;
            // The camera window holds its range in whole nanometres.
            stripWidth = width;
            lowNm = static_cast<int>(std::nearbyint(r.linearNm + spoil.shiftNm));
            highNm = static_cast<int>(std::nearbyint(r.linearNm + spoil.shiftNm
                                                      + spoil.spanFactor * r.linearStep * width));
            const LampCalibration lamp = calibrateFromLamp(lampSearchWave(data, width), lampNm,
                                                           currentRoughScale(false), width, lowNm, highNm);
            std::printf("%-22s %-24s ", r.id.c_str(), spoil.name);
            if (!lamp.accepted) {
                std::printf("refused (%d peaks): %s\n", lamp.match.peaksFound, lamp.text.trimmed().toUtf8().constData());
                continue;
            }
            ++accepted;
            double largest = 0.0, largestAt = 0.0;
            for (double nm : lampNm) {
                if (nm < r.refLow - 1e-6 || nm > r.refHigh + 1e-6)
                    continue;
                const double column = trueColumnOf(r.trueNm, nm);
                if (column < 0.0)
                    continue;
                const double e = atCurve(lamp.curve.curve, column, static_cast<std::size_t>(width)) - nm;
                if (std::abs(e) > std::abs(largest)) {
                    largest = e;
                    largestAt = nm;
                }
            }
            worst = std::max(worst, std::abs(largest));
            if (std::abs(largest) > 1.0)
                ++wrong;
            std::printf("accepted, %zu lines matched (of %d peaks), largest error %+.2f nm at %.1f nm%s\n",
                        lamp.match.lines.size(), lamp.match.peaksFound, largest, largestAt,
                        std::abs(largest) > 1.0 ? "  WRONG" : "");
            if (verbose)
                for (const MatchedLine& l : lamp.match.lines)
                    std::printf("    %8.2f -> %8.3f nm (truth there %8.3f, residual %+.2f)\n", l.column, l.lineNm,
                                at(r.trueNm, l.column), l.residual);
        }
    }
    std::printf("summary: %d of %d runs accepted, %d accepted more than 1.0 nm off, largest error %.2f nm\n",
                accepted, runs, wrong, worst);
    return wrong == 0 ? 0 : 1;
}

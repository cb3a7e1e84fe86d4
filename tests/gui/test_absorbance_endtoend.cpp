// The absorbance measurement rehearsed through the windows with the
// simulated lamps: dark with the lamp off, blank with the halogen lamp, the
// sample in absorbance mode, the comma-separated export read back.
#include "test_camerawindow_fixture.h"

#include "capture/spectrumscene.h"
#include "core/absorbance.h"
#include "core/wavelength.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using testsupport::waitFor;

// One row of the exported file: column name to cell (empty when undefined).
using CsvRow = std::map<QString, QString>;

std::vector<CsvRow> readCsv(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList header;
    std::vector<CsvRow> rows;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList cells = QString::fromUtf8(line).split(QLatin1Char(','));
        if (header.isEmpty()) {
            header = cells;
            continue;
        }
        CsvRow row;
        for (int i = 0; i < header.size() && i < cells.size(); ++i)
            row[header[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

class AbsorbanceEndToEnd : public CameraWindowTest {
protected:
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        ASSERT_TRUE(out.isValid());
    }



    void averageFrames(int frames)
    {
        for (QAction* a : window->averageFrameItems)
            if (a->text() == QString::number(frames))
                a->trigger();
        ASSERT_EQ(varno::averageFrames, frames);
        // The ring full of frames of the new length.
        ASSERT_TRUE(waitFrames(static_cast<std::uint64_t>(frames) + 2));
    }

    std::vector<CsvRow> exportCsv()
    {
        const QString name = out.filePath(QStringLiteral("export%1.csv").arg(++exports));
        window->runSaveDialog = [name](QFileDialog&) { return name; };
        window->savecsvmn->trigger();
        return readCsv(name);
    }

    static double cell(const CsvRow& row, const char* column)
    {
        const auto it = row.find(QString::fromLatin1(column));
        return it == row.end() || it->second.isEmpty() ? std::nan("") : it->second.toDouble();
    }

    // The row whose wavelength is nearest nm.
    static const CsvRow& at(const std::vector<CsvRow>& rows, double nm)
    {
        return *std::min_element(rows.begin(), rows.end(), [nm](const CsvRow& a, const CsvRow& b) {
            return std::abs(cell(a, "nm") - nm) < std::abs(cell(b, "nm") - nm);
        });
    }

    // The absorbance's noise between 600 and 650 nm: its standard deviation
    // from one export to the next, column by column (the frame averaging
    // cannot take away what stays the same in every frame, the sensor's
    // fixed pattern and the blank's own noise, and is not asked to),
    // pooled over the columns. The exports lie `spacing` frames apart, so
    // that no frame is in two of them.
    std::vector<std::vector<CsvRow>> exportsApart(int count, int spacing)
    {
        std::vector<std::vector<CsvRow>> all;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                EXPECT_TRUE(waitFrames(static_cast<std::uint64_t>(spacing)));
            }
            all.push_back(exportCsv());
        }
        return all;
    }

    static double noise(const std::vector<std::vector<CsvRow>>& exported)
    {
        double variance = 0.0;
        int columns = 0;
        for (std::size_t k = 0; k < exported.front().size(); ++k) {
            const double nm = cell(exported.front()[k], "nm");
            if (nm < 600.0 || nm > 650.0)
                continue;
            double sum = 0.0, squares = 0.0;
            for (const std::vector<CsvRow>& rows : exported) {
                const double a = cell(rows[k], "absorbance");
                sum += a;
                squares += a * a;
            }
            const double n = static_cast<double>(exported.size());
            variance += (squares - sum * sum / n) / (n - 1.0);
            ++columns;
        }
        return columns > 0 ? std::sqrt(variance / columns) : std::nan("");
    }

    QTemporaryDir out;
    int exports = 0;
};

TEST_F(AbsorbanceEndToEnd, DarkBlankSampleGiveTheDyesAbsorbance)
{
    virtualCameraRequested = true;
    start();
    ASSERT_EQ(window->storedarkmn->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    ASSERT_EQ(window->storeblankmn->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+B")));
    // Without a blank the two ratio modes cannot be chosen, and say why.
    EXPECT_FALSE(window->showabsorbancemn->isEnabled());
    EXPECT_FALSE(window->showtransmittancemn->toolTip().isEmpty());

    useCamera(QStringLiteral("lamp off"));
    store(window->storedarkmn);
    ASSERT_TRUE(darkSpectrum.stored());
    EXPECT_EQ(darkSpectrum.frames, minimumReferenceFrames);

    useCamera(QStringLiteral("halogen lamp"));
    store(window->storeblankmn);
    ASSERT_TRUE(blankSpectrum.stored()) << window->statusText().toStdString();
    EXPECT_TRUE(darkSpectrum.stored()) << "the same instrument: the dark stays";

    useCamera(QStringLiteral("halogen lamp and sample"));
    ASSERT_TRUE(darkSpectrum.stored() && blankSpectrum.stored());
    window->RedrawGraph();
    ASSERT_TRUE(window->showabsorbancemn->isEnabled());
    window->showabsorbancemn->trigger();
    EXPECT_EQ(window->graphSwitches().mode, GraphMode::Absorbance);
    EXPECT_FALSE(window->relativemn->isChecked());

    // Single frames, then sixteen frames averaged.
    averageFrames(1);
    const std::vector<std::vector<CsvRow>> single = exportsApart(6, 1);
    averageFrames(16);
    const std::vector<std::vector<CsvRow>> averagedExports = exportsApart(6, 16);
    const std::vector<CsvRow>& averaged = averagedExports.back();
    ASSERT_EQ(averaged.size(), static_cast<std::size_t>(stripWidth));
    for (const auto& rows : single)
        ASSERT_EQ(rows.size(), averaged.size());

    const CsvRow& top = at(averaged, 525.0);
    EXPECT_NEAR(cell(top, "nm"), 525.0, 0.5);
    EXPECT_NEAR(cell(top, "absorbance"), 0.8, 0.05);
    EXPECT_NEAR(cell(top, "transmittance"), 100.0 * std::pow(10.0, -0.8), 1.5);
    for (const CsvRow& row : averaged) {
        const double nm = cell(row, "nm");
        if (nm < 620.0 || nm > 680.0)
            continue;
        SCOPED_TRACE(nm);
        EXPECT_NEAR(cell(row, "absorbance"), 0.0, 0.05);
    }
    const double noiseSingle = noise(single);
    const double noiseAveraged = noise(averagedExports);
    RecordProperty("absorbance_525", QString::number(cell(top, "absorbance")).toStdString());
    RecordProperty("transmittance_525", QString::number(cell(top, "transmittance")).toStdString());
    RecordProperty("noise_single", QString::number(noiseSingle).toStdString());
    RecordProperty("noise_16", QString::number(noiseAveraged).toStdString());
    EXPECT_GT(noiseSingle, 0.0);
    EXPECT_LE(noiseAveraged, 0.5 * noiseSingle) << noiseSingle << " " << noiseAveraged;

    // The graph draws the curve on an axis fitted to it (the band's top,
    // 0.8, labelled), and the peak marks find the dye's band.
    std::vector<GraphText> texts;
    window->peakdetectmn->setChecked(true);
    GraphCanvas canvas;
    canvas.writtenTexts = &texts;
    QImage image(800, 400, QImage::Format_RGB32);
    redrawGraph(image, canvas, window->graphSwitches());
    bool fitted = false, band = false;
    for (const GraphText& t : texts) {
        fitted = fitted || t.text == QStringLiteral("0.8");
        if (t.upwards)
            band = band || std::abs(t.text.trimmed().toDouble() - 525.0) < 5.0;
    }
    EXPECT_TRUE(fitted);
    EXPECT_TRUE(band);

    // Another strip drops both spectra, and the display goes back to the
    // intensities.
    stripTop += 1;
    ASSERT_TRUE(waitFrames(3));
    window->RedrawGraph();
    EXPECT_FALSE(darkSpectrum.stored());
    EXPECT_FALSE(blankSpectrum.stored());
    EXPECT_EQ(window->graphSwitches().mode, GraphMode::Intensity);
    EXPECT_FALSE(window->showabsorbancemn->isEnabled());
}
TEST_F(AbsorbanceEndToEnd, HalogenExportOpenedAsBlankGivesFullTransmittance)
{
    // A blank kept in a file: yesterday's export of the same lamp, opened
    // over the graph and taken as the blank, lets the live lamp through
    // whole.
    virtualCameraRequested = true;
    start();
    useCamera(QStringLiteral("halogen lamp"));
    averageFrames(16);
    const QString name = out.filePath(QStringLiteral("halogen.csv"));
    window->runSaveDialog = [name](QFileDialog&) { return name; };
    window->savecsvmn->trigger();
    ASSERT_TRUE(window->openSpectrumFile(name)) << window->statusText().toStdString();
    EXPECT_FALSE(blankSpectrum.stored());

    QAction* useAsBlank = nullptr;
    for (QAction* overlay : window->overlaysmn->actions())
        if (overlay->menu() != nullptr)
            for (QAction* a : overlay->menu()->actions())
                if (a->text() == QStringLiteral("Use as &Blank"))
                    useAsBlank = a;
    ASSERT_NE(useAsBlank, nullptr);
    useAsBlank->trigger();
    ASSERT_TRUE(blankSpectrum.stored()) << window->statusText().toStdString();
    window->RedrawGraph();
    ASSERT_TRUE(window->showtransmittancemn->isEnabled());
    window->showtransmittancemn->trigger();
    ASSERT_TRUE(waitFrames(18));

    const std::vector<CsvRow> rows = exportCsv();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(stripWidth));
    // Where the lamp gives a webcam light to measure by, the curve lies at
    // 100 %: within 1 % where the blank is bright; below half the lamp's
    // peak the two spectra's own frame noise (each a mean of 16 frames)
    // reaches a per cent at single columns, so the columns there are held
    // to 2.5 % and their mean to a quarter of a per cent.
    int compared = 0;
    double sum = 0.0, worst = 0.0;
    for (const CsvRow& row : rows) {
        const double blank = cell(row, "blank");
        if (blank < 20.0)
            continue;
        SCOPED_TRACE(cell(row, "nm"));
        const double t = cell(row, "transmittance");
        ASSERT_FALSE(std::isnan(t));
        EXPECT_NEAR(t, 100.0, blank >= 100.0 ? 1.0 : 2.5) << "blank " << blank;
        worst = std::max(worst, std::abs(t - 100.0));
        sum += t;
        ++compared;
    }
    ASSERT_GT(compared, 200);
    EXPECT_NEAR(sum / compared, 100.0, 0.25);
    RecordProperty("columns", compared);
    RecordProperty("mean_transmittance", QString::number(sum / compared).toStdString());
    RecordProperty("worst_transmittance_error", QString::number(worst).toStdString());
}

// A blank kept in the export saved beside it, taken again from the file
// ("Use as Blank"), divides as the live blank did; an export of the lamp
// without a stored blank gives its channels, taken as they were saved
// (the dark put under them once, nothing rescaled).
TEST_F(AbsorbanceEndToEnd, BlankSavedAndTakenFromTheFileGivesTheLiveBlanksTransmittance)
{
    virtualCameraRequested = true;
    start();
    useCamera(QStringLiteral("lamp off"));
    store(window->storedarkmn);
    useCamera(QStringLiteral("halogen lamp"));
    averageFrames(16);
    const QString lampOnly = out.filePath(QStringLiteral("halogen.csv"));
    window->runSaveDialog = [lampOnly](QFileDialog&) { return lampOnly; };
    window->savecsvmn->trigger();
    store(window->storeblankmn);
    ASSERT_TRUE(darkSpectrum.stored() && blankSpectrum.stored());
    const QString withBlank = out.filePath(QStringLiteral("blank.csv"));
    window->runSaveDialog = [withBlank](QFileDialog&) { return withBlank; };
    window->savecsvmn->trigger();
    const StoredSpectrum live = blankSpectrum;
    ASSERT_TRUE(window->openSpectrumFile(lampOnly));
    ASSERT_TRUE(window->openSpectrumFile(withBlank));

    const auto useAsBlank = [this](int overlay) {
        QAction* item = nullptr;
        QMenu* sub = window->overlaysmn->actions().at(overlay)->menu();
        for (QAction* a : sub->actions())
            if (a->text() == QStringLiteral("Use as &Blank"))
                item = a;
        ASSERT_NE(item, nullptr);
        item->trigger();
    };
    // The mean transmittance of the live spectrum between 415 and 450 nm,
    // where the lamp is dim and a level too many shows most, against the
    // live blank and against the one from the file.
    const auto transmittances = [&] {
        double againstLive = 0.0, againstFile = 0.0;
        int n = 0;
        for (int c = 0; c < stripWidth; ++c) {
            const double nm = ColumnToNm(c, false);
            if (nm < 415.0 || nm > 450.0)
                continue;
            const double sample = spectrum[static_cast<std::size_t>(c)][slotMean];
            againstLive += ratioOf(sample, live.mean(c), darkSpectrum.mean(c)).transmittance;
            againstFile += ratioOf(sample, blankSpectrum.mean(c), darkSpectrum.mean(c)).transmittance;
            ++n;
        }
        EXPECT_GT(n, 20);
        return std::pair(100.0 * againstLive / n, 100.0 * againstFile / n);
    };

    useAsBlank(1);
    ASSERT_EQ(blankSpectrum.sourceFile, QStringLiteral("blank.csv"));
    const auto [live1, file1] = transmittances();
    EXPECT_NEAR(file1, live1, 0.1);
    RecordProperty("transmittance_live_blank", QString::number(live1).toStdString());
    RecordProperty("transmittance_saved_blank", QString::number(file1).toStdString());

    // The export says where the blank came from.
    window->runSaveDialog = [this](QFileDialog&) { return out.filePath(QStringLiteral("after.csv")); };
    window->savecsvmn->trigger();
    QFile after(out.filePath(QStringLiteral("after.csv")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray text = after.readAll();
    EXPECT_TRUE(text.contains("\n# Blank spectrum: stored (from blank.csv)\n")) << text.left(600).toStdString();
    EXPECT_TRUE(text.contains("\n# Channels with the dark spectrum taken off;"));

    // The lamp's own export: its 16 frames against the blank's 16, so the
    // frames' noise is what may part them.
    useAsBlank(0);
    ASSERT_EQ(blankSpectrum.sourceFile, QStringLiteral("halogen.csv"));
    const auto [live0, file0] = transmittances();
    EXPECT_NEAR(file0, live0, 1.0);
    RecordProperty("transmittance_lamp_export", QString::number(file0).toStdString());
}

}  // namespace
}  // namespace varno

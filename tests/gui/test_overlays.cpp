// Spectrum files laid over the graph: opened through the File menu, drawn on
// the live scale whatever range or curve the file was made with, kept out
// of the exported numbers but in the image, managed from the Overlays
// submenu, and listed among the recent files that the configuration keeps.
#include "test_camerawindow_fixture.h"

#include "core/absorbance.h"
#include "core/spectrumexport.h"
#include "core/wavelength.h"
#include "gui/spectrumgraph_overlays.h"
#include "mainwindowwithspectrum.h"
#include "syntheticspectrum.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <functional>

namespace varno {
namespace {


bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entries of a menu without its separators.
QList<QAction*> entries(const QMenu* menu)
{
    QList<QAction*> out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a;
    return out;
}

// The overlay's submenu's entry, by its caption.
QAction* overlayItem(const Thlokno& window, int overlay, const QString& caption)
{
    const QList<QAction*> subs = entries(window.overlaysmn);
    if (overlay >= subs.size() || subs[overlay]->menu() == nullptr)
        return nullptr;
    for (QAction* a : entries(subs[overlay]->menu()))
        if (a->text() == caption)
            return a;
    return nullptr;
}

class Overlays : public testsupport::MainWindowWithSpectrum {
protected:
    void SetUp() override
    {
        MainWindowWithSpectrum::SetUp();
        window->runOpenDialog = [this](QFileDialog& d) {
            openDialogs << d.windowTitle();
            openDialogSetUp = d.acceptMode() == QFileDialog::AcceptOpen && d.fileMode() == QFileDialog::ExistingFile
                              && d.testOption(QFileDialog::DontUseNativeDialog);
            return chosen;
        };
    }

    // The live spectrum exported as text under name, through the File menu.
    QString exportText(const QString& name)
    {
        chosen = path(name);
        window->savetxtmn->trigger();
        return chosen;
    }

    void open(const QString& name)
    {
        chosen = name;
        window->openspectrummn->trigger();
    }

    // A two-column file of another program: a flat line at level.
    QString foreignFile(const QString& name, double level)
    {
        const QString file = path(name);
        QByteArray text = "Wavelength,Intensity\n";
        for (int nm = 380; nm <= 900; nm += 5)
            text += QByteArray::number(nm) + ',' + QByteArray::number(level) + '\n';
        EXPECT_TRUE(writeFile(file, text));
        return file;
    }

    QStringList openDialogs;
    bool openDialogSetUp = false;
};

// The live wave (one slot) at a fractional column, linear between columns.
double liveAt(const xdata& live, int slot, double x)
{
    const int k = std::clamp(static_cast<int>(std::floor(x)), 0, static_cast<int>(live.size()) - 2);
    const double t = x - k;
    return live[k][slot] * (1 - t) + live[k + 1][slot] * t;
}

TEST_F(Overlays, ExportsOpenedOnAnotherScaleLieOnTheExportedCurve)
{
    // Exported on 400 … 850 nm; the live curve of that moment is what the
    // overlay must reproduce, at each new column's wavelength, to within a
    // tenth of a column (the text's two decimals of a nanometre are 0.016
    // of a column here).
    const xdata live(spectrum.begin(), spectrum.begin() + stripWidth);
    const double nmPerColumn = 450.0 / 717.0;
    const QString text = exportText(QStringLiteral("lamp.txt"));
    chosen = path(QStringLiteral("lamp.csv"));
    window->savecsvmn->trigger();
    const QString csv = chosen;
    for (int i = 0; i < lineOffsetCount; ++i)
        calCurve[static_cast<std::size_t>(i)] = 380.0 + 0.55 * i + 0.00004 * i * i;

    struct Case {
        const char* what;
        int low, high;
        bool curve;
        bool mean, filtered, red;  // the live waves shown
        int slot;                  // the file's column that must be drawn
    };
    const Case cases[] = {
        {"wider range, filtered wave", 380, 900, false, false, true, false, slotFiltered},
        {"narrower range, mean wave", 450, 700, false, true, false, false, slotMean},
        {"calibration curve, red wave only", 400, 850, true, false, false, true, slotRed},
    };
    window->MenuItem17->trigger();  // the cursor on the mean wave
    open(text);
    open(csv);
    ASSERT_EQ(window->overlays().size(), 2) << messages.join(u'|').toStdString();
    EXPECT_EQ(window->overlays().at(1).file.kind, SpectrumFile::Kind::CsvExport);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lowNm = c.low;
        highNm = c.high;
        window->usecalcumn->setChecked(c.curve);
        window->showmeanmn->setChecked(c.mean);
        window->showfilteredmn->setChecked(c.filtered);
        window->showredmn->setChecked(c.red);
        for (int overlay = 0; overlay < 2; ++overlay) {
            SCOPED_TRACE(overlay == 0 ? "text export" : "comma-separated export");
            const std::vector<SpectrumValue>& drawn = window->overlays().drawnValues(overlay, window->graphSwitches());
            ASSERT_EQ(drawn.size(), std::size_t(stripWidth));
            int compared = 0;
            for (int col = 0; col < stripWidth; ++col) {
                const double x = (ColumnToNm(col, c.curve) - 400.0) / nmPerColumn;
                // Outside the file's rows nothing is drawn.
                if (x < -0.02 || x > 716.02) {
                    EXPECT_FALSE(drawn[col].has_value()) << col;
                    continue;
                }
                if (x < 0.1 || x > 715.9)
                    continue;
                ASSERT_TRUE(drawn[col].has_value()) << col;
                double low = std::min(liveAt(live, c.slot, x - 0.1), liveAt(live, c.slot, x + 0.1));
                double high = std::max(liveAt(live, c.slot, x - 0.1), liveAt(live, c.slot, x + 0.1));
                for (int k = static_cast<int>(std::ceil(x - 0.1)); k <= x + 0.1; ++k) {
                    low = std::min(low, live[k][c.slot]);
                    high = std::max(high, live[k][c.slot]);
                }
                EXPECT_GE(*drawn[col], low - 0.006) << "column " << col << " at " << x;
                EXPECT_LE(*drawn[col], high + 0.006) << "column " << col << " at " << x;
                ++compared;
            }
            EXPECT_GT(compared, 300);
        }
    }
}

TEST_F(Overlays, DrawnOnTheGraphAndInTheImageButNotInTheNumbers)
{
    const QString file = foreignFile(QStringLiteral("flat.csv"), 100.0);
    const QByteArray before = readAll(exportText(QStringLiteral("before.txt")));
    open(file);
    ASSERT_EQ(window->overlays().size(), 1) << messages.join(u'|').toStdString();

    // Without a camera no frame redraws the graph: opening the file does.
    // A flat line at level 100 in the first palette colour, across the graph.
    const QRgb colour = overlayPalette[0].rgb();
    const QImage& graph = window->graphImage();
    const int y = graphBaseY - static_cast<int>(std::nearbyint(100.0 * verticalZoom));
    for (int col : {5, 100, 358, 650})
        EXPECT_EQ(graph.pixel(graphLeft + col, y), colour) << col;

    // The image export and the clipboard take the picture as drawn.
    chosen = path(QStringLiteral("graph.png"));
    window->saveimgmn->trigger();
    const QImage png = QImage::fromData(readAll(chosen), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.pixel(graphLeft + 358, y), colour);
    window->graphtoclipmn->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().pixel(graphLeft + 358, y), colour);

    // The exported numbers stay the live spectrum's.
    EXPECT_EQ(readAll(exportText(QStringLiteral("after.txt"))), before);

    // Hidden, it is gone from the picture.
    overlayItem(*window, 0, QStringLiteral("&Show"))->trigger();
    for (int col : {5, 100, 650})
        EXPECT_NE(window->graphImage().pixel(graphLeft + col, y), colour) << col;
}

TEST_F(Overlays, OpenDialogAndTheFilesThatCannotBeRead)
{
    EXPECT_EQ(window->openspectrummn->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_FALSE(window->overlaysmn->menuAction()->isEnabled());

    // Cancelled: nothing happens.
    open(QString());
    EXPECT_EQ(openDialogs, QStringList{QStringLiteral("Open Spectrum ...")});
    EXPECT_TRUE(openDialogSetUp);
    EXPECT_TRUE(messages.isEmpty());

    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;  // in the message besides the file's name
    };
    const Case cases[] = {
        {"words.txt", "some words\nand more words\n", QStringLiteral("no line holds two or more numbers")},
        {"rising-and-falling.csv", "nm,I\n500,1\n501,2\n500.5,3\n", QStringLiteral("line 4:")},
        {"binary.dat", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), QStringLiteral("binary")},
        {"empty.txt", QByteArray(), QStringLiteral("empty")},
    };
    for (const Case& c : cases) {
        messages.clear();
        const QString file = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(file, c.bytes));
        open(file);
        ASSERT_EQ(messages.size(), 1) << c.name;
        EXPECT_TRUE(messages[0].contains(QString::fromLatin1(c.name))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.expected)) << messages[0].toStdString();
    }
    EXPECT_EQ(window->overlays().size(), 0);
    EXPECT_TRUE(window->recentFiles().isEmpty());
    EXPECT_FALSE(window->overlaysmn->menuAction()->isEnabled());
}

TEST_F(Overlays, ShowHideRemoveFromTheSubmenuAndTheNinthRefused)
{
    for (int i = 0; i < SpectrumOverlays::capacity; ++i)
        open(foreignFile(QStringLiteral("lamp&%1.csv").arg(i), 10.0 * i));
    ASSERT_EQ(window->overlays().size(), 8) << messages.join(u'|').toStdString();
    EXPECT_TRUE(messages.isEmpty());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(window->overlays().at(i).colour, overlayPalette[static_cast<std::size_t>(i)]) << i;

    // The ninth is refused before the dialog opens, and from the recent list.
    openDialogs.clear();
    open(foreignFile(QStringLiteral("ninth.csv"), 90.0));
    EXPECT_TRUE(openDialogs.isEmpty());
    EXPECT_FALSE(window->openSpectrumFile(path(QStringLiteral("ninth.csv"))));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("at most 8"))) << messages[0].toStdString();
    EXPECT_EQ(window->overlays().size(), 8);

    // One submenu per overlay, its file's name shown as it is.
    QList<QAction*> menu = entries(window->overlaysmn);
    ASSERT_EQ(menu.size(), 9);
    EXPECT_EQ(menu[2]->text(), QStringLiteral("&3 lamp&&2.csv"));
    EXPECT_TRUE(menu[8]->isEnabled());
    EXPECT_EQ(menu[8]->text(), QStringLiteral("Remove &all"));

    QAction* show = overlayItem(*window, 1, QStringLiteral("&Show"));
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->isChecked());
    show->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->overlays().at(1).visible);
    EXPECT_FALSE(overlayItem(*window, 1, QStringLiteral("&Show"))->isChecked());
    overlayItem(*window, 1, QStringLiteral("&Show"))->trigger();
    EXPECT_TRUE(window->overlays().at(1).visible);

    // Removed, the others keep their colours; a new one takes the free one.
    overlayItem(*window, 2, QStringLiteral("Re&move"))->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->overlays().size(), 7);
    EXPECT_EQ(window->overlays().at(2).file.fileName, QStringLiteral("lamp&3.csv"));
    EXPECT_EQ(window->overlays().at(2).colour, overlayPalette[3]);
    open(path(QStringLiteral("ninth.csv")));
    ASSERT_EQ(window->overlays().size(), 8);
    EXPECT_EQ(window->overlays().at(7).colour, overlayPalette[2]);

    entries(window->overlaysmn).last()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->overlays().size(), 0);
    EXPECT_FALSE(window->overlaysmn->menuAction()->isEnabled());
}

TEST_F(Overlays, LegendNamesTheVisibleFilesInTheirColours)
{
    SpectrumOverlays overlays;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
        const SpectrumFileResult read =
            parseSpectrumText("nm,I\n400,10\n500,200\n600,50\n", QString::fromLatin1(name));
        ASSERT_TRUE(read.ok());
        overlays.add(QStringLiteral("/some/folder/") + QString::fromLatin1(name), read.spectrum);
    }
    overlays.setVisible(1, false);
    QImage image(800, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::vector<GraphText> texts;
    GraphCanvas canvas;
    canvas.writtenTexts = &texts;
    GraphSwitches sw;
    drawOverlays(image, canvas, sw, overlays);

    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, QStringLiteral("a.csv"));
    EXPECT_EQ(texts[1].text, QStringLiteral("c.csv"));
    EXPECT_GT(texts[1].at.y(), texts[0].at.y());
    // In the top left corner, each in its colour; the hidden one nowhere.
    const auto countOf = [&](const QColor& colour, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixel(x, y) == colour.rgb();
        return n;
    };
    const QRect corner(graphLeft, 0, 300, 80);
    for (const GraphText& t : texts)
        EXPECT_TRUE(corner.contains(t.at)) << t.text.toStdString();
    EXPECT_GE(countOf(overlayPalette[0], corner), 28);
    EXPECT_GE(countOf(overlayPalette[2], corner), 28);
    EXPECT_EQ(countOf(overlayPalette[1], image.rect()), 0);
}

// An overlay lies where a live wave of its values would lie: in Double size
// two pixels to a column and two to a level, in Relative mode lowered by
// the base of the wave it stands for (and not doubled, as the live waves
// are not), otherwise at the vertical zoom. A ramp over a small strip: 40
// columns of 10 nm from 400 nm, the file rising from 20 at 400 nm to 220
// at 800 nm, that is 20 + 5c at column c; the cursor's wave (the filtered
// one) is the wave another program's column stands for.
TEST(OverlayDrawing, DoubleSizeAndRelativeModeAsTheLiveWaves)
{
    resetSharedState();
    stripWidth = 40;
    stripHeight = 5;
    lowNm = 400;
    highNm = 800;
    resizeSharedArrays();
    ASSERT_EQ(cursorSlot, slotFiltered);
    // The relative base: 10 + 3c under the filtered wave, far off under the
    // others.
    for (int c = 0; c < stripWidth; ++c)
        for (int slot = 0; slot < slotPeak; ++slot)
            relativeBase[static_cast<std::size_t>(c)][static_cast<std::size_t>(slot)] =
                slot == slotFiltered ? 10.0 + 3 * c : 150.0;
    SpectrumOverlays overlays;
    const SpectrumFileResult read = parseSpectrumText("nm,I\n400,20\n800,220\n", QStringLiteral("ramp.csv"));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    overlays.add(QStringLiteral("ramp.csv"), read.spectrum);

    struct Case {
        const char* what;
        bool doubleSize, relative;
        double zoom;
        int pixelsPerColumn;
        std::function<double(int)> height;  // above the base line at column c
    };
    const Case cases[] = {
        {"normal, zoomed", false, false, 1.5, 1, [](int c) { return 1.5 * (20 + 5 * c); }},
        {"double size", true, false, 1.0, 2, [](int c) { return 2.0 * (20 + 5 * c); }},
        {"relative", false, true, 1.5, 1, [](int c) { return 1.5 * ((20 + 5 * c) - (10 + 3 * c)); }},
        {"relative wins over double size", true, true, 1.0, 1, [](int c) { return (20 + 5 * c) - (10 + 3 * c); }},
    };
    const QRgb colour = overlayPalette[0].rgb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphSwitches sw;
        sw.doubleSize = c.doubleSize;
        sw.relative = c.relative;
        GraphLayoutInput in;
        in.doubleSize = c.doubleSize;
        in.relative = c.relative;
        in.stripWidth = stripWidth;
        in.verticalZoom = c.zoom;
        const GraphLayout layout = computeGraphLayout(in);
        verticalZoom = layout.verticalZoom;
        ASSERT_EQ(verticalZoom, c.zoom);
        graphBaseY = layout.graphBaseY;
        QImage image(layout.grafWidth, layout.grafHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        drawOverlays(image, GraphCanvas{}, sw, overlays);

        const int plotted = c.pixelsPerColumn * stripWidth;
        for (int x = 0; x < plotted; x += c.pixelsPerColumn) {
            const int y = graphBaseY - static_cast<int>(std::nearbyint(c.height(x / c.pixelsPerColumn)));
            ASSERT_TRUE(image.rect().contains(graphLeft + x, y)) << x;
            EXPECT_EQ(image.pixel(graphLeft + x, y), colour) << "x " << x << " y " << y;
        }
        // The last column's pixels reach plotted, and nothing lies beyond.
        int rightmost = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour && y > 60)  // below the legend
                    rightmost = std::max(rightmost, x);
        EXPECT_EQ(rightmost, graphLeft + plotted - 1);
    }
    resetSharedState();
}

TEST_F(Overlays, RatioModesDrawOnlyWhatAFileHoldsOfThem)
{
    // A blank and the ratio of that moment: half the light on the first 300
    // columns, nothing to divide by on the rest.
    blankSpectrum.frames = 10;
    blankSpectrum.bgr.assign(3 * static_cast<std::size_t>(stripWidth), 200.0);
    ratioWave.assign(static_cast<std::size_t>(stripWidth), RatioColumn{});
    for (int c = 0; c < 300; ++c)
        ratioWave[c] = {0.5, std::log10(2.0), true, true};
    chosen = path(QStringLiteral("half.csv"));
    window->savecsvmn->trigger();
    open(chosen);
    open(foreignFile(QStringLiteral("flat.csv"), 100.0));
    ASSERT_EQ(window->overlays().size(), 2) << messages.join(u'|').toStdString();
    window->RedrawGraph();
    ASSERT_TRUE(window->showtransmittancemn->isEnabled());

    struct Case {
        const char* what;
        QAction* item;
        double inFile;  // what the export holds on the first columns
        double onAxis;  // where the axis puts it
    };
    const Case cases[] = {
        {"transmittance", window->showtransmittancemn, 50.0, 0.5},
        {"absorbance", window->showabsorbancemn, std::log10(2.0), std::log10(2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.item->trigger();
        const GraphSwitches sw = window->graphSwitches();
        ASSERT_NE(sw.mode, GraphMode::Intensity);
        const std::vector<SpectrumValue> own = window->overlays().drawnValues(0, sw);
        ASSERT_EQ(own.size(), std::size_t(stripWidth));
        for (int col = 0; col < stripWidth; ++col) {
            if (col < 300) {
                ASSERT_TRUE(own[col].has_value()) << col;
                EXPECT_NEAR(*own[col], c.inFile, 1e-3) << col;
            } else {
                EXPECT_FALSE(own[col].has_value()) << col;
            }
        }
        // Another program's intensities mean nothing on this axis.
        const std::vector<SpectrumValue> foreign = window->overlays().drawnValues(1, sw);
        EXPECT_TRUE(std::none_of(foreign.begin(), foreign.end(), [](const SpectrumValue& v) { return v.has_value(); }));

        QImage image(1000, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        std::vector<GraphText> texts;
        GraphCanvas canvas;
        canvas.writtenTexts = &texts;
        drawOverlays(image, canvas, sw, window->overlays());
        QStringList names;
        for (const GraphText& t : texts)
            names << t.text;
        EXPECT_EQ(names, (QStringList{QStringLiteral("half.csv"), QStringLiteral("flat.csv") + notInThisModeText}));
        // The file's curve on the mode's own axis, below the legend.
        const int y = ratioY(sw, c.onAxis);
        int onCurve = 0;
        for (int x = graphLeft + 150; x < graphLeft + 290; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                onCurve += image.pixel(x, y + dy) == overlayPalette[0].rgb();
        EXPECT_GE(onCurve, 130) << "y " << y;
    }

    window->showintensitymn->trigger();
    const std::vector<SpectrumValue> foreign = window->overlays().drawnValues(1, window->graphSwitches());
    EXPECT_TRUE(std::all_of(foreign.begin() + 10, foreign.end() - 10, [](const SpectrumValue& v) { return v.has_value(); }));
}

TEST_F(Overlays, GapsWhereTheFileLeavesValuesOut)
{
    SpectrumOverlays overlays;
    SpectrumFileResult read = parseSpectrumText("nm;I\n300;50\n500;50\n600;\n700;50\n1000;50\n",
                                                QStringLiteral("gap.csv"));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    overlays.add(QStringLiteral("gap.csv"), read.spectrum);
    const std::vector<SpectrumValue>& v = overlays.drawnValues(0, window->graphSwitches());
    for (int col = 0; col < stripWidth; ++col) {
        const double nm = ColumnToNm(col, false);
        EXPECT_EQ(v[col].has_value(), nm <= 500.0 || nm >= 700.0) << nm;
    }
}

TEST_F(Overlays, ReferenceWaveAndRelativeBaseTakenFromAnOverlay)
{
    // The program's own text export, written by hand: each wave a straight
    // line from 380 to 880 nm, all inside 0 … 255 and so kept as they are.
    const QString own = path(QStringLiteral("lines.txt"));
    ASSERT_TRUE(writeFile(own, "px\tnm\tB\tG\tR\tmean\tMax\tFiltered\n"
                               "0\t380\t10\t20\t30\t40\t50\t0\n"
                               "1\t880\t60\t120\t230\t140\t250\t200\n"));
    open(own);
    open(foreignFile(QStringLiteral("flat.csv"), 1000.0));  // 0 … 1000 on 0 … 255
    ASSERT_EQ(window->overlays().size(), 2) << messages.join(u'|').toStdString();
    ASSERT_EQ(window->overlays().at(0).file.kind, SpectrumFile::Kind::TextExport);
    // Column c lies at 300 + 500 c / 717 nm: the files begin at column 115.
    lowNm = 300;
    highNm = 800;
    const auto nm = [](int col) { return 300.0 + col * 500.0 / 717.0; };
    const int first = 115;
    ASSERT_LT(nm(first - 1), 380.0);
    ASSERT_GE(nm(first), 380.0);

    // The reference wave: the filtered wave, shown and under the cursor,
    // 0 + 200 (nm − 380) / 500 in whole levels (never near a half here),
    // 0 where the file does not reach.
    ASSERT_TRUE(window->showfilteredmn->isChecked());
    overlayItem(*window, 0, QStringLiteral("Use as &Reference wave"))->trigger();
    EXPECT_TRUE(window->showreferencemn->isChecked());
    for (int col = 0; col < stripWidth; ++col)
        EXPECT_EQ(referenceWave[col], col < first ? 0.0 : std::nearbyint(0.4 * (nm(col) - 380.0))) << col;

    // Another program's single column: every wave's base, 1000 on 255.
    overlayItem(*window, 1, QStringLiteral("Use in Re&lative mode"))->trigger();
    for (int slot = slotBlue; slot <= slotFiltered; ++slot) {
        EXPECT_EQ(relativeBase[0][slot], 0.0);
        EXPECT_EQ(relativeBase[600][slot], 255.0);
    }
    // The program's own file: each wave's base from its own column.
    overlayItem(*window, 0, QStringLiteral("Use in Re&lative mode"))->trigger();
    struct Line {
        int slot;
        double at380, at880;
    };
    const Line lines[] = {{slotBlue, 10, 60},  {slotGreen, 20, 120}, {slotRed, 30, 230},
                          {slotMean, 40, 140}, {slotMax, 50, 250},   {slotFiltered, 0, 200}};
    for (const Line& l : lines)
        for (int col : {0, first - 1, first, 400, stripWidth - 1}) {
            const double expected = col < first ? 0.0 : l.at380 + (l.at880 - l.at380) * (nm(col) - 380.0) / 500.0;
            EXPECT_NEAR(relativeBase[col][l.slot], expected, 1e-9) << "slot " << l.slot << " column " << col;
        }
}

// The captions of an overlay's "S&pectrum" entries and which is checked;
// empty when the overlay has no such submenu.
QStringList spectrumChoice(const Thlokno& window, int overlay, int* checked)
{
    QAction* choice = overlayItem(window, overlay, QStringLiteral("S&pectrum"));
    QStringList captions;
    if (choice == nullptr || choice->menu() == nullptr)
        return captions;
    for (QAction* a : entries(choice->menu())) {
        if (a->isChecked())
            *checked = static_cast<int>(captions.size());
        captions << a->text();
    }
    return captions;
}

// Every strip column lies inside the files below (380 … 900 nm), so a flat
// spectrum is drawn at its level throughout.
void expectFlat(const std::vector<SpectrumValue>& drawn, double level)
{
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(stripWidth));
    for (int col : {0, stripWidth / 2, stripWidth - 1}) {
        ASSERT_TRUE(drawn[static_cast<std::size_t>(col)].has_value()) << col;
        EXPECT_DOUBLE_EQ(*drawn[static_cast<std::size_t>(col)], level) << col;
    }
}

TEST_F(Overlays, FilesOfSeveralSpectraDrawOneTheUserChooses)
{
    // A recording: a spectrum per row, flat at 40, 80 and 120.
    QByteArray rows = "time_s";
    for (int nm = 380; nm <= 900; nm += 20)
        rows += ',' + QByteArray::number(nm);
    for (const auto& [time, level] : {std::pair{0, 40}, std::pair{10, 80}, std::pair{20, 120}}) {
        rows += '\n' + QByteArray::number(time);
        for (int nm = 380; nm <= 900; nm += 20)
            rows += ',' + QByteArray::number(level);
    }
    ASSERT_TRUE(writeFile(path(QStringLiteral("recording.csv")), rows + '\n'));
    // Colour-management measurements: a spectrum per set, flat at 30 and 60.
    const QByteArray cgats =
        "CGATS.17\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_NAME nm380 nm640 nm900\nEND_DATA_FORMAT\n"
        "NUMBER_OF_SETS 2\nBEGIN_DATA\n\"Patch A1\" 30 30 30\n\"Patch A2\" 60 60 60\nEND_DATA\n";
    ASSERT_TRUE(writeFile(path(QStringLiteral("chart.cgats")), cgats));
    // Intensities beside a second column in nm, whose hundreds must not
    // shrink them.
    QByteArray lines = "column,intensity,true_nm,published_nm\n";
    for (int nm = 380, c = 0; nm <= 900; nm += 20, ++c)
        lines += QByteArray::number(c) + ",100," + QByteArray::number(nm) + ',' + QByteArray::number(nm + 1) + '\n';
    ASSERT_TRUE(writeFile(path(QStringLiteral("lines.csv")), lines));

    open(path(QStringLiteral("recording.csv")));
    open(path(QStringLiteral("chart.cgats")));
    open(path(QStringLiteral("lines.csv")));
    open(foreignFile(QStringLiteral("flat.csv"), 50.0));
    ASSERT_EQ(window->overlays().size(), 4) << messages.join(u'|').toStdString();
    const GraphSwitches sw = window->graphSwitches();

    // By default the newest row, the first set, the first intensity column.
    expectFlat(window->overlays().drawnValues(0, sw), 120.0);
    expectFlat(window->overlays().drawnValues(1, sw), 30.0);
    expectFlat(window->overlays().drawnValues(2, sw), 100.0);
    int checked = -1;
    EXPECT_EQ(spectrumChoice(*window, 0, &checked),
              (QStringList{QStringLiteral("&1 time_s 0"), QStringLiteral("&2 time_s 10"), QStringLiteral("&3 time_s 20")}));
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(spectrumChoice(*window, 1, &checked),
              (QStringList{QStringLiteral("&1 Patch A1"), QStringLiteral("&2 Patch A2")}));
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(spectrumChoice(*window, 2, &checked),
              (QStringList{QStringLiteral("&1 intensity"), QStringLiteral("&2 published_nm")}));
    EXPECT_TRUE(spectrumChoice(*window, 3, &checked).isEmpty()) << "one spectrum, nothing to choose";

    // Chosen, another is drawn and taken as the reference wave.
    QAction* first = entries(overlayItem(*window, 0, QStringLiteral("S&pectrum"))->menu()).first();
    first->trigger();
    QCoreApplication::processEvents();
    expectFlat(window->overlays().drawnValues(0, sw), 40.0);
    checked = -1;
    spectrumChoice(*window, 0, &checked);
    EXPECT_EQ(checked, 0);
    overlayItem(*window, 0, QStringLiteral("Use as &Reference wave"))->trigger();
    EXPECT_EQ(referenceWave[static_cast<std::size_t>(stripWidth / 2)], 40.0);

    entries(overlayItem(*window, 1, QStringLiteral("S&pectrum"))->menu()).last()->trigger();
    QCoreApplication::processEvents();
    expectFlat(window->overlays().drawnValues(1, sw), 60.0);
    // The second column in nm on its own scale: 381 … 901 onto 0 … 255.
    entries(overlayItem(*window, 2, QStringLiteral("S&pectrum"))->menu()).last()->trigger();
    QCoreApplication::processEvents();
    const std::vector<SpectrumValue> published = window->overlays().drawnValues(2, sw);
    const double nm = ColumnToNm(stripWidth / 2, false);
    ASSERT_TRUE(published[static_cast<std::size_t>(stripWidth / 2)].has_value());
    EXPECT_NEAR(*published[static_cast<std::size_t>(stripWidth / 2)], (nm + 1) / 901.0 * 255.0, 1e-6);
}

TEST_F(Overlays, UsedAsBlankOnTheStripsColumnsWithTheDarkAddedBack)
{
    open(foreignFile(QStringLiteral("flat.csv"), 100.0));  // inside 0 … 255: kept as it is
    ASSERT_EQ(window->overlays().size(), 1);
    QAction* useAsBlank = overlayItem(*window, 0, QStringLiteral("Use as &Blank"));
    ASSERT_NE(useAsBlank, nullptr);

    // No frame yet: nothing to say which columns the blank belongs to.
    useAsBlank->trigger();
    EXPECT_FALSE(blankSpectrum.stored());
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("connect the camera"))) << window->statusText().toStdString();

    frameIdentity.width = stripWidth;
    frameIdentity.videoWidth = 1280;
    frameIdentity.instrument = QStringLiteral("Webcam");
    darkSpectrum.identity = frameIdentity;
    darkSpectrum.frames = 10;
    // Channels of their own, so that each channel's dark added back to
    // the file shows.
    darkSpectrum.bgr.clear();
    for (int col = 0; col < stripWidth; ++col)
        darkSpectrum.bgr.insert(darkSpectrum.bgr.end(), {4.0, 5.0, 7.0});
    lowNm = 300;  // the first columns lie below the file's 380 nm
    highNm = 800;
    useAsBlank->trigger();
    ASSERT_TRUE(blankSpectrum.stored());
    EXPECT_EQ(blankSpectrum.identity, frameIdentity);
    ASSERT_EQ(blankSpectrum.columns(), stripWidth);
    EXPECT_TRUE(window->showtransmittancemn->isEnabled());
    int reached = 0;
    for (int col = 0; col < stripWidth; ++col) {
        const bool inFile = ColumnToNm(col, false) >= 380.0;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_DOUBLE_EQ(blankSpectrum.bgr[3 * col + ch], (inFile ? 100.0 : 0.0) + (ch == 0 ? 4.0 : ch == 1 ? 5.0 : 7.0))
                << col << " " << ch;
        // The file's light is what a sample is divided by; where the file
        // does not reach, nothing is.
        const RatioColumn r = ratioOf(55.0, blankSpectrum.mean(col), darkSpectrum.mean(col));
        EXPECT_EQ(r.transmittanceDefined, inFile) << col;
        if (inFile) {
            EXPECT_NEAR(r.transmittance, 0.55, 1e-6) << col;
        }
        reached += inFile;
    }
    EXPECT_GT(reached, 500);
    EXPECT_LT(reached, stripWidth);
}

TEST_F(Overlays, RecentFilesListedKeptWithTheConfigurationAndDroppedWhenGone)
{
    const QString a = foreignFile(QStringLiteral("a.csv"), 1.0);
    const QString b = foreignFile(QStringLiteral("b.csv"), 2.0);
    EXPECT_FALSE(window->recentmn->menuAction()->isEnabled());
    open(a);
    open(b);
    open(a);
    EXPECT_EQ(window->recentFiles().files(), (QStringList{a, b}));
    QList<QAction*> menu = entries(window->recentmn);
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0]->text(), QStringLiteral("&1 ") + a);
    EXPECT_TRUE(window->recentmn->menuAction()->isEnabled());

    // Saved with the configuration and loaded back; a configuration
    // without the list leaves it as it is.
    const QString config = path(QStringLiteral("saved.cfg"));
    ASSERT_TRUE(saveConfiguration(config));
    EXPECT_TRUE(readAll(config).contains("[RecentFiles]"));
    window->setRecentFiles(RecentFiles());
    loadWindowConfiguration(config);
    EXPECT_EQ(window->recentFiles().files(), (QStringList{a, b}));
    const QString other = path(QStringLiteral("other.cfg"));
    ASSERT_TRUE(writeFile(other, "[Strip]\nTop=236\n"));
    loadWindowConfiguration(other);
    EXPECT_EQ(window->recentFiles().files(), (QStringList{a, b}));

    // Chosen from the list: opened again; once gone, dropped with a message.
    entries(window->recentmn)[1]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->overlays().size(), 2) << "a file open already comes forward";
    EXPECT_EQ(window->recentFiles().files(), (QStringList{b, a}));
    ASSERT_TRUE(QFile::remove(a));
    entries(window->recentmn)[1]->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(a)) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("no longer exists"))) << messages[0].toStdString();
    EXPECT_EQ(window->recentFiles().files(), QStringList{b});
    EXPECT_EQ(entries(window->recentmn).size(), 1);
    EXPECT_EQ(window->overlays().size(), 2);
}

}  // namespace
}  // namespace varno

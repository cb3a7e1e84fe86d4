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
        {"falling.csv", "nm,I\n500,1\n499,2\n", QStringLiteral("line 3:")},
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
    open(exportText(QStringLiteral("lamp.txt")));
    open(foreignFile(QStringLiteral("flat.csv"), 1000.0));  // 0 … 1000 on 0 … 255
    ASSERT_EQ(window->overlays().size(), 2);
    lowNm = 300;  // columns left of the files' 380 nm
    highNm = 800;
    const std::vector<SpectrumValue> drawn = window->overlays().drawnValues(0, window->graphSwitches());

    overlayItem(*window, 0, QStringLiteral("Use as &Reference wave"))->trigger();
    EXPECT_TRUE(window->showreferencemn->isChecked());
    int defined = 0;
    for (int col = 0; col < stripWidth; ++col) {
        EXPECT_EQ(referenceWave[col], drawn[col] ? std::nearbyint(*drawn[col]) : 0.0) << col;
        defined += drawn[col].has_value();
    }
    EXPECT_GT(defined, 400);
    EXPECT_LT(defined, stripWidth);

    overlayItem(*window, 1, QStringLiteral("Use in Re&lative mode"))->trigger();
    for (int slot = slotBlue; slot <= slotFiltered; ++slot) {
        EXPECT_EQ(relativeBase[0][slot], 0.0);
        EXPECT_EQ(relativeBase[600][slot], 255.0);
    }
    overlayItem(*window, 0, QStringLiteral("Use in Re&lative mode"))->trigger();
    const std::vector<SpectrumValue> red = window->overlays().resampledColumn(0, QStringLiteral("red"), false);
    ASSERT_TRUE(red[500].has_value());
    EXPECT_EQ(relativeBase[500][slotRed], *red[500]);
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
    darkSpectrum.bgr.assign(3 * static_cast<std::size_t>(stripWidth), 5.0);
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
            EXPECT_DOUBLE_EQ(blankSpectrum.bgr[3 * col + ch], inFile ? 105.0 : 5.0) << col << " " << ch;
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

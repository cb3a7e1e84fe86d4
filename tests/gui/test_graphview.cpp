// The graph's view: opened spectra drawn without a camera on their own
// wavelengths, a drag across the graph zooming the wavelength axis (the
// cursor and the read-outs with it), the ratio modes' y axis fitted to the
// curves, the legend kept off the curves, and a file opened twice.
#include "test_camerawindow_fixture.h"

#include "core/graphview.h"
#include "core/wavelength.h"
#include "gui/spectrumgraph_overlays.h"
#include "mainwindowwithspectrum.h"
#include "syntheticspectrum.h"
#include "userinput.h"

#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>

#include <cmath>

namespace varno {
namespace {

using testsupport::moveMouse;
using testsupport::sendKey;
using testsupport::typeChar;

bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Another program's two columns: a triangle from 0 at `from` nm up to 200
// in the middle and down to 0 at `to` nm.
QByteArray triangle(int from, int to)
{
    QByteArray text = "Wavelength,Intensity\n";
    const double middle = 0.5 * (from + to);
    for (int nm = from; nm <= to; nm += 2)
        text += QByteArray::number(nm) + ',' + QByteArray::number(200.0 * (1.0 - std::abs(nm - middle) / (middle - from)))
                + '\n';
    return text;
}

// Picture columns of x from..to that hold a pixel of the colour, from row
// top down.
int columnsWith(const QImage& image, const QColor& colour, int from, int to, int top = 0)
{
    int n = 0;
    for (int x = from; x <= to; ++x)
        for (int y = top; y < image.height(); ++y)
            if (image.pixel(x, y) == colour.rgb()) {
                ++n;
                break;
            }
    return n;
}

// A press at one place of the graph and the release at another.
void drag(QWidget* w, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), w->mapToGlobal(QPointF(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

class GraphWithoutCamera : public testsupport::CameraWindowTest {
protected:
    void open(const QString& name)
    {
        chosen = name;
        window->openspectrummn->trigger();
        dispatch();
    }
    QString chosen;
};

TEST_F(GraphWithoutCamera, OpenedSpectraDrawnOnTheirOwnWavelengths)
{
    start();
    dispatch();
    window->runOpenDialog = [this](QFileDialog&) { return chosen; };
    window->showFileError = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    ASSERT_FALSE(CameraConnected());
    ASSERT_FALSE(window->graphHint().isEmpty());

    // Far below the strip's 400 nm: on the live scale most of it would be
    // off the graph.
    const QString first = dir.filePath(QStringLiteral("uv.csv"));
    ASSERT_TRUE(writeFile(first, triangle(250, 450)));
    open(first);
    ASSERT_EQ(window->overlays().size(), 1);
    EXPECT_TRUE(window->showsFilesAlone());
    EXPECT_EQ(window->graphHint(), QString()) << "the hint gives way to the curve";
    const QImage& graph = window->graphImage();
    const int plot = graph.width() - graphLeft;
    ASSERT_GT(plot, 100);
    // The triangle across the whole plot, its tip in the middle.
    EXPECT_GE(columnsWith(graph, overlayPalette[0], graphLeft + 1, graph.width() - 2), plot * 9 / 10);
    int tipY = graph.height(), tipX = -1;
    for (int x = graphLeft + plot / 4; x < graphLeft + 3 * plot / 4; ++x)
        for (int y = 0; y < graph.height(); ++y)
            if (graph.pixel(x, y) == overlayPalette[0].rgb() && y < tipY) {
                tipY = y;
                tipX = x;
            }
    EXPECT_NEAR(tipX - graphLeft, plot / 2, plot / 50);

    // The mouse reads the wavelength and the file's value there.
    moveMouse(window->GrafIM, QPoint(graphLeft + plot / 2, 100));
    dispatch();
    const auto nmAt = [&](int x) { return 250.0 + 200.0 * x / plot; };
    EXPECT_TRUE(window->statusText().startsWith(QString::asprintf("Mouse at: %.1f nm", nmAt(plot / 2))))
        << window->statusText().toStdString();
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("uv.csv: "))) << window->statusText().toStdString();
    // A click sets the cursor, which reads the same.
    testsupport::click(window->GrafIM, QPoint(graphLeft + plot / 4, 100));
    dispatch();
    EXPECT_EQ(cursorX, graphLeft + plot / 4);
    window->GrafIMMouseLeave();
    window->RedrawGraph(false);
    EXPECT_TRUE(window->statusText().startsWith(QString::asprintf(" Cursor at: %.1f nm", nmAt(plot / 4))))
        << window->statusText().toStdString();

    // A second file widens the axis to both.
    const QString second = dir.filePath(QStringLiteral("red.csv"));
    ASSERT_TRUE(writeFile(second, triangle(450, 850)));
    open(second);
    ASSERT_EQ(window->overlays().size(), 2);
    const HorizontalScale scale = horizontalScale(window->graphSwitches());
    EXPECT_DOUBLE_EQ(scale.range.low, 250.0);
    EXPECT_DOUBLE_EQ(scale.range.high, 850.0);
    EXPECT_GE(columnsWith(window->graphImage(), overlayPalette[1], graphLeft + plot / 3 + 2, graph.width() - 2),
              plot * 6 / 10);

    // Both closed: the hint again.
    window->removeAllOverlays();
    dispatch();
    EXPECT_FALSE(window->showsFilesAlone());
    EXPECT_FALSE(window->graphHint().isEmpty());
}

class GraphView : public testsupport::MainWindowWithSpectrum {};

TEST_F(GraphView, OnceACameraHasDrawnTheGraphFilesStayOnItsColumns)
{
    // The graph holds a camera's spectrum (400 to 850 nm): a file of 250
    // to 450 nm covers only the strip's first columns, and the mouse reads
    // columns.
    const QString file = path(QStringLiteral("uv.csv"));
    ASSERT_TRUE(writeFile(file, triangle(250, 450)));
    chosen = file;
    window->openspectrummn->trigger();
    ASSERT_EQ(window->overlays().size(), 1);
    EXPECT_FALSE(window->showsFilesAlone());
    const int end = static_cast<int>(std::ceil(50.0 / (450.0 / 717.0)));  // the column of 450 nm
    const QImage& graph = window->graphImage();
    EXPECT_GE(columnsWith(graph, overlayPalette[0], graphLeft, graphLeft + end - 2), end - 4);
    const int belowTheLegend = 80;
    EXPECT_EQ(columnsWith(graph, overlayPalette[0], graphLeft + end + 2, graph.width() - 1, belowTheLegend), 0);
    moveMouse(window->GrafIM, QPoint(graphLeft + 10, 100));
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("Mouse at Column: 10 ")))
        << window->statusText().toStdString();
}

TEST_F(GraphView, DragZoomsTheWavelengthAxisAndItsReadOuts)
{
    ASSERT_EQ(stripWidth, 717);
    ASSERT_EQ(window->GrafIM->width(), 717 + graphLeft);
    // The cursor on column 200 before the zoom.
    testsupport::click(window->GrafIM, QPoint(graphLeft + 200, 50));
    ASSERT_EQ(cursorX, graphLeft + 200);
    ASSERT_FALSE(window->horizontalZoom());

    // Columns 100 to 300 dragged, right to left.
    drag(window->GrafIM, QPoint(graphLeft + 300, 60), QPoint(graphLeft + 100, 80));
    const std::optional<AxisRange> zoom = window->horizontalZoom();
    ASSERT_TRUE(zoom);
    EXPECT_DOUBLE_EQ(zoom->low, 100.0);
    EXPECT_DOUBLE_EQ(zoom->high, 300.0);
    // The cursor stays on its column, now in the plot's middle.
    EXPECT_EQ(cursorX, graphLeft + 358);
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("Esc"))) << window->statusText().toStdString();

    // The mouse at the plot's left edge reads column 100; the picture shows
    // column 200's level at the cursor.
    moveMouse(window->GrafIM, QPoint(graphLeft, 50));
    const QString read = window->statusText();
    EXPECT_TRUE(read.startsWith(QString::asprintf("Mouse at Column: 100   %.1f nm", ColumnToNm(100, false)))) << read.toStdString();
    EXPECT_TRUE(read.endsWith(QStringLiteral("Column: 200"))) << read.toStdString();
    // The filtered curve spread over the plot: column 200's value at the
    // cursor's x.
    const int y = graphBaseY - static_cast<int>(std::nearbyint(spectrum[200][slotFiltered] * verticalZoom));
    bool onCurve = false;
    for (int dy = -2; dy <= 2; ++dy)
        onCurve = onCurve || window->graphImage().pixelColor(graphLeft + 357, y + dy) == filteredColour
                  || window->graphImage().pixelColor(graphLeft + 359, y + dy) == filteredColour;
    EXPECT_TRUE(onCurve);

    // A short drag is a click: it moves the cursor, the zoom stays.
    drag(window->GrafIM, QPoint(graphLeft + 50, 60), QPoint(graphLeft + 52, 60));
    EXPECT_EQ(cursorX, graphLeft + 52);
    EXPECT_TRUE(window->horizontalZoom());

    // A second drag zooms further in, within the first.
    drag(window->GrafIM, QPoint(graphLeft, 60), QPoint(graphLeft + 717 / 2, 60));
    ASSERT_TRUE(window->horizontalZoom());
    EXPECT_NEAR(window->horizontalZoom()->low, 100.0, 1e-9);
    EXPECT_NEAR(window->horizontalZoom()->high, 100.0 + 200.0 * (358.0 / 717.0), 1e-9);

    // Escape, and a double click, give the whole range back.
    sendKey(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->horizontalZoom());
    drag(window->GrafIM, QPoint(graphLeft + 300, 60), QPoint(graphLeft + 400, 60));
    ASSERT_TRUE(window->horizontalZoom());
    testsupport::doubleClick(window->GrafIM, QPoint(graphLeft + 10, 10));
    EXPECT_FALSE(window->horizontalZoom());
}

// A blank and a sample's ratio: T 20 % to 60 % across the strip.
class RatioView : public GraphView {
protected:
    void SetUp() override
    {
        GraphView::SetUp();
        blankSpectrum.frames = 10;
        blankSpectrum.bgr.assign(3 * static_cast<std::size_t>(stripWidth), 200.0);
        setRatio(0.2, 0.6);
        window->RedrawGraph();  // the ratio modes' items enabled
    }
    void setRatio(double from, double to)
    {
        ratioWave.assign(static_cast<std::size_t>(stripWidth), RatioColumn{});
        for (int c = 0; c < stripWidth; ++c) {
            const double t = from + (to - from) * c / (stripWidth - 1);
            ratioWave[c] = {t, -std::log10(t), true, true};
        }
    }
};

TEST_F(RatioView, TheRatioModesStartFittedAndFitAgainOnY)
{
    window->showtransmittancemn->trigger();
    window->RedrawGraph();
    std::optional<AxisRange> fitted = window->fittedValues();
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->low, 20.0 - 2.0, 1e-9);  // 5 % of the 40 % span beyond each end
    EXPECT_NEAR(fitted->high, 60.0 + 2.0, 1e-9);
    // The curve spans almost the whole height the fixed 0..110 % gave it.
    const GraphSwitches sw = window->graphSwitches();
    EXPECT_EQ(ratioY(sw, 0.62), graphBaseY - 256);
    EXPECT_EQ(ratioY(sw, 0.18), graphBaseY);
    EXPECT_LT(ratioY(sw, 0.6) - ratioY(sw, 0.2), -200);

    // The sample changes; Y fits the axis to it again.
    setRatio(0.7, 0.9);
    window->RedrawGraph();
    EXPECT_EQ(window->fittedValues(), fitted) << "kept until asked";
    typeChar(window.get(), 'y');
    fitted = window->fittedValues();
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->low, 69.0, 1e-9);
    EXPECT_NEAR(fitted->high, 91.0, 1e-9);

    // The absorbance starts fitted to its own curve.
    window->showabsorbancemn->trigger();
    window->RedrawGraph();
    fitted = window->fittedValues();
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->low, -std::log10(0.9) - 0.05 * (std::log10(0.9) - std::log10(0.7)), 1e-9);
    EXPECT_NEAR(fitted->high, -std::log10(0.7) + 0.05 * (std::log10(0.9) - std::log10(0.7)), 1e-9);

    // The intensity comes back on its fixed 0..255; Y fits it only when
    // asked, and the vertical zoom gives the fixed scale back.
    window->showintensitymn->trigger();
    window->RedrawGraph();
    EXPECT_FALSE(window->graphSwitches().values);
    typeChar(window.get(), 'y');
    const std::optional<AxisRange> levels = window->graphSwitches().values;
    ASSERT_TRUE(levels);
    double low = 255.0, high = 0.0;
    for (int c = 0; c < stripWidth; ++c) {
        low = std::min(low, spectrum[c][slotFiltered]);
        high = std::max(high, spectrum[c][slotFiltered]);
    }
    EXPECT_NEAR(levels->low, low - 0.05 * (high - low), 1e-9);
    EXPECT_NEAR(levels->high, high + 0.05 * (high - low), 1e-9);
    // The curve's top a twentieth of the axis below the axis's top.
    const GraphSwitches onFit = window->graphSwitches();
    EXPECT_EQ(levelY(onFit, high), graphBaseY - static_cast<int>(std::nearbyint(256.0 * (1.0 - 0.05 / 1.1))));
    typeChar(window.get(), '1');
    EXPECT_FALSE(window->graphSwitches().values);
    // Relative mode keeps its own scale.
    window->relativemn->trigger();
    typeChar(window.get(), 'y');
    EXPECT_FALSE(window->graphSwitches().values);
}

TEST_F(GraphView, FitYIsAnItemOfTheViewMenuWithItsKey)
{
    ASSERT_NE(window->fitymn, nullptr);
    EXPECT_EQ(window->fitymn->text(), QStringLiteral("Fit &Y to Data\t[Y]"));
    EXPECT_TRUE(window->viewmn->actions().contains(window->fitymn));
    // No other item of the menus announces the key.
    int announced = 0;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->menu() != nullptr)
            for (QAction* a : menu->menu()->actions())
                announced += a->text().endsWith(QStringLiteral("\t[Y]"));
    EXPECT_EQ(announced, 1);
}

// A strip of more columns than the plot has pixels (a small screen): every
// column still drawn, a one-column line as well; the scale and read-outs on
// the pressed columns.
TEST(CompressedGraph, EveryColumnDrawnAndReadAtItsPlace)
{
    resetSharedState();
    stripWidth = 100;
    resizeSharedArrays();
    spectrum[51][slotFiltered] = 200.0;  // between two pixels' first columns
    GraphSwitches sw;
    sw.gridLines = false;
    sw.plotWidth = 40;
    QImage image(graphLeft + 40, 300, QImage::Format_RGB32);
    GraphCanvas canvas;
    std::vector<GraphText> texts;
    canvas.writtenTexts = &texts;
    graphMouseX = graphLeft + 20;
    const GraphTexts out = redrawGraph(image, canvas, sw);
    const int top = graphBaseY - 200;
    bool spike = false;
    for (int x = graphLeft + 19; x <= graphLeft + 22; ++x)
        spike = spike || image.pixelColor(x, top) == filteredColour;
    EXPECT_TRUE(spike) << "a line one column wide";
    // 2.5 columns a pixel: the mouse at pixel 20 reads column 50.
    ASSERT_TRUE(out.status.has_value());
    EXPECT_TRUE(out.status->startsWith(QStringLiteral("Mouse at Column: 50 "))) << out.status->toStdString();
    // Labels every 40 pixels name the columns there: 0 and 100 columns on.
    QStringList labels;
    for (const GraphText& t : texts)
        labels << t.text;
    EXPECT_TRUE(labels.contains(QString::number(std::nearbyint(ColumnToNm(0, false)))));
    EXPECT_FALSE(labels.contains(QString::number(std::nearbyint(ColumnToNm(40, false)))));
    resetSharedState();
}

TEST(GraphLegend, StandsInTheCornerTheCurvesLeaveFree)
{
    resetSharedState();
    stripWidth = 700;
    resizeSharedArrays();
    SpectrumOverlays overlays;
    const SpectrumFileResult read = parseSpectrumText("nm,I\n400,10\n500,20\n600,15\n", QStringLiteral("a.csv"));
    ASSERT_TRUE(read.ok());
    overlays.add(QStringLiteral("/data/a.csv"), read.spectrum);

    struct Case {
        const char* what;
        QRect ink;  // where the live curves are high
        int fromX, toX;  // where the legend's text may start
    };
    const Case cases[] = {
        {"curves high on the left", QRect(graphLeft, 10, 300, 200), graphLeft + 300, 740},
        {"curves high on the right", QRect(340, 10, 400, 200), graphLeft, 300},
        {"curves low everywhere", QRect(), graphLeft, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(graphLeft + 700, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        if (!c.ink.isNull()) {
            QPainter p(&image);
            p.fillRect(c.ink, filteredColour);
        }
        std::vector<GraphText> texts;
        GraphCanvas canvas;
        canvas.writtenTexts = &texts;
        drawOverlays(image, canvas, GraphSwitches{}, overlays);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_GE(texts[0].at.x(), c.fromX);
        EXPECT_LE(texts[0].at.x(), c.toX);
        if (!c.ink.isNull()) {
            const QRect box(texts[0].at, QSize(20, 8));
            EXPECT_FALSE(box.intersects(c.ink));
        }
    }
    resetSharedState();
}

TEST_F(GraphView, AFileOpenedAgainComesForwardInsteadOfTwice)
{
    const QString a = path(QStringLiteral("a.csv"));
    const QString b = path(QStringLiteral("b.csv"));
    ASSERT_TRUE(writeFile(a, triangle(400, 800)));
    ASSERT_TRUE(writeFile(b, triangle(420, 820)));
    for (const QString& name : {a, b}) {
        chosen = name;
        window->openspectrummn->trigger();
    }
    ASSERT_EQ(window->overlays().size(), 2);
    const QColor colourOfA = window->overlays().at(0).colour;
    window->setOverlayVisible(0, false);
    // Changed on disk meanwhile, and opened again.
    ASSERT_TRUE(writeFile(a, triangle(400, 600)));
    chosen = a;
    window->openspectrummn->trigger();
    ASSERT_EQ(window->overlays().size(), 2) << messages.join(u'|').toStdString();
    EXPECT_EQ(window->overlays().at(0).file.fileName, QStringLiteral("b.csv"));
    EXPECT_EQ(window->overlays().at(1).file.fileName, QStringLiteral("a.csv"));
    EXPECT_EQ(window->overlays().at(1).colour, colourOfA);
    EXPECT_TRUE(window->overlays().at(1).visible);
    EXPECT_DOUBLE_EQ(window->overlays().at(1).file.wavelengths.back(), 600.0);
}

}  // namespace
}  // namespace varno

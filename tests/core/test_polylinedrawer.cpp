#include "core/polylinedrawer.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace varno;

namespace {

const QColor ink(192, 128, 64);

// A background that is not one colour, so that a pixel written where it
// should not be shows wherever it lands.
QImage background(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 7 & 255, y * 5 & 255, 17));
    return image;
}

QImage paintedByQt(QImage image, const QPolygon& poly, int width = 1)
{
    QPainter p(&image);
    p.setPen(QPen(ink, width));
    p.drawPolyline(poly);
    return image;
}

// Where two pictures differ, as text: 'Q' only the painter drew, 'D' only
// the drawer, '.' alike.
std::string differences(const QImage& painter, const QImage& drawn, const QPolygon& poly)
{
    std::ostringstream out;
    out << painter.width() << "x" << painter.height() << " picture, points:";
    for (const QPoint& pt : poly)
        out << " (" << pt.x() << "," << pt.y() << ")";
    out << "\n";
    for (int y = 0; y < painter.height() && y < 80; ++y) {
        for (int x = 0; x < painter.width() && x < 120; ++x) {
            const bool q = painter.pixel(x, y) != drawn.pixel(x, y) && painter.pixel(x, y) == ink.rgb();
            const bool d = painter.pixel(x, y) != drawn.pixel(x, y) && !q;
            out << (q ? 'Q' : d ? 'D' : '.');
        }
        out << "\n";
    }
    return out.str();
}

bool sameBytes(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.sizeInBytes() == b.sizeInBytes()
           && std::memcmp(a.constBits(), b.constBits(), static_cast<std::size_t>(a.sizeInBytes())) == 0;
}

// The drawer against the painter on one polyline and picture size.
void expectPaintersPixels(const QPolygon& poly, int w, int h)
{
    const QImage start = background(w, h);
    const QImage expected = paintedByQt(start, poly);
    QImage drawn = start;
    ASSERT_TRUE(drawThinPolyline(drawn, poly, ink.rgba()));
    ASSERT_TRUE(sameBytes(expected, drawn)) << differences(expected, drawn, poly);
}

// A seeded random polyline in a small picture, where every edge and corner
// of the picture is near: x rising by at most one a point, as the graph's
// curves do (with the graph's first point twice when asked), or, with
// anyPoints, points anywhere.
struct RandomPicture {
    QPolygon poly;
    int width = 0, height = 0;
};

RandomPicture randomPolyline(std::mt19937& random, bool anyPoints, int maxSide, int maxPoints, bool firstPointTwice)
{
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    RandomPicture r;
    r.width = 1 + below(maxSide);
    r.height = 1 + below(maxSide);
    const int w = r.width, h = r.height;
    QPolygon& poly = r.poly;
    int x = below(w + 10) - 5;
    const int count = 2 + below(anyPoints ? 10 : maxPoints);
    for (int i = 0; i < count; ++i) {
        int y = 0;
        const int previous = poly.isEmpty() ? h / 2 : poly.back().y();
        switch (below(6)) {
        case 0: y = below(h + 20) - 10; break;
        case 1: y = previous; break;
        case 2: y = previous + below(5) - 2; break;
        case 3: y = below(2) == 0 ? -100000 : h + 100000; break;
        default: y = below(h + 4) - 2; break;
        }
        if (anyPoints)
            x = below(w + 10) - 5;
        else if (i > 0)
            x += below(4) == 0 ? 0 : 1;
        poly << QPoint(x, y);
        if (i == 0 && firstPointTwice && !anyPoints)
            poly << QPoint(x, y);
    }
    return r;
}

// The graph's way of building a curve: the first point twice, then one
// point a column.
QPolygon graphCurve(int left, const std::vector<int>& ys)
{
    QPolygon poly;
    poly << QPoint(left, ys.front());
    for (std::size_t i = 0; i < ys.size(); ++i)
        poly << QPoint(left + static_cast<int>(i), ys[i]);
    return poly;
}

struct Shape {
    const char* name;
    QPolygon poly;
};

std::vector<Shape> shapes(int w, int h)
{
    const int mid = h / 2;
    const int far = 1000000;
    std::vector<Shape> out = {
        {"flat", graphCurve(0, std::vector<int>(static_cast<std::size_t>(w), mid))},
        {"single step up", graphCurve(1, {mid, mid, mid - 1, mid - 1, mid - 1})},
        {"single step down", graphCurve(1, {mid, mid, mid + 1, mid + 1, mid + 1})},
        {"steep spike up", graphCurve(2, {h - 1, h - 1, 0, h - 1, h - 1})},
        {"steep spike down", graphCurve(2, {0, 0, h - 1, 0, 0})},
        {"spikes of every height", graphCurve(0, {mid, mid - 1, mid, mid - 2, mid, mid - 3, mid, mid - 5, mid,
                                                  mid + 4, mid, mid + 7, mid + 2, mid - 6})},
        {"runs of equal y", graphCurve(0, {mid, mid, mid, mid - 3, mid - 3, mid - 3, mid - 3, mid + 2, mid + 2,
                                           mid + 2, mid - 1})},
        {"double-size pairs", graphCurve(0, {mid, mid, mid - 4, mid - 4, mid - 1, mid - 1, mid + 3, mid + 3,
                                             mid + 3, mid + 3, mid - 7, mid - 7})},
        {"staircase", graphCurve(0, {mid + 3, mid + 2, mid + 1, mid, mid - 1, mid - 2, mid - 3})},
        {"far above and below", graphCurve(3, {-far, mid, far, far, mid, -far, -far, mid})},
        {"just outside top and bottom", graphCurve(1, {-1, -2, 0, h, h + 1, h - 1, -1})},
        {"along the top edge", graphCurve(0, std::vector<int>(static_cast<std::size_t>(w + 2), 0))},
        {"along the bottom edge", graphCurve(0, std::vector<int>(static_cast<std::size_t>(w + 2), h - 1))},
        {"from beyond the left edge", graphCurve(-4, {mid, mid - 2, mid + 3, mid, mid - 5, mid, mid + 1})},
        {"past the right edge", graphCurve(w - 3, {mid, mid + 2, mid - 3, mid, mid + 5, mid, mid - 1})},
        {"wholly left", graphCurve(-10, {mid, 0, h - 1, mid})},
        {"wholly right", graphCurve(w + 3, {mid, 0, h - 1, mid})},
        {"vertical then on", QPolygon({QPoint(2, h + 5), QPoint(2, -5), QPoint(3, mid)})},
        {"two points", QPolygon({QPoint(0, 0), QPoint(1, h - 1)})},
        {"diagonal corner to corner", QPolygon({QPoint(0, 0), QPoint(w - 1, h - 1)})},
        {"zigzag back and forth", QPolygon({QPoint(0, mid), QPoint(w - 1, mid - 1), QPoint(1, mid + 1),
                                            QPoint(w - 2, mid + 2), QPoint(0, 0)})},
    };
    return out;
}

TEST(ThinPolyline, GivesThePaintersPixelsForEveryShape)
{
    for (const auto& [w, h] : {std::pair{40, 30}, {17, 11}, {1, 1}, {3, 2}, {2, 9}, {9, 1}, {101, 57}}) {
        for (const Shape& s : shapes(w, h)) {
            if (s.poly.front() == s.poly.back())
                continue;  // closed in so small a picture: left to the painter
            SCOPED_TRACE(std::string(s.name) + " in " + std::to_string(w) + "x" + std::to_string(h));
            expectPaintersPixels(s.poly, w, h);
        }
    }
}

// Seeded random polylines: x rising by at most one a point, as the graph's
// curves do, and any points at all.
TEST(ThinPolyline, GivesThePaintersPixelsForRandomCurves)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 4000; ++round) {
        const RandomPicture r = randomPolyline(random, round % 4 == 3, 48, 40, false);
        const QPolygon& poly = r.poly;
        const int w = r.width, h = r.height;
        if (poly.front() == poly.back())
            continue;  // closed: left to the painter
        SCOPED_TRACE("round " + std::to_string(round));
        expectPaintersPixels(poly, w, h);
        if (HasFatalFailure())
            return;
    }
}

TEST(ThinPolyline, LeavesToThePainterWhatItIsNotMadeFor)
{
    QImage image = background(20, 10);
    const QImage before = image;
    const QPolygon open({QPoint(0, 0), QPoint(5, 5)});
    EXPECT_FALSE(drawThinPolyline(image, QPolygon({QPoint(1, 1), QPoint(4, 2), QPoint(1, 1)}), ink.rgba()));
    EXPECT_FALSE(drawThinPolyline(image, QPolygon({QPoint(1, 1)}), ink.rgba()));
    EXPECT_FALSE(drawThinPolyline(image, open, qRgba(1, 2, 3, 128)));
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(drawThinPolyline(argb, open, ink.rgba()));
    EXPECT_TRUE(sameBytes(image, before));
    QImage huge(9000, 2, QImage::Format_RGB32);
    EXPECT_FALSE(drawThinPolyline(huge, open, ink.rgba()));
}

// The wide drawer against the painter with QPen(ink, width).
void expectPaintersWidePixels(const QPolygon& poly, int w, int h, int width)
{
    const QImage start = background(w, h);
    const QImage expected = paintedByQt(start, poly, width);
    QImage drawn = start;
    ASSERT_TRUE(drawWidePolyline(drawn, poly, ink.rgba(), width));
    ASSERT_TRUE(sameBytes(expected, drawn)) << "width " << width << ", " << differences(expected, drawn, poly);
}

TEST(WidePolyline, GivesThePaintersPixelsForEveryShape)
{
    for (const auto& [w, h] : {std::pair{40, 30}, {17, 11}, {1, 1}, {3, 2}, {2, 9}, {9, 1}, {101, 57}}) {
        for (const Shape& s : shapes(w, h)) {
            if (s.poly.front() == s.poly.back())
                continue;
            for (int width : {2, 3, 8}) {
                SCOPED_TRACE(std::string(s.name) + " in " + std::to_string(w) + "x" + std::to_string(h));
                expectPaintersWidePixels(s.poly, w, h, width);
            }
        }
    }
}

// Short seeded random polylines in small pictures, where every edge and
// corner of the picture is near: mostly the graph's kind (x rising by at
// most one a point), a quarter with points anywhere. Mostly width 2, the
// mean curve's.
TEST(WidePolyline, GivesThePaintersPixelsForRandomCurves)
{
    std::mt19937 random(16122026);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 3000; ++round) {
        const RandomPicture r = randomPolyline(random, round % 4 == 3, 60, 50, true);
        const QPolygon& poly = r.poly;
        const int w = r.width, h = r.height;
        if (poly.front() == poly.back())
            continue;
        const int width = round % 5 == 4 ? 3 + below(6) : 2;
        SCOPED_TRACE("round " + std::to_string(round));
        expectPaintersWidePixels(poly, w, h, width);
        if (HasFatalFailure())
            return;
    }
}

// Curves as wide as the graph with a camera's noise on them, smooth ones,
// and the double-size pattern, in pictures of odd sizes.
TEST(WidePolyline, GivesThePaintersPixelsForNoisyCurves)
{
    std::mt19937 random(1512);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 150; ++round) {
        const int w = 20 + below(1100);
        const int h = 10 + below(300);
        const double sigma = round % 3 == 0 ? 0.0 : 1.0 + below(8);
        std::normal_distribution<double> noise(0.0, 1.0);
        const double phase = below(100) * 0.1;
        const int start = below(60) - 20;
        const auto at = [&](int x) {
            return static_cast<int>(std::nearbyint(h * (0.5 + 0.45 * std::sin(x * 0.013 + phase))
                                                   + sigma * noise(random)));
        };
        QPolygon poly;
        poly << QPoint(start, at(start));
        for (int x = start; x < w + below(8) - 4; ++x) {
            int y = at(x);
            if (below(80) == 0)
                y = below(2) == 0 ? -1000000 : 1000000;
            else if (below(6) == 0)
                y = poly.back().y();
            poly << QPoint(x, y);
            if (below(40) == 0)
                poly << QPoint(++x, y);
        }
        if (poly.front() == poly.back())
            continue;
        SCOPED_TRACE("round " + std::to_string(round));
        expectPaintersWidePixels(poly, w, h, round % 7 == 6 ? 3 : 2);
        if (HasFatalFailure())
            return;
    }
}

TEST(WidePolyline, LeavesToThePainterWhatItIsNotMadeFor)
{
    QImage image = background(20, 10);
    const QImage before = image;
    const QPolygon open({QPoint(0, 0), QPoint(5, 5)});
    EXPECT_FALSE(drawWidePolyline(image, QPolygon({QPoint(1, 1), QPoint(4, 2), QPoint(1, 1)}), ink.rgba(), 2));
    EXPECT_FALSE(drawWidePolyline(image, QPolygon({QPoint(1, 1)}), ink.rgba(), 2));
    EXPECT_FALSE(drawWidePolyline(image, open, qRgba(1, 2, 3, 128), 2));
    EXPECT_FALSE(drawWidePolyline(image, open, ink.rgba(), 1));
    EXPECT_FALSE(drawWidePolyline(image, open, ink.rgba(), 9));
    // So far off, the painter cuts the outline to the picture before filling it.
    EXPECT_FALSE(drawWidePolyline(image, QPolygon({QPoint(0, 0), QPoint(1, (1 << 20) + 1)}), ink.rgba(), 2));
    EXPECT_FALSE(drawWidePolyline(image, QPolygon({QPoint(-(1 << 20) - 1, 3), QPoint(1, 3)}), ink.rgba(), 2));
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(drawWidePolyline(argb, open, ink.rgba(), 2));
    EXPECT_TRUE(sameBytes(image, before));
    QImage huge(9000, 2, QImage::Format_RGB32);
    EXPECT_FALSE(drawWidePolyline(huge, open, ink.rgba(), 2));
    // At the limit it still draws, as the painter does.
    const QPolygon reaching({QPoint(3, -(1 << 20)), QPoint(4, 5), QPoint(6, 1 << 20)});
    expectPaintersWidePixels(reaching, 20, 10, 2);
}

// A wide pen through the painter: dropping the inner points of level runs
// must not move a pixel.
TEST(LevelRuns, DroppingTheirInnerPointsLeavesAWidePensPixels)
{
    std::mt19937 random(7);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int dropped = 0;
    for (int round = 0; round < 3000; ++round) {
        const int w = 1 + below(60);
        const int h = 1 + below(60);
        std::vector<int> ys;
        const int count = 1 + below(40);
        for (int i = 0; i < count; ++i) {
            const int previous = ys.empty() ? h / 2 : ys.back();
            switch (below(5)) {
            case 0: case 1: ys.push_back(previous); break;
            case 2: ys.push_back(previous + below(5) - 2); break;
            case 3: ys.push_back(below(2) == 0 ? -1000 : h + 1000); break;
            default: ys.push_back(below(h + 4) - 2); break;
            }
        }
        QPolygon poly = graphCurve(below(w + 6) - 3, ys);
        if (below(3) == 0) {  // the double-size pattern: every point twice, a column apart
            poly.clear();
            poly << QPoint(0, ys.front());
            for (int i = 0; i < 2 * count; ++i)
                poly << QPoint(i, ys[static_cast<std::size_t>(i / 2)]);
        }
        QPolygon shorter = poly;
        dropInnerPointsOfLevelRuns(shorter);
        dropped += static_cast<int>(poly.size() - shorter.size());
        const QImage start = background(w, h);
        const QImage expected = paintedByQt(start, poly, 2);
        const QImage got = paintedByQt(start, shorter, 2);
        ASSERT_TRUE(sameBytes(expected, got)) << "round " << round << "\n" << differences(expected, got, poly);
    }
    EXPECT_GT(dropped, 1000);
}

QImage paintedInStrips(QImage image, const QPolygon& poly, int width, int wholeUpTo)
{
    QPainter p(&image);
    drawPolylineInStrips(p, poly, QPen(ink, width), wholeUpTo);
    return image;
}

// Cut into strips however short the curve, and as the graph calls it.
void expectStripsGiveThePaintersPixels(const QPolygon& poly, int w, int h, int width)
{
    const QImage start = background(w, h);
    const QImage expected = paintedByQt(start, poly, width);
    for (int wholeUpTo : {0, 256}) {
        const QImage got = paintedInStrips(start, poly, width, wholeUpTo);
        ASSERT_TRUE(sameBytes(expected, got)) << "whole up to " << wholeUpTo << " points\n"
                                              << differences(expected, got, poly);
    }
}

// Rising curves with a camera's noise on them, as wide as the graph, in pens
// of width 2 (the mean curve) and 3.
TEST(WideCurveInStrips, GivesThePaintersPixelsForNoisyCurves)
{
    std::mt19937 random(4711);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 240; ++round) {
        const int w = 20 + below(700);
        const int h = 10 + below(300);
        std::normal_distribution<double> noise(0.0, 1.0 + below(8));
        const int level = below(h);
        const int start = below(60) - 20;
        QPolygon poly;
        poly << QPoint(start, level);
        for (int x = start; x < w + below(8) - 4; ++x) {
            int y = level + static_cast<int>(std::lround(noise(random)));
            if (below(60) == 0)
                y = below(2) == 0 ? -1000000 : 1000000;
            else if (below(6) == 0)
                y = poly.back().y();
            poly << QPoint(x, y);
            if (below(40) == 0)  // the double-size pattern for a while
                poly << QPoint(++x, y);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expectStripsGiveThePaintersPixels(poly, w, h, round % 5 == 4 ? 3 : 2);
        if (HasFatalFailure())
            return;
    }
}

TEST(WideCurveInStrips, GivesThePaintersPixelsForOddShapes)
{
    const auto curve = [](int left, const std::vector<int>& ys) { return graphCurve(left, ys); };
    std::vector<int> comb;
    for (int i = 0; i < 200; ++i)
        comb.push_back(i % 2 == 0 ? 2 : 37);
    const std::vector<std::pair<const char*, QPolygon>> table = {
        {"comb of full-height spikes", curve(0, comb)},
        {"flat across every strip", curve(5, std::vector<int>(150, 20))},
        {"points stacked in one column at a strip's edge",
         QPolygon({QPoint(0, 5), QPoint(31, 5), QPoint(31, 30), QPoint(31, 2), QPoint(31, 5), QPoint(32, 20),
                   QPoint(64, 20), QPoint(64, 21), QPoint(64, 20), QPoint(90, 10)})},
        {"long jumps across strips", QPolygon({QPoint(-50, 10), QPoint(3, 30), QPoint(100, 2), QPoint(101, 35),
                                               QPoint(180, 36), QPoint(400, -5)})},
        {"wholly left of the picture", curve(-200, std::vector<int>(120, 10))},
        {"ending just left of the picture", curve(-300, std::vector<int>(299, 30))},
        {"from far left to far right", QPolygon({QPoint(-100000, 5), QPoint(-3, 30), QPoint(-1, 2), QPoint(0, 38),
                                                 QPoint(70, 3), QPoint(205, 20), QPoint(100000, 9)})},
        {"starting right of the picture", curve(250, {10, 20, 30})},
        {"only two points", QPolygon({QPoint(3, 3), QPoint(4, 30)})},
    };
    for (const auto& [name, poly] : table) {
        SCOPED_TRACE(name);
        expectStripsGiveThePaintersPixels(poly, 203, 41, 2);
    }
}

TEST(WideCurveInStrips, PaintsWholeWhatItCannotCut)
{
    const QPolygon falling({QPoint(50, 5), QPoint(60, 20), QPoint(10, 30), QPoint(70, 35)});
    const QPolygon closed({QPoint(5, 5), QPoint(60, 20), QPoint(70, 30), QPoint(5, 5)});
    for (const QPolygon& poly : {falling, closed})
        expectStripsGiveThePaintersPixels(poly, 80, 40, 2);
    // A painter already clipped keeps its clip.
    QImage expected = background(80, 40);
    QImage got = expected;
    const QPolygon rising({QPoint(0, 5), QPoint(40, 30), QPoint(79, 10)});
    {
        QPainter p(&expected);
        p.setClipRect(QRect(10, 0, 30, 40));
        p.setPen(QPen(ink, 2));
        p.drawPolyline(rising);
    }
    {
        QPainter p(&got);
        p.setClipRect(QRect(10, 0, 30, 40));
        drawPolylineInStrips(p, rising, QPen(ink, 2), 0);
    }
    EXPECT_TRUE(sameBytes(expected, got));
}

TEST(LevelRuns, KeepTheirEndsAndEverythingElse)
{
    QPolygon poly({QPoint(0, 5), QPoint(0, 5), QPoint(1, 5), QPoint(2, 5), QPoint(3, 5), QPoint(4, 6),
                   QPoint(5, 6), QPoint(5, 6), QPoint(6, 6), QPoint(7, 6)});
    dropInnerPointsOfLevelRuns(poly);
    EXPECT_EQ(poly, QPolygon({QPoint(0, 5), QPoint(0, 5), QPoint(3, 5), QPoint(4, 6), QPoint(5, 6),
                              QPoint(5, 6), QPoint(7, 6)}));
}

}  // namespace

// A picture control painting its bitmap onto the screen: what lands in the
// window must be the picture's pixels, at the control's place, whichever
// part is repainted and whatever the picture's pixel format.
#include "gui/imageview.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace varno {
namespace {

// Every pixel different, so that a shifted or mirrored row shows.
QImage patternPicture(QSize size, QImage::Format format)
{
    QImage img(size, format);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixelColor(x, y, QColor((x * 7 + y) & 0xFF, (y * 13 + 5) & 0xFF, (x * 3 + y * 11 + 200) & 0xFF));
    return img;
}

QImage windowPixels(QWidget& w)
{
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

struct PaintCase {
    const char* name;
    QImage::Format format;
    QSize picture;     // the control is 37 × 23 and the picture its size
    QRect repainted;   // in the control's pixels; empty: the whole control
};

TEST(ImageViewPainting, WindowShowsThePicturesPixelsWhereverTheControlSits)
{
    const QSize control(37, 23);
    const QPoint place(24, 56);
    const PaintCase cases[] = {
        {"24-bit, whole", QImage::Format_BGR888, control, {}},
        {"24-bit, a part away from the corner", QImage::Format_BGR888, control, QRect(5, 3, 11, 7)},
        {"24-bit, a part reaching past the control", QImage::Format_BGR888, control, QRect(30, 18, 20, 20)},
        {"32-bit, whole", QImage::Format_RGB32, control, {}},
        {"32-bit, a part", QImage::Format_RGB32, control, QRect(5, 3, 11, 7)},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(120, 100);
        auto* view = new TImageView(&window, c.format);
        view->setGeometry(QRect(place, control));
        view->resizePicture(c.picture.width(), c.picture.height());
        window.show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();

        // Fill with one picture and paint it, then change the picture and
        // repaint only the part asked for.
        view->picture().fill(QColor(1, 2, 3));
        view->repaint();
        const QImage next = patternPicture(c.picture, c.format);
        view->picture() = next;
        if (c.repainted.isEmpty())
            view->repaint();
        else
            view->repaint(c.repainted);

        const QImage shown = windowPixels(window);
        const QImage expected = next.convertToFormat(QImage::Format_RGB32);
        const QRect part = c.repainted.isEmpty() ? QRect(QPoint(), control) : c.repainted & QRect(QPoint(), control);
        for (int y = 0; y < control.height(); ++y)
            for (int x = 0; x < control.width(); ++x) {
                const QRgb want = part.contains(x, y) ? expected.pixel(x, y) : qRgb(1, 2, 3);
                ASSERT_EQ(shown.pixel(place.x() + x, place.y() + y), want) << "at " << x << ", " << y;
            }
        // Nothing outside the control was painted over.
        const QRgb background = shown.pixel(2, 2);
        for (int x = 0; x < window.width(); ++x) {
            ASSERT_EQ(shown.pixel(x, place.y() - 1), background) << "above, at " << x;
            ASSERT_EQ(shown.pixel(x, place.y() + control.height()), background) << "below, at " << x;
        }
        for (int y = place.y(); y < place.y() + control.height(); ++y) {
            ASSERT_EQ(shown.pixel(place.x() - 1, y), background) << "left, at " << y;
            ASSERT_EQ(shown.pixel(place.x() + control.width(), y), background) << "right, at " << y;
        }
    }
}

}  // namespace
}  // namespace varno

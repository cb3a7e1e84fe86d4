#include "gui/livevideowindow.h"

#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/camerawindow.h"
#include "gui/fixedfont.h"
#include "gui/formcontrols.h"
#include "gui/screenplacement.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace varno {

TkamLivef* kamLivef = nullptr;

namespace {

const QColor pictureGreen(0, 128, 0);
const QColor markerGrey(160, 160, 160);

}  // namespace

QString pixelReadOutText(int x, int y, int red, int green, int blue)
{
    return QString::asprintf("X:%4d Y:%4d    R:%3d  G:%3d  B:%3d", x, y, red, green, blue);
}

TkamLivef::TkamLivef(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Camera Live"));
    setControlHint(this, QStringLiteral(" Double Click to resize "));
    setFocusPolicy(Qt::StrongFocus);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(24, 16, 24, 24);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Current colour"), this);
    Label1->move(61, 20);
    Label1->setFont(fixedPitchFont());
    Label1->resize(Label1->fontMetrics().horizontalAdvance(pixelReadOutText(9999, 9999, 255, 255, 255)) + 8,
                   Label1->sizeHint().height());

    // The screen's own 32-bit pixels: the capture thread makes each
    // refresh ahead in this format, the frame handler swaps it in, and
    // painting is a plain copy of rows.
    MVidImg = new TImageView(this, QImage::Format_RGB32);
    MVidImg->move(pictureLeft, pictureTop);
    MVidImg->setCursor(Qt::CrossCursor);
    setControlHint(MVidImg, QStringLiteral(" Double click or [ESC] to close "));
    MVidImg->installEventFilter(this);
    connect(MVidImg, &TImageView::mouseMoved, this, &TkamLivef::MVidImgMouseMove);
    shrinkPicture();
    resize(2 * pictureLeft + 640, pictureTop + pictureLeft + 480);
}

void TkamLivef::resizeToVideo()
{
    // The size of the frames, so that the frame handler refreshes the
    // picture even when the driver chose another size than the one asked for.
    const QSize video = liveVideoSize();
    // On a screen smaller than the video the picture is shown reduced by a
    // whole factor, and its bitmap is made at the size shown: the capture
    // thread makes it that small (a Motion-JPEG frame decoded reduced), and
    // painting it is a plain copy of rows, not a scaling of the whole frame
    // on the GUI thread for every frame.
    const QSize around(2 * pictureLeft, pictureTop + pictureLeft);
    const QSize room = sizeOnScreen(this, QSize(1 << 20, 1 << 20)) - around;
    reduction_ = pictureReduction(QSize(std::max(video.width(), 1), std::max(video.height(), 1)), room);
    const QSize shown(std::max(video.width() / reduction_, 1), std::max(video.height() / reduction_, 1));
    MVidImg->resizePicture(shown.width(), shown.height());
    MVidImg->picture().fill(pictureGreen);
    MVidImg->resize(shown);
    MVidImg->update();
    resize(sizeOnScreen(this, shown + around));
    if (isVisible())
        keepInsideScreen(this);
}

void TkamLivef::shrinkPicture()
{
    reduction_ = 1;
    MVidImg->resize(1, 1);
    MVidImg->resizePicture(1, 1);
    MVidImg->picture().fill(pictureGreen);
    MVidImg->update();
}

void TkamLivef::drawStripMarkers(int type, const StripPositions& positions)
{
    QImage& img = MVidImg->picture();
    if (img.isNull())
        return;
    std::vector<QPoint> pixels = stripMarkerPixels(type, positions);
    if (pixels.empty())
        return;
    // A reduced picture's pixel stands for an n × n block of camera pixels:
    // a marker marks every block it passes through, so no line drops out.
    if (reduction_ > 1)
        for (QPoint& q : pixels)
            q = QPoint(q.x() / reduction_, q.y() / reduction_);
    if (img.format() == QImage::Format_RGB32) {
        // One-pixel points in an opaque colour on an opaque picture: the
        // painter would only set these pixels, at a cost of its own set-up
        // and a transform per point on every frame.
        const QRgb grey = markerGrey.rgb();
        uchar* bits = img.bits();
        const auto stride = static_cast<std::size_t>(img.bytesPerLine());
        const QRect inside = img.rect();
        for (const QPoint& q : pixels)
            if (inside.contains(q))
                reinterpret_cast<QRgb*>(bits + static_cast<std::size_t>(q.y()) * stride)[q.x()] = grey;
        return;
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(markerGrey, 1));
    p.drawPoints(pixels.data(), static_cast<int>(pixels.size()));
}

void TkamLivef::showPixelReadOut()
{
    const QImage& img = MVidImg->picture();
    // In a reduced picture: the block the camera pixel lies in.
    const int x = liveMouseX / reduction_, y = liveMouseY / reduction_;
    const QRgb rgb = img.valid(x, y) ? img.pixel(x, y) : qRgb(0, 0, 0);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, QColor(qRed(rgb), qGreen(rgb), qBlue(rgb)));
    Panel1->setPalette(pal);
    Label1->setText(pixelReadOutText(liveMouseX, liveMouseY, qRed(rgb), qGreen(rgb), qBlue(rgb)));
}

void TkamLivef::FormDblClick() { resizeToVideo(); }

void TkamLivef::MVidImgDblClick() { close(); }

void TkamLivef::MVidImgMouseMove(QPoint pos)
{
    // The camera pixel under the mouse, also in a reduced picture.
    liveMouseX = pos.x() * reduction_;
    liveMouseY = pos.y() * reduction_;
}

void TkamLivef::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    postMessage(cameraWnd.data(), CameraRequest::LiveWindowClosed);
}

void TkamLivef::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TkamLivef::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        FormDblClick();
}

void TkamLivef::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    centreOnMainWindowOnce(this, placed_, e);
}

bool TkamLivef::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == MVidImg && e->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            MVidImgDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace varno

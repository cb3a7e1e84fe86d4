#include "gui/imageview.h"

#include "core/pixelrows.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

namespace varno {

TImageView::TImageView(QWidget* parent, QImage::Format format) : QWidget(parent), format_(format)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageView::resizePicture(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (picture_.width() == width && picture_.height() == height && picture_.format() == format_)
        return;
    QImage next(width, height, format_);
    next.fill(QColor(0, 0, 0));
    if (!picture_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, picture_);
    }
    picture_ = std::move(next);
    update();
}

bool TImageView::paintPixelsDirectly(QPainter& p, const QRegion& area)
{
    // Qt would convert the whole 24-bit picture on every repaint and then
    // copy it; when the window's backing store is a plain 32-bit image the
    // part to be repainted is written into it in one pass instead. A 32-bit
    // picture is copied row by row into a backing store of its own format.
    const bool camera = picture_.format() == QImage::Format_BGR888;
    if ((!camera && picture_.format() != QImage::Format_RGB32) || picture_.size() != size())
        return false;
    QPaintEngine* engine = p.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return false;
    auto* target = static_cast<QImage*>(device);
    const QImage::Format f = target->format();
    const bool takes = camera ? f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
                                    || f == QImage::Format_ARGB32_Premultiplied
                              : f == QImage::Format_RGB32;
    if (!takes || target->devicePixelRatio() != 1.0)
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != static_cast<int>(t.dx()) || t.dy() != static_cast<int>(t.dy()))
        return false;
    const QPoint offset(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    // Where the painter may draw, in the image's pixels: the system clip
    // already leaves out whatever lies over this control.
    QRegion allowed = area.translated(offset) & QRect(offset, size()) & target->rect();
    if (!engine->systemClip().isEmpty())
        allowed &= engine->systemClip();
    for (const QRect& r : allowed) {
        const QPoint from = r.topLeft() - offset;
        for (int y = 0; y < r.height(); ++y) {
            auto* to = reinterpret_cast<std::uint32_t*>(target->scanLine(r.top() + y)) + r.left();
            if (camera)
                expandBgrRow(to, picture_.constScanLine(from.y() + y) + 3 * from.x(), r.width());
            else
                std::memcpy(to, picture_.constScanLine(from.y() + y) + 4 * from.x(),
                            static_cast<std::size_t>(r.width()) * 4);
        }
    }
    return true;
}

void TImageView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    if (paintPixelsDirectly(p, e->region()))
        return;
    if (picture_.isNull())
        p.fillRect(rect(), Qt::black);
    else if (picture_.size() == size())
        // At its own size only the part to be repainted is drawn, pixel for
        // pixel.
        p.drawImage(e->rect().topLeft(), picture_, e->rect());
    else
        p.drawImage(rect(), picture_);
}

void TImageView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        pressedAt_ = e->position().toPoint();
    }
}

void TImageView::mouseReleaseEvent(QMouseEvent* e)
{
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (e->button() != Qt::LeftButton || !wasPressed)
        return;
    emit released(pressedAt_, e->position().toPoint());
    if (rect().contains(e->position().toPoint()))
        emit clicked(e->position().toPoint());
}

void TImageView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked(e->position().toPoint());
}

void TImageView::mouseMoveEvent(QMouseEvent* e) { emit mouseMoved(e->position().toPoint()); }

void TImageView::leaveEvent(QEvent*) { emit mouseLeft(); }

void TImageView::wheelEvent(QWheelEvent* e)
{
    // One step per notch; fine-grained wheels add up to a notch first.
    wheelRest_ += e->angleDelta().y();
    while (wheelRest_ >= 120) {
        wheelRest_ -= 120;
        emit wheelUp();
    }
    while (wheelRest_ <= -120) {
        wheelRest_ += 120;
        emit wheelDown();
    }
    e->accept();
}

}  // namespace varno

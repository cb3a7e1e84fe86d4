#include "gui/imageview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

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

void TImageView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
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
    if (e->button() == Qt::LeftButton)
        pressed_ = true;
}

void TImageView::mouseReleaseEvent(QMouseEvent* e)
{
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (e->button() == Qt::LeftButton && wasPressed && rect().contains(e->position().toPoint()))
        emit clicked(e->position().toPoint());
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

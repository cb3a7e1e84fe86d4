#include "gui/imageview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace varno {

TImageView::TImageView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageView::resizePicture(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (picture_.width() == width && picture_.height() == height
        && picture_.format() == QImage::Format_RGB32)
        return;
    QImage next(width, height, QImage::Format_RGB32);
    next.fill(QColor(0, 0, 0));
    if (!picture_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, picture_);
    }
    picture_ = std::move(next);
    update();
}

void TImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (picture_.isNull())
        p.fillRect(rect(), Qt::black);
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

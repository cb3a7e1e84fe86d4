// A picture control: shows its bitmap stretched over the control and reports
// clicks, mouse moves, the mouse leaving and wheel steps in its own client
// coordinates. GUI thread only: the live picture made on the capture thread
// is swapped into picture() by the frame handler, on the GUI thread.
#pragma once

#include <QImage>
#include <QWidget>

class QPainter;
class QRegion;

namespace varno {

class TImageView : public QWidget {
    Q_OBJECT
public:
    // format: the bitmap's pixel format, Format_RGB32 unless a writer wants
    // another (the strip preview holds the camera's 24-bit pixels as they come).
    explicit TImageView(QWidget* parent = nullptr, QImage::Format format = QImage::Format_RGB32);

    // The bitmap, in the view's format. Writers call update() afterwards.
    QImage& picture() { return picture_; }
    const QImage& picture() const { return picture_; }

    // Resizes the bitmap; the part both sizes share keeps its pixels, the
    // rest is black.
    void resizePicture(int width, int height);

signals:
    void clicked(QPoint pos);
    // The left button let go after it was pressed at from (anywhere, also
    // outside the view), before clicked.
    void released(QPoint from, QPoint to);
    void doubleClicked(QPoint pos);
    void mouseMoved(QPoint pos);
    void mouseLeft();
    void wheelUp();
    void wheelDown();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool paintPixelsDirectly(QPainter& p, const QRegion& area);

    QImage::Format format_;
    QImage picture_;
    bool pressed_ = false;
    QPoint pressedAt_;
    int wheelRest_ = 0;
};

}  // namespace varno

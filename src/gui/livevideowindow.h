// The live video window: the whole camera picture at its native size with
// the strip drawn over it, and the colour of the pixel under the mouse.
#pragma once

#include "core/stripgeometry.h"
#include "gui/imageview.h"

#include <QWidget>

class QFrame;
class QLabel;

namespace varno {

class TkamLivef : public QWidget {
    Q_OBJECT
public:
    static constexpr int pictureLeft = 24;
    static constexpr int pictureTop = 56;

    explicit TkamLivef(QWidget* parent = nullptr);

    TImageView* MVidImg = nullptr;  // the live picture; the frame handler writes its bitmap
    QFrame* Panel1 = nullptr;       // filled with the colour under the mouse
    QLabel* Label1 = nullptr;       // the pixel read-out

    QImage& picture() { return MVidImg->picture(); }
    // The picture shows the video at 1/reduction() of its size.
    int reduction() const { return reduction_; }

    // The picture at the size of the video frames, filled green, and the
    // window sized around it; on a screen too small for it the picture is
    // the video reduced by a whole factor (each side divided, rounded down).
    void resizeToVideo();
    // The picture at 1 × 1, filled green: the frame handler leaves it alone.
    void shrinkPicture();

    // The grey markers of the strip over the picture.
    void drawStripMarkers(int type, const StripPositions& positions);
    // Colour and coordinates of the picture pixel at liveMouseX, liveMouseY.
    void showPixelReadOut();

    // --- handlers ---
    void FormDblClick();
    void MVidImgDblClick();
    void MVidImgMouseMove(QPoint pos);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool placed_ = false;
    int reduction_ = 1;
};

extern TkamLivef* kamLivef;

// "X:%4d Y:%4d    R:%3d  G:%3d  B:%3d"
QString pixelReadOutText(int x, int y, int red, int green, int blue);

}  // namespace varno

// The capture component set up as the camera window sets it up for a
// camera reached through libv4l2: 24-bit BGR frames of the given size at
// 30 frames per second, its log kept in log.
#pragma once

#include "capture/video4l2capture.h"

#include <QString>
#include <QStringList>

namespace varno::testsupport {

inline void setUpLikeCameraWindow(TVideo4L2Capture& capture, QStringList* log, const QString& path, int width,
                                  int height)
{
    capture.setLog(log);
    capture.setUseLibV4l(true);
    capture.setWidth(width);
    capture.setHeight(height);
    capture.setFrameRate(30);
    capture.setPixelFormat(uvcpf_BGR24);
    capture.setDevice(path);
}

}  // namespace varno::testsupport

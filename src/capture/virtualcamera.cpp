#include "capture/virtualcamera.h"

namespace varno {

bool virtualCameraRequested = false;

}  // namespace varno

// Anchor for the test support library; the shared helpers are header-only.
#include "messagerecorder.h"

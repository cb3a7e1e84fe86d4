#include "offscreenscreen.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A screen larger than any window the tests lay out, whatever the
    // machine's: the windows keep their designed sizes here. Small screens
    // have tests of their own (screen_tests).
    QTemporaryDir dir;
    varno::testsupport::useOffscreenScreen(dir, QSize(4096, 4096));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

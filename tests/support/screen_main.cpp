// The window tests on one screen of a fixed size, given as --screen=WxH
// (800x480 unless given): the same screen on every machine.
#include "offscreenscreen.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int width = 800, height = 480;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screen=", 9) == 0
            && std::sscanf(argv[i] + 9, "%dx%d", &width, &height) != 2) {
            std::fprintf(stderr, "--screen wants WIDTHxHEIGHT\n");
            return 2;
        }
    QTemporaryDir dir;
    varno::testsupport::useOffscreenScreen(dir, QSize(width, height));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

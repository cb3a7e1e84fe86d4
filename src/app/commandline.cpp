#include "app/commandline.h"

#include "app/headlessrecord.h"
#include "app/recordoptions.h"
#include "host/versioninfo.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace varno {

namespace {

constexpr int noDisplayExitCode = 2;

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt finds its display through these variables or its own -platform option;
// without any of them it would abort with a message about plugins.
bool displayGiven(int argc, char** argv)
{
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-platform" || a == "--platform")
            return true;
    }
    return false;
}

void printLine(std::FILE* to, const QString& text) { std::fprintf(to, "%s\n", text.toLocal8Bit().constData()); }

}  // namespace

std::optional<int> handleCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs("Usage: varno [--virtual-camera | --help | --version]\n"
                       "       varno --record FILE [options]\n"
                       "Shows a live spectrum from a webcam that looks at a diffraction grating.\n"
                       "\n"
                       "  --virtual-camera  also offer a simulated spectrometer camera that looks at\n"
                       "                    a fluorescent lamp\n"
                       "  --help            show these options and end\n"
                       "  --version         show the version and the build date and end\n"
                       "\n"
                       "Qt's own options (-platform, -display, -style, ...) are accepted too.\n"
                       "\n",
                       stdout);
            std::fputs(recordHelpText(), stdout);
            return 0;
        }
        if (a == "--version") {
            printLine(stdout, QStringLiteral("VARNO") + versionStringValue(QStringLiteral("FileDescription")));
            printLine(stdout, QStringLiteral("Version: ") + fileVersionText() + QStringLiteral(" compiled ") +
                                  buildDateText());
            return 0;
        }
    }
    // A recording needs no display.
    if (recordRequested(argc, argv))
        return runHeadlessRecording(argc, argv);
    if (!displayGiven(argc, argv)) {
        std::fputs("varno: no display to show the windows on; start it from a desktop session, "
                   "over ssh -X, or on a virtual display with: xvfb-run -a varno\n",
                   stderr);
        return noDisplayExitCode;
    }
    return std::nullopt;
}

}  // namespace varno

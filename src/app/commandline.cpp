#include "app/commandline.h"

#include "app/headlessrecord.h"
#include "app/recordoptions.h"
#include "core/lightreport.h"
#include "host/versioninfo.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace varno {

namespace {

constexpr int noDisplayExitCode = 2;
constexpr int usageExitCode = 2;
constexpr int unreadFileExitCode = 1;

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

constexpr const char* measureUsage = "Usage: varno --measure [--column NAME] FILE...\n";

int usageError(const QString& problem)
{
    printLine(stderr, QStringLiteral("varno: ") + problem);
    std::fputs(measureUsage, stderr);
    return usageExitCode;
}

// --measure: every other argument is a file or --column NAME; "--" ends
// the options, for a file whose name starts with a dash. One JSON line per
// file read, in the order given, each written at once so that a script
// reading a pipe sees it; a file that cannot be read is named on standard
// error and the others are still measured.
int measureFiles(int argc, char** argv)
{
    QString column;
    std::vector<QString> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (options && a == "--measure")
            continue;
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--column") {
            column = i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString();
            if (column.isEmpty())
                return usageError(QStringLiteral("--column needs the name of a column"));
        } else if (options && a.starts_with("--column=")) {
            column = QString::fromLocal8Bit(argv[i] + std::string_view("--column=").size());
            if (column.isEmpty())
                return usageError(QStringLiteral("--column needs the name of a column"));
        } else if (options && a.size() > 1 && a.front() == '-') {
            return usageError(QStringLiteral("unknown option for --measure: ") + QString::fromLocal8Bit(argv[i]));
        } else {
            files.push_back(QString::fromLocal8Bit(argv[i]));
        }
    }
    if (files.empty())
        return usageError(QStringLiteral("--measure needs at least one spectrum file"));
    int exitCode = 0;
    for (const QString& file : files) {
        const LightReport report = lightReportOfFile(file, column);
        if (report.line.isEmpty()) {
            printLine(stderr, file + QStringLiteral(": ") + report.reason);
            exitCode = unreadFileExitCode;
            continue;
        }
        std::fwrite(report.line.constData(), 1, std::size_t(report.line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return exitCode;
}

}  // namespace

std::optional<int> handleCommandLine(int argc, char** argv)
{
    bool measure = false, column = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--")
            break;  // files follow
        if (a == "--help" || a == "-h") {
            std::fputs("Usage: varno [--virtual-camera | --help | --version]\n"
                       "       varno --measure [--column NAME] FILE...\n"
                       "       varno --record FILE [options]\n"
                       "Shows a live spectrum from a webcam that looks at a diffraction grating.\n"
                       "\n"
                       "  --virtual-camera  also offer simulated spectrometer cameras: one instrument\n"
                       "                    looking at a fluorescent lamp, a halogen lamp (alone\n"
                       "                    and through a sample), no lamp, and a white LED\n"
                       "  --measure FILE... print the light and colour numbers of each spectrum file\n"
                       "                    as one line of JSON, without a display; a file that\n"
                       "                    cannot be read is named on standard error (exit\n"
                       "                    status 1 after the others)\n"
                       "  --column NAME     with --measure: the file's column to measure (default:\n"
                       "                    power, else mean, else the first intensity column)\n"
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
        measure = measure || a == "--measure";
        column = column || a == "--column" || a.starts_with("--column=");
    }
    if (measure)
        return measureFiles(argc, argv);
    if (column)
        return usageError(QStringLiteral("--column goes with --measure"));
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

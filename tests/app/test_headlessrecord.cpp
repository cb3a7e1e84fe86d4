// The program run as `varno --record` without a display, on the simulated
// cameras of a machine of its own (no real camera is probed) and with a
// configuration folder of its own.
#include "app/recordoptions.h"
#include "core/cameracontrols.h"
#include "core/configuration.h"
#include "core/sharedstate.h"
#include "core/stripgeometry.h"

#include "fixturemachine.h"
#include "mqttbroker.h"
#include "specialfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varno {
namespace {

using namespace std::chrono_literals;
using testsupport::FixtureMachine;

const QString lampCamera = QStringLiteral("Virtual spectrometer camera");

// ------------------------------------------------------------ the program --

// The program, started as this binary in its --as-varno part (see
// tests/support/app_main.cpp), without a display, its standard error
// going to a file.
class Program {
public:
    Program(const FixtureMachine& machine, const QString& home, QStringList arguments)
        : errorFile_(home + QStringLiteral("/stderr.txt"))
    {
        std::vector<QByteArray> args = {QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))),
                                        "--as-varno", QFile::encodeName(machine.filePath(QStringLiteral("sys"))),
                                        QFile::encodeName(machine.filePath(QStringLiteral("dev/video")))};
        for (const QString& a : arguments)
            args.push_back(QFile::encodeName(a));
        std::vector<QByteArray> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view v = *e;
            if (!v.starts_with("HOME=") && !v.starts_with("XDG_CONFIG_HOME=") && !v.starts_with("DISPLAY=")
                && !v.starts_with("WAYLAND_DISPLAY=") && !v.starts_with("QT_QPA_PLATFORM="))
                env.emplace_back(*e);
        }
        env.push_back("HOME=" + QFile::encodeName(home));
        env.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(home + QStringLiteral("/config")));
        std::vector<char*> argv, envp;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const QByteArray errorPath = QFile::encodeName(errorFile_);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::dup2(fd, STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Program()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit status, or nothing when the program did not end normally
    // within the time (it is then killed).
    std::optional<int> wait(std::chrono::milliseconds timeout = 60s)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (pid_ > 0) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= until)
                return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        if (!WIFEXITED(status))
            return std::nullopt;
        return WEXITSTATUS(status);
    }
    void signal(int number) const { ::kill(pid_, number); }
    QString standardError() const
    {
        QFile f(errorFile_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QString errorFile_;
    pid_t pid_ = -1;
};

// A recording file read back.
struct Recording {
    QStringList comments;
    QStringList columns;  // the header's cells
    std::vector<QStringList> rows;
    bool endsWithLineFeed = false;
};

Recording readRecording(const QString& path)
{
    Recording r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QByteArray all = f.readAll();
    r.endsWithLineFeed = all.endsWith('\n');
    for (const QByteArray& line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1Char('#')))
            r.comments << text;
        else if (r.columns.isEmpty())
            r.columns = text.split(QLatin1Char(','));
        else
            r.rows.push_back(text.split(QLatin1Char(',')));
    }
    return r;
}

// The index of the column whose wavelength lies nearest nm.
int columnNearest(const QStringList& columns, double nm)
{
    int best = -1;
    double distance = 1e9;
    for (int i = 2; i < columns.size(); ++i) {
        const double d = std::abs(columns[i].toDouble() - nm);
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

// Waits (at most timeout) until pred holds.
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = 30s)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class Record : public ::testing::Test {
protected:
    FixtureMachine machine;
    QString home = machine.filePath(QStringLiteral("home"));
    QString configFolder = home + QStringLiteral("/config/quandrel/varno");
    QString file = machine.filePath(QStringLiteral("out/run.csv"));

    void SetUp() override
    {
        ASSERT_TRUE(machine.isValid());
        ASSERT_TRUE(QDir().mkpath(configFolder));
        ASSERT_TRUE(QDir().mkpath(machine.filePath(QStringLiteral("out"))));
        resetSharedState();
    }
    void TearDown() override { resetSharedState(); }

    std::unique_ptr<Program> start(QStringList arguments)
    {
        return std::make_unique<Program>(machine, home, QStringList{QStringLiteral("--record"), file,
                                                                    QStringLiteral("--virtual-camera")}
                                                            + arguments);
    }
    // Runs to its end; the exit status (−1: it hung or crashed), stderr.
    std::pair<int, QString> run(QStringList arguments)
    {
        auto program = start(std::move(arguments));
        const std::optional<int> status = program->wait();
        return {status.value_or(-1), program->standardError()};
    }

    // A configuration in the folder, from the settings (the blank's
    // identity as the recorder will see the default strip at 1280 × 720).
    void saveConfiguration(const QString& name, ConfigurationSettings s) const
    {
        ASSERT_EQ(saveConfigurationFile(configFolder + QLatin1Char('/') + name, s, s.width), QString());
    }
    static StripIdentity defaultStrip(const QString& instrument)
    {
        const ConfigurationSettings d;
        resetSharedState();
        applyStripGeometry(stripPositionsForFrame({d.top, d.left, d.width, d.height}, 1280, 720), 1280, 720);
        const StripIdentity id{stripLeft, stripTop, stripWidth, stripHeight, stripType, flipStrip, 1280, 720,
                               instrument};
        resetSharedState();
        return id;
    }
    static StoredSpectrum flatSpectrum(const StripIdentity& id, double level)
    {
        StoredSpectrum s;
        s.identity = id;
        s.bgr.assign(static_cast<std::size_t>(3 * id.width), level);
        s.frames = 10;
        return s;
    }
};

// ---------------------------------------------------------- recordings --

TEST_F(Record, AFewSpectraOfTheFluorescentLamp)
{
    const auto [status, err] = run({QStringLiteral("--camera"), lampCamera, QStringLiteral("--count"),
                                    QStringLiteral("3")});
    ASSERT_EQ(status, recordExitDone) << err.toStdString();
    const Recording r = readRecording(file);
    ASSERT_FALSE(r.comments.isEmpty());
    EXPECT_EQ(r.comments.first(), QStringLiteral("# VARNO recording"));
    EXPECT_TRUE(r.comments.contains(QStringLiteral("# Device: 0 Virtual spectrometer camera")))
        << r.comments.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.comments.contains(QStringLiteral("# Resolution: 1280x720")));
    // time, elapsed_s, then one column per strip column, headed by its
    // wavelength with two decimals (the default scale: 401 nm at column 0).
    ASSERT_EQ(r.columns.size(), 2 + 717);
    EXPECT_EQ(r.columns[0], QStringLiteral("time"));
    EXPECT_EQ(r.columns[1], QStringLiteral("elapsed_s"));
    EXPECT_EQ(r.columns[2], QStringLiteral("401.00"));
    const QRegularExpression twoDecimals(QStringLiteral(R"(^\d+\.\d\d$)"));
    for (int i = 2; i < r.columns.size(); ++i)
        ASSERT_TRUE(twoDecimals.match(r.columns[i]).hasMatch()) << r.columns[i].toStdString();

    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_TRUE(r.endsWithLineFeed);
    const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)"));
    const int line546 = columnNearest(r.columns, 546.07);
    const int at500 = columnNearest(r.columns, 500.0);
    double elapsed = -1.0;
    for (const QStringList& row : r.rows) {
        ASSERT_EQ(row.size(), r.columns.size());
        EXPECT_TRUE(iso.match(row[0]).hasMatch()) << row[0].toStdString();
        EXPECT_GE(row[1].toDouble(), elapsed);
        elapsed = row[1].toDouble();
        // Mercury's green line stands far above the lamp's light at 500 nm.
        EXPECT_GT(row[line546].toDouble(), 2.0 * row[at500].toDouble() + 10.0)
            << "546 nm: " << row[line546].toStdString() << ", 500 nm: " << row[at500].toStdString();
    }
    EXPECT_EQ(r.rows.front()[1], QStringLiteral("0.000"));
    // One progress line per spectrum.
    EXPECT_EQ(err.count(QRegularExpression(QStringLiteral("varno: spectrum \\d+ at "))), 3) << err.toStdString();
    const auto [quietStatus, quietErr] =
        run({QStringLiteral("--camera"), lampCamera, QStringLiteral("--count=1"), QStringLiteral("--quiet")});
    EXPECT_EQ(quietStatus, recordExitDone);
    EXPECT_FALSE(quietErr.contains(QStringLiteral("varno: spectrum "))) << quietErr.toStdString();
}

TEST_F(Record, SigtermEndsAnEndlessRecordingAfterWholeRows)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        QFile::remove(file);
        auto program = start({QStringLiteral("--camera"), lampCamera, QStringLiteral("--count"), QStringLiteral("0")});
        ASSERT_TRUE(waitUntil([&] { return readRecording(file).rows.size() >= 4; }))
            << program->standardError().toStdString();
        program->signal(signal);
        const std::optional<int> status = program->wait();
        ASSERT_EQ(status, std::optional<int>(recordExitDone)) << program->standardError().toStdString();
        const Recording r = readRecording(file);
        EXPECT_TRUE(r.endsWithLineFeed);
        ASSERT_GE(r.rows.size(), 4u);
        for (const QStringList& row : r.rows)
            EXPECT_EQ(row.size(), r.columns.size());
        EXPECT_TRUE(program->standardError().contains(signal == SIGTERM ? QStringLiteral("stopped by SIGTERM")
                                                                        : QStringLiteral("stopped by SIGINT")));
    }
}

TEST_F(Record, TheConfigurationsCameraStripAndBlankForAbsorbance)
{
    ConfigurationSettings s;
    s.deviceName = QStringLiteral("3 Virtual spectrometer camera: halogen lamp and sample");
    s.blankSpectrum = flatSpectrum(defaultStrip(lampCamera), 120.0);
    s.averageFrames = 4;
    saveConfiguration(QStringLiteral("Default.varno"), s);

    const auto [status, err] = run({QStringLiteral("--quantity"), QStringLiteral("absorbance"),
                                    QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--interval"),
                                    QStringLiteral("0.2")});
    ASSERT_EQ(status, recordExitDone) << err.toStdString();
    const Recording r = readRecording(file);
    EXPECT_TRUE(r.comments.contains(QStringLiteral("# Device: 3 Virtual spectrometer camera: halogen lamp and sample")))
        << r.comments.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.comments.contains(QStringLiteral("# Frame averaging: 4")));
    EXPECT_TRUE(r.comments.contains(QStringLiteral("# Blank spectrum: stored (average of 10 frames)")));
    ASSERT_EQ(r.rows.size(), 2u);
    // The interval lies between the rows.
    EXPECT_GE(r.rows[1][1].toDouble(), 0.2);
    int defined = 0;
    for (int i = 2; i < r.rows[0].size(); ++i)
        defined += r.rows[0][i].isEmpty() ? 0 : 1;
    EXPECT_GT(defined, 600) << "absorbance defined in most columns";
    // Four decimals, as the CSV export's absorbance.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^-?\d+\.\d{4}$)")).match(r.rows[0][400]).hasMatch())
        << r.rows[0][400].toStdString();

    // --average overrides the configuration's.
    QFile::remove(file);
    const auto [again, againErr] = run({QStringLiteral("--average"), QStringLiteral("2"), QStringLiteral("--count"),
                                        QStringLiteral("1")});
    ASSERT_EQ(again, recordExitDone) << againErr.toStdString();
    EXPECT_TRUE(readRecording(file).comments.contains(QStringLiteral("# Frame averaging: 2")));
}

TEST_F(Record, TheConfigurationsCameraControlsAreWritten)
{
    // The simulated camera adds (brightness − 128) / 4 to every pixel.
    const auto meanOfRow = [this] {
        const Recording r = readRecording(file);
        double sum = 0.0;
        if (r.rows.empty())
            return -1.0;
        for (int i = 2; i < r.rows[0].size(); ++i)
            sum += r.rows[0][i].toDouble();
        return sum / (r.rows[0].size() - 2);
    };
    const QStringList args = {QStringLiteral("--camera"), lampCamera, QStringLiteral("--count"), QStringLiteral("1")};
    ASSERT_EQ(run(args).first, recordExitDone);
    const double plain = meanOfRow();
    ConfigurationSettings s;
    for (std::size_t i = 0; i < cameraControls.size(); ++i)
        if (cameraControls[i].id == V4L2_CID_BRIGHTNESS)
            s.controls[i] = 228;
    saveConfiguration(QStringLiteral("Default.varno"), s);
    QFile::remove(file);
    ASSERT_EQ(run(args).first, recordExitDone);
    EXPECT_NEAR(meanOfRow() - plain, 25.0, 3.0);
}

TEST_F(Record, ItsOwnRecordingIsContinuedAnotherIsLeftAlone)
{
    const QStringList args = {QStringLiteral("--camera"), lampCamera, QStringLiteral("--count"), QStringLiteral("2")};
    ASSERT_EQ(run(args).first, recordExitDone);
    ASSERT_EQ(run(args).first, recordExitDone);
    const Recording twice = readRecording(file);
    EXPECT_EQ(twice.rows.size(), 4u);
    EXPECT_EQ(twice.comments.count(QStringLiteral("# VARNO recording")), 1);

    // Another strip width: other columns, the file stays as it is.
    ConfigurationSettings s;
    s.width = 700;
    saveConfiguration(QStringLiteral("Default.varno"), s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const auto [status, err] = run(args);
    EXPECT_EQ(status, recordExitCannotStart) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("not a recording with these columns"))) << err.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// ------------------------------------------------------------ refusals --

TEST_F(Record, RefusalsSayWhyAndLeaveNoFile)
{
    ConfigurationSettings other;
    other.blankSpectrum = flatSpectrum(defaultStrip(QStringLiteral("HD Webcam")), 120.0);
    saveConfiguration(QStringLiteral("otherblank.cfg"), other);
    saveConfiguration(QStringLiteral("lab.cfg"), ConfigurationSettings{});
    const QString fifo = configFolder + QStringLiteral("/fifo.cfg");
    ASSERT_TRUE(testsupport::makeSpecialFile(testsupport::SpecialKind::Fifo, fifo));

    struct Case {
        const char* what;
        QStringList arguments;
        int status;
        const char* message;  // a regular expression
    };
    const QString camera = QStringLiteral("--camera");
    const Case cases[] = {
        {"no such camera", {camera, QStringLiteral("Webcam")}, recordExitCameraOrFile,
         "No camera \"Webcam\". The cameras:\n  0 Virtual spectrometer camera\n  2 Virtual"},
        {"no such device number", {camera, QStringLiteral("7")}, recordExitCameraOrFile, "No camera \"7\""},
        {"a start that fits several", {camera, QStringLiteral("Virtual spectrometer camera: halogen")},
         recordExitCannotStart,
         "fits several cameras.*\n  2 Virtual spectrometer camera: halogen lamp\n"
         "  3 Virtual spectrometer camera: halogen lamp and sample\n"},
        {"no camera given, none configured", {}, recordExitCannotStart, "No camera given.*--camera"},
        {"absorbance without a blank", {camera, lampCamera, QStringLiteral("--quantity"), QStringLiteral("absorbance")},
         recordExitCannotStart, "needs a blank spectrum, and none is stored"},
        {"transmittance with another camera's blank",
         {camera, lampCamera, QStringLiteral("--quantity"), QStringLiteral("transmittance"),
          QStringLiteral("--config"), QStringLiteral("otherblank")},
         recordExitCannotStart, "blank spectrum was taken on .*\"HD Webcam\""},
        {"power without a response", {camera, lampCamera, QStringLiteral("--quantity"), QStringLiteral("power")},
         recordExitCannotStart, "needs a stored spectral response"},
        {"no such saved configuration", {camera, lampCamera, QStringLiteral("--config"), QStringLiteral("nosuch")},
         recordExitCannotStart, "No saved configuration \"nosuch\".*the saved ones: lab, otherblank"},
        {"a configuration that cannot be read",
         {camera, lampCamera, QStringLiteral("--config"), configFolder + QStringLiteral("/fifo.cfg")},
         recordExitCannotStart, "fifo.cfg"},
        {"a wrong value", {camera, lampCamera, QStringLiteral("--count"), QStringLiteral("-1")},
         recordExitCannotStart, "--count takes a whole number"},
        {"an unknown option", {camera, lampCamera, QStringLiteral("--fast")}, recordExitCannotStart,
         "unknown option \"--fast\".*\nTry: varno --help"},
        {"an option given twice",
         {camera, lampCamera, QStringLiteral("--record"), machine.filePath(QStringLiteral("out/other.csv"))},
         recordExitCannotStart, "--record is given twice"},
    };
    for (const Case& c : cases) {
        const auto [status, err] = run(c.arguments);
        EXPECT_EQ(status, c.status) << c.what << "\n" << err.toStdString();
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.message), QRegularExpression::DotMatchesEverythingOption)
                        .match(err)
                        .hasMatch())
            << c.what << ": " << err.toStdString();
        EXPECT_FALSE(QFile::exists(file)) << c.what;
        EXPECT_TRUE(testsupport::isStillSpecial(testsupport::SpecialKind::Fifo, fifo)) << c.what;
    }
}

TEST_F(Record, ACameraThatCannotBeOpenedIsACameraOrFileFailure)
{
    // Listed by sysfs as device 0, with no node to open; the simulated
    // cameras take the numbers after it.
    machine.write(QStringLiteral("sys/class/video4linux/video0/name"), "Broken camera\n");
    const auto [status, err] = run({QStringLiteral("--camera"), QStringLiteral("Broken")});
    EXPECT_EQ(status, recordExitCameraOrFile) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Cannot open the camera 0 Broken camera"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(file));
    const auto [listed, listing] = run({QStringLiteral("--camera"), QStringLiteral("9")});
    EXPECT_EQ(listed, recordExitCameraOrFile);
    EXPECT_TRUE(listing.contains(QStringLiteral("  0 Broken camera\n  1 Virtual spectrometer camera\n  3 Virtual")))
        << listing.toStdString();
}

TEST_F(Record, AFileThatCannotBeMadeIsACameraOrFileFailure)
{
    const QString missing = machine.filePath(QStringLiteral("none/run.csv"));
    auto program = std::make_unique<Program>(
        machine, home, QStringList{QStringLiteral("--record"), missing, QStringLiteral("--virtual-camera"),
                                   QStringLiteral("--camera"), lampCamera});
    EXPECT_EQ(program->wait(), std::optional<int>(recordExitCameraOrFile));
    EXPECT_TRUE(program->standardError().contains(QStringLiteral("cannot create it: No such file or directory")))
        << program->standardError().toStdString();
}

// ---------------------------------------------------------------- MQTT --

#define SKIP_WITHOUT_BROKER()                                                                   \
    if (testsupport::mosquittoBinary().isEmpty())                                                \
    GTEST_SKIP() << "the broker program mosquitto (Debian package mosquitto) is not installed"

TEST_F(Record, OneJsonSpectrumPerRowReachesTheBroker)
{
    SKIP_WITHOUT_BROKER();
    const int port = testsupport::freeLoopbackPort();
    testsupport::MqttBroker broker;
    ASSERT_TRUE(broker.start(port)) << broker.error().toStdString();
    testsupport::MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.subscribe(port, QStringLiteral("lab/varno")));

    const auto [status, err] =
        run({QStringLiteral("--camera"), lampCamera, QStringLiteral("--count"), QStringLiteral("5"),
             QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--topic"),
             QStringLiteral("lab/varno")});
    ASSERT_EQ(status, recordExitDone) << err.toStdString();
    const Recording r = readRecording(file);
    ASSERT_EQ(r.rows.size(), 5u);
    ASSERT_TRUE(subscriber.waitFor(5, 10s));
    const std::vector<QByteArray> messages = subscriber.messages();
    ASSERT_EQ(messages.size(), 5u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(messages[i], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << messages[i].left(200).toStdString();
        const QStringList& row = r.rows[i];
        EXPECT_EQ(o.value(QStringLiteral("time")).toString(), row[0]);
        EXPECT_EQ(o.value(QStringLiteral("camera")).toString(), lampCamera);
        EXPECT_EQ(o.value(QStringLiteral("quantity")).toString(), QStringLiteral("intensity"));
        const QJsonArray nm = o.value(QStringLiteral("nm")).toArray();
        const QJsonArray values = o.value(QStringLiteral("values")).toArray();
        ASSERT_EQ(nm.size(), r.columns.size() - 2);
        ASSERT_EQ(values.size(), r.columns.size() - 2);
        for (int k = 0; k < nm.size(); ++k) {
            ASSERT_DOUBLE_EQ(nm[k].toDouble(), r.columns[k + 2].toDouble()) << k;
            ASSERT_DOUBLE_EQ(values[k].toDouble(), row[k + 2].toDouble()) << k;
        }
    }
    EXPECT_TRUE(err.contains(QStringLiteral("MQTT: connected to 127.0.0.1:%1").arg(port))) << err.toStdString();
}

TEST_F(Record, ABrokerThatIsDownNeitherStopsNorHoldsTheRecording)
{
    SKIP_WITHOUT_BROKER();
    const int port = testsupport::freeLoopbackPort();
    auto program = start({QStringLiteral("--camera"), lampCamera, QStringLiteral("--interval"),
                          QStringLiteral("0.1"), QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(port)});
    // The rows keep coming while the feed waits, and stderr says so; the
    // broker is started right after a failed try that waits 4 s for the
    // next, so that the subscriber is there before the feed comes.
    ASSERT_TRUE(waitUntil([&] { return program->standardError().contains(QStringLiteral("next try in 4 s")); }, 40s))
        << program->standardError().toStdString();
    const QDateTime brokerStarted = QDateTime::currentDateTime();
    testsupport::MqttBroker broker;
    ASSERT_TRUE(broker.start(port)) << broker.error().toStdString();
    testsupport::MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.subscribe(port, defaultMqttTopic()));
    const std::size_t rowsWhileDown = readRecording(file).rows.size();
    EXPECT_GE(rowsWhileDown, 10u) << "rows every 0.1 s for three seconds";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("MQTT: cannot reach 127\\.0\\.0\\.1:%1 \\([^)]+\\), next try in 1 s")
                                       .arg(port))
                    .match(program->standardError())
                    .hasMatch())
        << program->standardError().toStdString();
    EXPECT_TRUE(program->standardError().contains(QStringLiteral(" queued, 0 dropped)")))
        << program->standardError().toStdString();

    // The queued spectra arrive after the next try, then the new ones.
    ASSERT_TRUE(subscriber.waitFor(rowsWhileDown + 5, 30s)) << program->standardError().toStdString();
    program->signal(SIGTERM);
    ASSERT_EQ(program->wait(), std::optional<int>(recordExitDone)) << program->standardError().toStdString();
    const Recording r = readRecording(file);
    const std::vector<QByteArray> messages = subscriber.messages();
    ASSERT_GE(messages.size(), rowsWhileDown + 5);
    // The first message is the first row: nothing was lost while the
    // broker was down.
    const QJsonObject first = QJsonDocument::fromJson(messages.front()).object();
    EXPECT_EQ(first.value(QStringLiteral("time")).toString(), r.rows.front()[0]);
    EXPECT_LT(QDateTime::fromString(first.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs), brokerStarted);
    EXPECT_LE(messages.size(), r.rows.size());
}

}  // namespace
}  // namespace varno

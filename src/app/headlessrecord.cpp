#include "app/headlessrecord.h"

#include "app/recordoptions.h"
#include "capture/cameralisting.h"
#include "capture/video4l2capture.h"
#include "capture/virtualcamera.h"
#include "core/configuration.h"
#include "core/devicelisting.h"
#include "core/framepipeline.h"
#include "core/framerowsread.h"
#include "core/mqttfeed.h"
#include "core/sharedstate.h"
#include "core/spectrumrecorder.h"
#include "core/stripgeometry.h"
#include "core/wavelength.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varno {

namespace {

using Clock = std::chrono::steady_clock;

// The first second of frames lets a camera settle to the controls just
// written (and its automatic exposure find its level).
constexpr std::chrono::milliseconds settleTime{1000};
// A camera that sends nothing for this long has stopped.
constexpr std::chrono::seconds noFramesLimit{10};
// What is still queued for the broker when the recording ends is sent for
// at most this long.
constexpr std::chrono::milliseconds feedFinishTime{3000};

// Set by the signal handler, read by the event loop's timer: all a handler
// may safely do.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) { stopSignal = signal; }

void installStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    // A second signal ends the program at once, for a recording that hangs.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void say(const QString& text)
{
    std::fprintf(stderr, "varno: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

struct Failure {
    int status;
    QString message;
};

// The configuration's file: the default one, a saved one by its name, or
// a file by its path.
std::optional<Failure> findConfiguration(const QString& wanted, QString& fileName)
{
    const QString folder = configurationFolder(systemConfigurationRoots());
    if (wanted.isEmpty()) {
        fileName = defaultConfigurationFileIn(folder);
        return std::nullopt;
    }
    if (wanted.contains(QLatin1Char('/'))) {
        if (!QFileInfo::exists(wanted))
            return Failure{recordExitCannotStart, QStringLiteral("No configuration file \"%1\"").arg(wanted)};
        fileName = wanted;
        return std::nullopt;
    }
    const QStringList saved = savedConfigurationsIn(folder);
    QStringList names;
    for (const QString& path : saved) {
        const QString name = QFileInfo(path).fileName();
        if (name == wanted || name == wanted + QStringLiteral(".cfg")) {
            fileName = path;
            return std::nullopt;
        }
        names << QFileInfo(path).completeBaseName();
    }
    return Failure{recordExitCannotStart,
                   QStringLiteral("No saved configuration \"%1\" in %2; the saved ones: %3")
                       .arg(wanted, folder.isEmpty() ? QStringLiteral("(no configuration folder)") : folder,
                            names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")))};
}

// The size the window would connect with: the configuration's, else the
// first the camera offers.
QSize frameSizeFor(const ConfigurationSettings& settings, const QString& path)
{
    if (!settings.resolution.isEmpty())
        return resolutionOfLine(settings.resolution);
    try {
        TVideo4L2Capture probe;
        probe.setUseLibV4l(true);
        probe.setDevice(path);
        probe.OpenDevice();
        const QString first = probe.GetDeviceInfo(4).section(QLatin1Char('\n'), 0, 0);
        if (!first.isEmpty())
            return resolutionOfLine(first);
    } catch (const std::exception&) {
        // The connection says what is wrong with the camera.
    }
    return QSize(videoWidth, videoHeight);
}

class HeadlessRecording {
public:
    explicit HeadlessRecording(const RecordOptions& options) : o_(options) {}

    int run();

private:
    std::optional<Failure> prepare();
    std::optional<Failure> connectCamera(const QString& entry, const QString& path, QSize size);
    void applySavedControls();
    void frame(const std::uint8_t* data);
    void writeRow(Clock::time_point frameTime);
    void tick();
    void stop(int status, const QString& message = {});
    void showFeedStatus(bool always);

    const RecordOptions& o_;
    QString configurationFile_;
    ConfigurationSettings settings_;
    VirtualCameraSet virtualCameras_;
    std::unique_ptr<TVideo4L2Capture> camera_;
    QStringList cameraLog_;
    QString cameraName_;
    bool useCalibrationCurve_ = false;
    std::vector<double> nm_;
    std::vector<double> values_;
    std::string row_;
    RecordingFile file_;
    std::unique_ptr<MqttFeed> feed_;
    QString lastFeedText_;
    std::uint64_t lastFeedDropped_ = 0;
    Clock::time_point lastFeedReport_{};

    QTimer ticker_;
    Clock::time_point streamStart_{};
    Clock::time_point lastFrame_{};
    Clock::time_point firstRow_{};
    Clock::time_point nextRow_{};
    bool settled_ = false;
    std::int64_t rows_ = 0;
    bool ending_ = false;
    int status_ = recordExitDone;
};

std::optional<Failure> HeadlessRecording::prepare()
{
    if (const auto failure = findConfiguration(o_.configuration, configurationFile_))
        return failure;
    const ConfigurationReadResult read = readConfigurationFile(configurationFile_);
    if (!read.ok())
        return Failure{recordExitCannotStart, read.error};
    if (o_.configuration.isEmpty() && !QFileInfo::exists(configurationFile_))
        say(configurationFile_.isEmpty()
                ? QStringLiteral("no configuration folder (neither HOME nor XDG_CONFIG_HOME is an absolute path); "
                                 "recording with the program's defaults")
                : QStringLiteral("no default configuration %1; recording with the program's defaults")
                      .arg(configurationFile_));
    readConfiguration(read.ini, settings_, {stripWidthLimits.minimum, stripWidthLimits.maximum});

    if (o_.quantity == RecordedQuantity::Power)
        return Failure{recordExitCannotStart,
                       QStringLiteral("Recording the power needs a stored spectral response, which this version "
                                      "cannot store yet")};
    // A blank the quantity needs is looked for before the camera is.
    if (!settings_.blankSpectrum.stored()) {
        const ReferenceCheck check = checkReferences(o_.quantity, {}, {}, {});
        if (!check.refusal.isEmpty())
            return Failure{recordExitCannotStart, check.refusal};
    }

    // The camera list, with the simulated cameras when asked for.
    virtualCameraRequested = o_.virtualCamera;
    DeviceNames names = readDeviceNames();
    if (o_.virtualCamera)
        virtualCameras_.placeInto(names);
    const std::vector<CameraEntry> cameras = captureCameras(names);
    int chosen = -1;
    if (!o_.camera.isEmpty()) {
        const CameraChoice choice = chooseCamera(cameras, o_.camera);
        if (choice.outcome != CameraChoice::Outcome::Found)
            return Failure{choice.outcome == CameraChoice::Outcome::Ambiguous ? recordExitCannotStart
                                                                               : recordExitCameraOrFile,
                           choice.message};
        chosen = choice.index;
    } else {
        const QString stored = storedDeviceName(settings_.deviceName);
        if (stored.isEmpty())
            return Failure{recordExitCannotStart,
                           QStringLiteral("No camera given, and the configuration names none: name one with "
                                          "--camera. The cameras:\n%1")
                               .arg(cameraListText(cameras))};
        QStringList entries;
        for (const CameraEntry& c : cameras)
            entries << c.entry();
        chosen = findStoredDevice(entries, stored);
        if (chosen < 0)
            return Failure{recordExitCameraOrFile,
                           QStringLiteral("The configuration's camera \"%1\" is not there. The cameras:\n%2")
                               .arg(stored.trimmed(), cameraListText(cameras))};
    }
    const CameraEntry& camera = cameras[static_cast<std::size_t>(chosen)];
    cameraName_ = camera.name;

    applySharedSettings(settings_);
    useCalibrationCurve_ = settings_.useCalibrationCurve;
    if (o_.average)
        averageFrames = *o_.average;
    const QSize size = frameSizeFor(settings_, camera.path());
    videoWidth = size.width();
    videoHeight = size.height();
    if (const auto failure = connectCamera(camera.entry(), camera.path(), size))
        return failure;

    // The strip as the window fits it to these frames.
    const int width = camera_->Width();
    const int height = camera_->Height();
    videoWidth = width;
    videoHeight = height;
    applyStripGeometry(stripPositionsForFrame({settings_.top, settings_.left, settings_.width, settings_.height},
                                              width, height),
                       width, height);
    resizeSharedArrays();
    instrumentName = instrumentOfDevice(camera.entry());
    const StripIdentity current{stripLeft, stripTop,  stripWidth, stripHeight,   stripType,
                                flipStrip, width,     height,     instrumentName};
    const ReferenceCheck check = checkReferences(o_.quantity, darkSpectrum, blankSpectrum, current);
    if (!check.refusal.isEmpty())
        return Failure{recordExitCannotStart, check.refusal};
    if (!check.warning.isEmpty())
        say(check.warning);
    if (check.dropDark)
        darkSpectrum = StoredSpectrum{};
    if (check.dropBlank)
        blankSpectrum = StoredSpectrum{};

    nm_.resize(static_cast<std::size_t>(stripWidth));
    for (int k = 0; k < stripWidth; ++k)
        nm_[static_cast<std::size_t>(k)] = ColumnToNm(k, useCalibrationCurve_);
    RecordingDescription description;
    description.device = camera.entry();
    description.started = QDateTime::currentDateTime();
    description.quantity = o_.quantity;
    description.useCalibrationCurve = useCalibrationCurve_;
    description.intervalSeconds = o_.intervalSeconds;
    const RecordingFile::Result opened =
        file_.open(o_.file, recordingCommentLines(description), recordingColumnLine(nm_));
    if (!opened.ok())
        return Failure{opened.refusal == RecordingFile::Refusal::CannotWrite ? recordExitCameraOrFile
                                                                              : recordExitCannotStart,
                       opened.message};
    say(QStringLiteral("recording %1 of \"%2\" %3 %4 (%5 columns, %6%7%8)")
            .arg(recordedQuantityName(o_.quantity), cameraName_,
                 file_.continued() ? QStringLiteral("on at the end of") : QStringLiteral("into"), o_.file)
            .arg(stripWidth)
            .arg(o_.intervalSeconds > 0 ? QStringLiteral("every %1 s").arg(o_.intervalSeconds)
                                        : QStringLiteral("every frame"))
            .arg(averageFrames > 1 ? QStringLiteral(", %1 frames averaged").arg(averageFrames) : QString())
            .arg(o_.count > 0 ? QStringLiteral(", %1 spectra").arg(o_.count) : QStringLiteral(", until stopped")));

    if (o_.mqtt)
        feed_ = std::make_unique<MqttFeed>(*o_.mqtt, o_.topic);
    return std::nullopt;
}

std::optional<Failure> HeadlessRecording::connectCamera(const QString& entry, const QString& path, QSize size)
{
    camera_ = std::make_unique<TVideo4L2Capture>();
    camera_->setLog(&cameraLog_);
    try {
        camera_->setUseLibV4l(true);
    } catch (const VideoCaptureError& e) {
        return Failure{recordExitCameraOrFile, e.message()};
    }
    camera_->setWidth(size.width());
    camera_->setHeight(size.height());
    camera_->setFrameRate(frameRate);
    camera_->setPixelFormat(uvcpf_BGR24);
    camera_->setDevice(path);
    // Only the strip's rows are decoded.
    camera_->setRowsWanted([](int width, int height) { return frameRowsRead(width, height, false); });
    camera_->setOnFrame([this](QObject*, const std::uint8_t* data) { frame(data); });
    const auto cannotOpen = [&] {
        QString text = QStringLiteral("Cannot open the camera %1 (%2)").arg(entry, path);
        if (!cameraLog_.isEmpty())
            text += QStringLiteral(": ") + cameraLog_.join(QStringLiteral("; "));
        return Failure{recordExitCameraOrFile, text};
    };
    try {
        camera_->setActive(true);
    } catch (const std::exception&) {
        return cannotOpen();
    }
    if (camera_->Handle() < 0)
        return cannotOpen();
    camera_->ListControls();
    applySavedControls();
    streamStart_ = lastFrame_ = Clock::now();
    return std::nullopt;
}

void HeadlessRecording::applySavedControls()
{
    // In the table's order, a mode before the value it governs, as the
    // window writes them.
    for (const CameraControl& control : cameraControls) {
        const std::int32_t saved = *control.saved;
        if (!controlValueIsSet(saved))
            continue;
        bool offered = false;
        for (const v4l2_queryctrl& c : camera_->Controls())
            offered = offered || (c.id == control.id && !(c.flags & V4L2_CTRL_FLAG_DISABLED));
        // Under its automatic mode a camera refuses a manual value: the
        // user's choice of mode, not a fault.
        if (!offered || (camera_->GetFeatureFlags(control.id) & V4L2_CTRL_FLAG_INACTIVE))
            continue;
        try {
            camera_->SetFeature(control.id, saved);
        } catch (const VideoCaptureError& e) {
            say(QStringLiteral("camera control %1%2 not set: %3")
                    .arg(QString::fromUtf8(control.label))
                    .arg(saved)
                    .arg(e.message()));
        }
    }
}

void HeadlessRecording::frame(const std::uint8_t* data)
{
    if (ending_)
        return;
    const Clock::time_point now = Clock::now();
    lastFrame_ = now;
    if (!settled_ && now - streamStart_ >= settleTime) {
        // The average starts with the settled frames.
        settled_ = true;
        frameAverager.clear();
    }
    processFrame(data, camera_->Width(), camera_->Height(), FramePipelineIO{});
    if (!settled_)
        return;
    if (averageFrames > 1 && frameAverager.framesHeld() < averageFrames)
        return;
    if (rows_ > 0 && o_.intervalSeconds > 0 && now < nextRow_)
        return;
    if (rows_ == 0) {
        firstRow_ = now;
        nextRow_ = now;
    }
    writeRow(now);
    if (o_.intervalSeconds > 0) {
        // On the grid of the first row's time; a row missed (a slow frame)
        // is not made up for.
        const auto step = std::max(
            Clock::duration(1), std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o_.intervalSeconds)));
        if (nextRow_ <= now)
            nextRow_ += step * ((now - nextRow_) / step + 1);
    }
}

// A row's elapsed time is its frame's arrival, not the moment the row is
// written: the strip's processing in between would put the first row
// after 0 and spread the rows by the load of the moment.
void HeadlessRecording::writeRow(Clock::time_point frameTime)
{
    const QString time = recordingTimeText(QDateTime::currentDateTime());
    const double elapsed = std::chrono::duration<double>(frameTime - firstRow_).count();
    recordedValues(o_.quantity, stripWidth, values_);
    const int decimals = recordedQuantityDecimals(o_.quantity);
    row_.clear();
    appendRecordingRow(row_, time, elapsed, values_.data(), values_.size(), decimals);
    const RecordingFile::Result written = file_.append(row_.data(), row_.size());
    if (!written.ok()) {
        stop(recordExitCameraOrFile, written.message);
        return;
    }
    ++rows_;
    if (feed_) {
        SpectrumMessage message;
        message.time = time;
        message.camera = cameraName_;
        message.quantity = recordedQuantityName(o_.quantity);
        message.nm = nm_;
        message.values = values_;
        message.decimals = decimals;
        feed_->publish(spectrumMessageJson(message));
    }
    if (!o_.quiet) {
        QString line = QStringLiteral("spectrum %1 at %2").arg(rows_).arg(time);
        if (feed_) {
            const MqttFeed::Status s = feed_->status();
            if (s.state != MqttFeed::State::Connected || s.dropped > 0)
                line += QStringLiteral(" (MQTT: %1 queued, %2 dropped)").arg(s.queued).arg(s.dropped);
        }
        say(line);
    }
    if (o_.count > 0 && rows_ >= o_.count)
        stop(recordExitDone);
}

void HeadlessRecording::showFeedStatus(bool always)
{
    if (!feed_)
        return;
    const MqttFeed::Status s = feed_->status();
    // The state line when it changes; new drops at most every 10 seconds.
    MqttFeed::Status withoutCounts = s;
    withoutCounts.queued = 0;
    withoutCounts.sent = 0;
    withoutCounts.dropped = 0;
    const QString stateText = mqttStatusText(withoutCounts);
    const Clock::time_point now = Clock::now();
    const bool newDrops = s.dropped > lastFeedDropped_ && now - lastFeedReport_ >= std::chrono::seconds(10);
    if (always || stateText != lastFeedText_ || newDrops) {
        say(mqttStatusText(s));
        lastFeedText_ = stateText;
        lastFeedDropped_ = s.dropped;
        lastFeedReport_ = now;
    }
}

void HeadlessRecording::tick()
{
    if (ending_)
        return;
    if (stopSignal != 0) {
        stop(recordExitDone, QStringLiteral("stopped by %1").arg(stopSignal == SIGTERM ? QStringLiteral("SIGTERM")
                                                                                        : QStringLiteral("SIGINT")));
        return;
    }
    showFeedStatus(false);
    const RecordingFile::Result synced = file_.syncIfDue();
    if (!synced.ok()) {
        stop(recordExitCameraOrFile, synced.message);
        return;
    }
    if (Clock::now() - lastFrame_ > noFramesLimit)
        stop(recordExitCameraOrFile, QStringLiteral("The camera has sent no frame for %1 seconds")
                                         .arg(std::chrono::seconds(noFramesLimit).count()));
}

void HeadlessRecording::stop(int status, const QString& message)
{
    if (ending_)
        return;
    ending_ = true;
    status_ = status;
    if (!message.isEmpty())
        say(message);
    QCoreApplication::exit(status);
}

int HeadlessRecording::run()
{
    if (const auto failure = prepare()) {
        // A frame handed over while the camera stops is not recorded.
        ending_ = true;
        say(failure->message);
        return failure->status;
    }
    QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
    ticker_.start(100);
    // A signal that came while the camera was being opened is seen now.
    tick();
    if (!ending_)
        QCoreApplication::exec();
    ticker_.stop();

    // No frame is taken any more: the row being written is whole.
    camera_->setOnFrame({});
    camera_->setActive(false);
    const RecordingFile::Result closed = file_.close();
    if (!closed.ok()) {
        say(closed.message);
        if (status_ == recordExitDone)
            status_ = recordExitCameraOrFile;
    }
    if (feed_) {
        feed_->finish(feedFinishTime);
        showFeedStatus(true);
    }
    say(QStringLiteral("%1 spectra recorded in %2%3")
            .arg(rows_)
            .arg(o_.file, rows_ == 0 && !file_.continued() ? QStringLiteral(" (no file left)") : QString()));
    return status_;
}

}  // namespace

int runHeadlessRecording(int argc, char** argv)
{
    const RecordOptionsParse parsed = parseRecordOptions(argumentsOf(argc, argv));
    if (!parsed.options) {
        say(parsed.error);
        std::fputs("Try: varno --help\n", stderr);
        return recordExitCannotStart;
    }
    stopSignal = 0;
    installStopHandlers();
    QCoreApplication app(argc, argv);
    HeadlessRecording recording(*parsed.options);
    return recording.run();
}

}  // namespace varno

// The options of `varno --record`, the recording without a screen, and the
// exit statuses it ends with.
#pragma once

#include "core/mqttfeed.h"
#include "core/spectrumrecorder.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace varno {

// Recorded as asked: every spectrum of --count, or ended by SIGINT or SIGTERM.
constexpr int recordExitDone = 0;
// The camera or the file failed: no such camera, it cannot be opened or
// stops sending frames; the file cannot be created or written.
constexpr int recordExitCameraOrFile = 1;
// The command cannot be carried out as given: a wrong option or value, an
// ambiguous camera name, a configuration that cannot be read, a quantity
// whose dark, blank or response spectrum is not stored (or belongs to
// another strip), a file that holds another recording or is not a
// regular file.
constexpr int recordExitCannotStart = 2;

struct RecordOptions {
    QString file;
    QString camera;  // empty: the configuration's
    std::int64_t count = 0;  // 0: until SIGINT or SIGTERM
    double intervalSeconds = 0.0;  // 0: every frame
    std::optional<int> average;    // frames; the configuration's when not given
    RecordedQuantity quantity = RecordedQuantity::Intensity;
    QString configuration;  // empty: the default one
    std::optional<MqttAddress> mqtt;
    QString topic = defaultMqttTopic();
    bool quiet = false;
    bool virtualCamera = false;
};

// The most frames --average takes: the ring of a 3,000-column strip then
// holds 9 MB.
constexpr int maxRecordAverage = 256;
// A year; anything longer is surely a typing error.
constexpr double maxRecordInterval = 366.0 * 24 * 3600;

struct RecordOptionsParse {
    std::optional<RecordOptions> options;
    QString error;  // when there are none
};

// The arguments after the program's name. "--name value" and
// "--name=value" alike; an option given twice, an unknown one or a value
// out of its range is an error naming it.
RecordOptionsParse parseRecordOptions(const QStringList& arguments);

// Whether the command line asks for a recording (holds --record).
bool recordRequested(int argc, char** argv);

// The --help text's part about recording.
const char* recordHelpText();

}  // namespace varno

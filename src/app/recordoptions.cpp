#include "app/recordoptions.h"

#include <QSet>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace varno {

namespace {

// A whole number in decimal digits alone, within [low, high].
std::optional<std::int64_t> wholeNumber(const QString& text, std::int64_t low, std::int64_t high)
{
    const std::string s = text.toStdString();
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || s.front() == '-' || value < low
        || value > high)
        return std::nullopt;
    return value;
}

// Seconds with a point as the decimal separator, whatever the locale.
std::optional<double> seconds(const QString& text)
{
    const std::string s = text.toStdString();
    double value = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value < 0.0
        || value > maxRecordInterval)
        return std::nullopt;
    return value;
}

}  // namespace

bool recordRequested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--record" || a.starts_with("--record="))
            return true;
    }
    return false;
}

RecordOptionsParse parseRecordOptions(const QStringList& arguments)
{
    RecordOptionsParse result;
    RecordOptions o;
    QSet<QString> given;
    const auto fail = [&result](const QString& error) {
        result.error = error;
        return result;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        std::optional<QString> value;
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); name.startsWith(QStringLiteral("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        const bool flag = name == QStringLiteral("--quiet") || name == QStringLiteral("--virtual-camera");
        static const QStringList withValue = {
            QStringLiteral("--record"), QStringLiteral("--camera"),   QStringLiteral("--count"),
            QStringLiteral("--interval"), QStringLiteral("--average"), QStringLiteral("--quantity"),
            QStringLiteral("--config"), QStringLiteral("--mqtt"),     QStringLiteral("--topic")};
        if (!flag && !withValue.contains(name))
            return fail(QStringLiteral("unknown option \"%1\"").arg(arguments[i]));
        if (given.contains(name))
            return fail(QStringLiteral("%1 is given twice").arg(name));
        given.insert(name);
        if (flag) {
            if (value)
                return fail(QStringLiteral("%1 takes no value").arg(name));
            (name == QStringLiteral("--quiet") ? o.quiet : o.virtualCamera) = true;
            continue;
        }
        if (!value) {
            // An option where the value should be is a value forgotten (a
            // file whose name begins with -- is given as ./--name).
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QStringLiteral("--")))
                return fail(name == QStringLiteral("--record") ? QStringLiteral("--record needs a file name")
                                                               : QStringLiteral("%1 needs a value").arg(name));
            value = arguments[++i];
        }
        const QString& v = *value;
        if (name == QStringLiteral("--record")) {
            if (v.isEmpty())
                return fail(QStringLiteral("--record needs a file name"));
            o.file = v;
        } else if (name == QStringLiteral("--camera")) {
            if (v.isEmpty())
                return fail(QStringLiteral("--camera needs a camera's name, number or device path"));
            o.camera = v;
        } else if (name == QStringLiteral("--count")) {
            const auto n = wholeNumber(v, 0, std::int64_t{1} << 53);
            if (!n)
                return fail(QStringLiteral("--count takes a whole number, 0 or more (0: until stopped), not \"%1\"")
                                .arg(v));
            o.count = *n;
        } else if (name == QStringLiteral("--interval")) {
            const auto s = seconds(v);
            if (!s)
                return fail(QStringLiteral("--interval takes seconds, 0 or more (such as 60 or 0.5), not \"%1\"")
                                .arg(v));
            o.intervalSeconds = *s;
        } else if (name == QStringLiteral("--average")) {
            const auto n = wholeNumber(v, 1, maxRecordAverage);
            if (!n)
                return fail(QStringLiteral("--average takes a number of frames from 1 to %1, not \"%2\"")
                                .arg(maxRecordAverage)
                                .arg(v));
            o.average = static_cast<int>(*n);
        } else if (name == QStringLiteral("--quantity")) {
            const auto q = recordedQuantityOf(v);
            if (!q)
                return fail(QStringLiteral("--quantity takes intensity, transmittance, absorbance or power, not \"%1\"")
                                .arg(v));
            o.quantity = *q;
        } else if (name == QStringLiteral("--config")) {
            if (v.isEmpty())
                return fail(QStringLiteral("--config needs a configuration's name"));
            o.configuration = v;
        } else if (name == QStringLiteral("--mqtt")) {
            QString error;
            o.mqtt = parseMqttAddress(v, &error);
            if (!o.mqtt)
                return fail(error);
        } else if (name == QStringLiteral("--topic")) {
            if (!isPublishTopic(v))
                return fail(QStringLiteral("\"%1\" is no topic to publish to (not empty, without + or #)").arg(v));
            o.topic = v;
        }
    }
    if (o.file.isEmpty())
        return fail(QStringLiteral("--record needs a file name"));
    if (given.contains(QStringLiteral("--topic")) && !o.mqtt)
        return fail(QStringLiteral("--topic is for --mqtt"));
    result.options = o;
    return result;
}

const char* recordHelpText()
{
    return "Recording without a display:\n"
           "  varno --record FILE [--camera NAME] [--count N] [--interval SECONDS]\n"
           "        [--average N] [--quantity intensity|transmittance|absorbance|power]\n"
           "        [--config NAME] [--mqtt HOST[:PORT] [--topic TOPIC]] [--quiet]\n"
           "        [--virtual-camera]\n"
           "  Applies the default configuration (strip, calibration, stored dark and blank,\n"
           "  camera controls) and writes one CSV row per spectrum to FILE: the time, the\n"
           "  seconds since the first row, one value per strip column under its wavelength.\n"
           "  An existing FILE with the same columns is continued; another is refused.\n"
           "\n"
           "  --camera NAME       a device path (/dev/video2), a device number, or the\n"
           "                      camera's name as the camera list shows it, or its start\n"
           "                      (default: the configuration's camera)\n"
           "  --count N           spectra to record; 0 (the default): until SIGINT or SIGTERM,\n"
           "                      which end the recording after the row being written\n"
           "  --interval SECONDS  time between spectra (default 0: every frame)\n"
           "  --average N         frames averaged into each spectrum, 1 to 256 (default: the\n"
           "                      configuration's \"Average frames\")\n"
           "  --quantity Q        intensity (the default), transmittance or absorbance (they\n"
           "                      need a stored blank spectrum), or power (not available yet)\n"
           "  --config NAME       a saved configuration (NAME.cfg in the configuration\n"
           "                      folder, or a file's path) instead of the default one\n"
           "  --mqtt HOST[:PORT]  also publish each spectrum as a JSON message to this MQTT\n"
           "                      broker (port 1883 unless given)\n"
           "  --topic TOPIC       the MQTT topic (default varno/spectrum)\n"
           "  --quiet             no progress line per spectrum on standard error\n"
           "\n"
           "  Exit status: 0 recorded (all N spectra, or ended by SIGINT or SIGTERM);\n"
           "  1 the camera or the file failed (no such camera, it cannot be opened or stops\n"
           "  sending; FILE cannot be created or written); 2 the command cannot be carried\n"
           "  out as given (a wrong option, an ambiguous camera name, a configuration that\n"
           "  cannot be read, a quantity whose dark, blank or response spectrum is not\n"
           "  stored, FILE holding another recording). A recording that ends before its\n"
           "  first row leaves no file.\n";
}

}  // namespace varno

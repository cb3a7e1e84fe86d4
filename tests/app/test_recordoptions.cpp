#include "app/recordoptions.h"

#include <gtest/gtest.h>

namespace varno {
namespace {

RecordOptionsParse parse(const QString& line)
{
    return parseRecordOptions(line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

TEST(RecordOptions, EveryOptionInBothForms)
{
    const RecordOptionsParse p = parse(QStringLiteral(
        "--record run.csv --camera=2 --count 10 --interval=0.5 --average 16 --quantity absorbance --config lab "
        "--mqtt [::1]:1884 --topic=lab/a --quiet --virtual-camera"));
    ASSERT_TRUE(p.options) << p.error.toStdString();
    const RecordOptions& o = *p.options;
    EXPECT_EQ(o.file, QStringLiteral("run.csv"));
    EXPECT_EQ(o.camera, QStringLiteral("2"));
    EXPECT_EQ(o.count, 10);
    EXPECT_DOUBLE_EQ(o.intervalSeconds, 0.5);
    EXPECT_EQ(o.average, 16);
    EXPECT_EQ(o.quantity, RecordedQuantity::Absorbance);
    EXPECT_EQ(o.configuration, QStringLiteral("lab"));
    ASSERT_TRUE(o.mqtt);
    EXPECT_EQ(o.mqtt->host, QStringLiteral("::1"));
    EXPECT_EQ(o.mqtt->port, 1884);
    EXPECT_EQ(o.topic, QStringLiteral("lab/a"));
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.virtualCamera);

    const RecordOptionsParse plain = parse(QStringLiteral("--record run.csv"));
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->count, 0);
    EXPECT_EQ(plain.options->intervalSeconds, 0.0);
    EXPECT_FALSE(plain.options->average);
    EXPECT_EQ(plain.options->quantity, RecordedQuantity::Intensity);
    EXPECT_FALSE(plain.options->mqtt);
    EXPECT_EQ(plain.options->topic, QStringLiteral("varno/spectrum"));
}

TEST(RecordOptions, RefusedWithTheReason)
{
    struct Case {
        const char* line;
        const char* error;  // a part of it
    };
    const Case cases[] = {
        {"--camera 2", "--record needs a file name"},
        {"--record --count 3", "--record needs a file name"},
        {"--record run.csv --camera", "--camera needs a value"},
        {"--record run.csv --count -1", "--count takes a whole number"},
        {"--record run.csv --count 1.5", "--count takes a whole number"},
        {"--record run.csv --count 12x", "--count takes a whole number"},
        {"--record run.csv --interval -1", "--interval takes seconds"},
        {"--record run.csv --interval 1,5", "--interval takes seconds"},
        {"--record run.csv --interval 1e3", "--interval takes seconds"},
        {"--record run.csv --interval 40000000", "--interval takes seconds"},
        {"--record run.csv --average 0", "--average takes a number of frames from 1 to 256"},
        {"--record run.csv --average 257", "--average takes a number of frames from 1 to 256"},
        {"--record run.csv --quantity Absorbance", "--quantity takes intensity, transmittance"},
        {"--record run.csv --mqtt host:99999", "is not a broker address"},
        {"--record run.csv --topic lab/a", "--topic is for --mqtt"},
        {"--record run.csv --mqtt host --topic lab/#", "no topic to publish to"},
        {"--record run.csv --count 1 --count 2", "--count is given twice"},
        {"--record run.csv --quiet=yes", "--quiet takes no value"},
        {"--record run.csv -platform offscreen", "unknown option \"-platform\""},
        {"--record run.csv extra", "unknown option \"extra\""},
    };
    for (const Case& c : cases) {
        const RecordOptionsParse p = parse(QString::fromUtf8(c.line));
        EXPECT_FALSE(p.options) << c.line;
        EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.error))) << c.line << ": " << p.error.toStdString();
    }
}

}  // namespace
}  // namespace varno

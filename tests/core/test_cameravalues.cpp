#include "core/cameravalues.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace varno;

namespace {

// ------------------------------------------------------------ the tables

// Published points of the two standards' inverse transfer functions, as a
// share of full scale: IEC 61966-2-1 (sRGB code 128 is 21.586 % of the
// light, code 188 the first above half), and ITU-R BT.709, whose linear
// segment ends at V = 0.081, between codes 20 and 21. Each branch of both
// is met on either side of its boundary.
TEST(CameraDecodingTables, KnownPointsOfEachDecoding)
{
    struct Case {
        CameraDecoding decoding;
        int code;
        double share;  // of full scale
    };
    const Case cases[] = {
        {CameraDecoding::Linear, 0, 0.0},
        {CameraDecoding::Linear, 1, 1.0 / 255.0},
        {CameraDecoding::Linear, 128, 128.0 / 255.0},
        {CameraDecoding::Linear, 255, 1.0},
        {CameraDecoding::Srgb, 0, 0.0},
        {CameraDecoding::Srgb, 1, 1.0 / 255.0 / 12.92},
        {CameraDecoding::Srgb, 10, 10.0 / 255.0 / 12.92},  // 0.0392 ≤ 0.04045: the linear part
        {CameraDecoding::Srgb, 11, 0.0033465358},          // 0.0431: the power
        {CameraDecoding::Srgb, 64, 0.0512694584},
        {CameraDecoding::Srgb, 128, 0.2158605001},
        {CameraDecoding::Srgb, 187, 0.4969329951},
        {CameraDecoding::Srgb, 188, 0.5028864580},
        {CameraDecoding::Srgb, 255, 1.0},
        {CameraDecoding::Rec709, 0, 0.0},
        {CameraDecoding::Rec709, 20, 20.0 / 255.0 / 4.5},  // 0.0784 < 0.081: the linear part
        {CameraDecoding::Rec709, 21, 0.0182461362},        // 0.0824: the power
        {CameraDecoding::Rec709, 128, 0.2614815069},
        {CameraDecoding::Rec709, 192, 0.5678697100},
        {CameraDecoding::Rec709, 255, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cameraDecodingCaption(c.decoding).toStdString() + " code " + std::to_string(c.code));
        EXPECT_NEAR(decodedValue(c.decoding, c.code), c.share * 255.0, 255.0 * 1e-9);
        EXPECT_EQ(decodingTable(c.decoding)[static_cast<std::size_t>(c.code)], decodedValue(c.decoding, c.code));
    }
}

TEST(CameraDecodingTables, RiseWithTheCodeAndKeepFullScale)
{
    for (CameraDecoding d : allCameraDecodings) {
        SCOPED_TRACE(cameraDecodingCaption(d).toStdString());
        const auto& table = decodingTable(d);
        EXPECT_EQ(table[0], 0.0);
        EXPECT_EQ(table[255], 255.0);
        for (std::size_t code = 1; code < table.size(); ++code)
            ASSERT_GT(table[code], table[code - 1]) << code;
    }
}

// The pipeline's whole-number table: each entry the nearest multiple of
// 1/decodedUnit count, full scale exactly, the linear one the codes scaled.
TEST(CameraDecodingTables, FixedPointTableIsTheNearestWholeUnit)
{
    for (CameraDecoding d : allCameraDecodings) {
        SCOPED_TRACE(cameraDecodingCaption(d).toStdString());
        const auto& fixed = fixedPointDecodingTable(d);
        for (int code = 0; code < 256; ++code) {
            const double exact = decodedValue(d, code) * decodedUnit;
            ASSERT_LE(std::abs(static_cast<double>(fixed[static_cast<std::size_t>(code)]) - exact), 0.5) << code;
        }
        EXPECT_EQ(fixed[255], 255u * decodedUnit);
    }
    EXPECT_EQ(fixedPointDecodingTable(CameraDecoding::Linear)[200], 200u * decodedUnit);
    // sRGB code 1 is 0.0774 counts: its unit keeps it to better than 0.2 %.
    EXPECT_EQ(fixedPointDecodingTable(CameraDecoding::Srgb)[1], 317u);
}

// ----------------------------------------------------------------- names

TEST(CameraDecodingNames, CaptionsAndConfigurationValues)
{
    struct Case {
        CameraDecoding decoding;
        const char* caption;
        const char* key;
    };
    for (const Case& c : {Case{CameraDecoding::Linear, "Linear", "Linear"}, Case{CameraDecoding::Srgb, "sRGB", "sRGB"},
                          Case{CameraDecoding::Rec709, "Rec. 709", "Rec709"}}) {
        EXPECT_EQ(cameraDecodingCaption(c.decoding), QString::fromUtf8(c.caption));
        EXPECT_EQ(cameraDecodingKey(c.decoding), QString::fromUtf8(c.key));
        EXPECT_EQ(cameraDecodingOfKey(QString::fromUtf8(c.key)), c.decoding);
    }
    EXPECT_EQ(cameraDecodingOfKey(u" SRGB "), CameraDecoding::Srgb);
    EXPECT_EQ(cameraDecodingOfKey(u"rec709"), CameraDecoding::Rec709);
    for (const char* other : {"", "Rec. 709", "gamma", "sRGB2", "2"})
        EXPECT_FALSE(cameraDecodingOfKey(QString::fromUtf8(other)).has_value()) << other;
}

// ------------------------------------------------------------- choices

TEST(CameraDecodingChoices, EachInstrumentKeepsItsOwnChoice)
{
    CameraDecodingChoices choices;
    EXPECT_EQ(choices.of(QStringLiteral("Any camera")), CameraDecoding::Linear);
    choices.set(QStringLiteral("B camera"), CameraDecoding::Srgb);
    choices.set(QStringLiteral("A camera"), CameraDecoding::Rec709);
    EXPECT_EQ(choices.of(QStringLiteral("B camera")), CameraDecoding::Srgb);
    EXPECT_EQ(choices.of(QStringLiteral("A camera")), CameraDecoding::Rec709);
    EXPECT_EQ(choices.of(QStringLiteral("C camera")), CameraDecoding::Linear);
    EXPECT_EQ(choices.instruments(), (QStringList{"A camera", "B camera"}));

    // A Linear chosen is held, so that it wins over an older choice laid
    // over it; a camera the other list does not name keeps its own.
    CameraDecodingChoices file;
    file.set(QStringLiteral("B camera"), CameraDecoding::Linear);
    file.set(QStringLiteral("D camera"), CameraDecoding::Srgb);
    choices.merge(file);
    EXPECT_EQ(choices.of(QStringLiteral("A camera")), CameraDecoding::Rec709);
    EXPECT_EQ(choices.of(QStringLiteral("B camera")), CameraDecoding::Linear);
    EXPECT_EQ(choices.of(QStringLiteral("D camera")), CameraDecoding::Srgb);
    EXPECT_EQ(choices.instruments(), (QStringList{"A camera", "B camera", "D camera"}));
    EXPECT_FALSE(choices == CameraDecodingChoices{});
}

}  // namespace

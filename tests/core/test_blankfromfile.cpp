// A blank taken from a spectrum file: what each kind of file's values mean,
// and that the light above the dark is what is kept.
#include "core/blankfromfile.h"

#include <gtest/gtest.h>

#include <array>

namespace varno {
namespace {

// Three strip columns at 400, 410 and 420 nm; the file rows lie on them.
const std::vector<double> columnNm = {400.0, 410.0, 420.0};

StripIdentity strip()
{
    StripIdentity id;
    id.width = 3;
    id.height = 5;
    id.videoWidth = 1280;
    id.videoHeight = 720;
    id.instrument = QStringLiteral("Webcam");
    return id;
}

// The dark stored now: 6, 7, 8 in blue, green, red of every column.
StoredSpectrum darkNow()
{
    StoredSpectrum d;
    d.identity = strip();
    d.frames = 10;
    d.bgr = {6, 7, 8, 6, 7, 8, 6, 7, 8};
    return d;
}

SpectrumFile parsed(const char* text, const char* name)
{
    const SpectrumFileResult r = parseSpectrumText(QByteArray(text), QString::fromLatin1(name));
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.spectrum;
}

constexpr char csvHeader[] = "# VARNO spectrum\nnm,blue,green,red,mean,max,filtered,dark,blank,transmittance,absorbance\n";

TEST(BlankFromFile, EachKindOfFileGivesTheLightAboveTheDarkWithTodaysDarkUnderIt)
{
    struct Case {
        const char* what;
        QByteArray text;
        SpectrumFile::Kind kind;
        std::array<double, 9> bgr;  // the blank's three columns
    };
    const Case cases[] = {
        // The stored blank a CSV export holds, above the file's own dark
        // (mean 4), in every channel; today's dark under it.
        {"csv with its stored blank", QByteArray(csvHeader) + "400,1,2,3,2,3,2,4,24,,\n410,1,2,3,2,3,2,4,34,,\n420,1,2,3,2,3,2,4,44,,\n",
         SpectrumFile::Kind::CsvExport, {26, 27, 28, 36, 37, 38, 46, 47, 48}},
        // Channels with the dark taken off, small negatives among them: kept
        // as they are (no rescaling), today's dark put under them.
        {"csv channels, dark taken off", QByteArray(csvHeader) + "400,-0.5,10,20,,,,4,,,\n410,0.25,11,21,,,,4,,,\n420,2,12,22,,,,4,,,\n",
         SpectrumFile::Kind::CsvExport, {5.5, 17, 28, 6.25, 18, 29, 8, 19, 30}},
        // Saved without a dark: the channels hold the sensor's level already.
        {"csv channels, no dark", QByteArray(csvHeader) + "400,5,10,20,,,,,,,\n410,6,11,21,,,,,,,\n420,7,12,22,,,,,,,\n",
         SpectrumFile::Kind::CsvExport, {5, 10, 20, 6, 11, 21, 7, 12, 22}},
        // The text export, channel by channel, with the dark put under.
        {"text export", ";px\tnm\tB\tG\tR\tmean\tMax\tFiltered\n0\t400\t1\t2\t3\t2\t3\t2\n1\t410\t1\t2\t3\t2\t3\t2\n2\t420\t1\t2\t3\t2\t3\t2\n",
         SpectrumFile::Kind::TextExport, {7, 9, 11, 7, 9, 11, 7, 9, 11}},
        // Another program's file: the drawn levels given, in every channel.
        {"another program's file", "nm,counts\n400,1000\n410,2000\n420,3000\n", SpectrumFile::Kind::Other,
         {106, 107, 108, 106, 107, 108, 106, 107, 108}},
    };
    const std::vector<SpectrumValue> otherLevels = {100.0, 100.0, 100.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpectrumFile file = parsed(c.text.constData(), "saved.csv");
        ASSERT_EQ(file.kind, c.kind);
        const BlankFromFile b = blankFromFile(file, columnNm, darkNow(), strip(), otherLevels);
        EXPECT_EQ(b.reachedColumns, 3);
        ASSERT_TRUE(b.blank.stored());
        EXPECT_EQ(b.blank.identity, strip());
        EXPECT_EQ(b.blank.sourceFile, QStringLiteral("saved.csv"));
        ASSERT_EQ(b.blank.bgr.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_DOUBLE_EQ(b.blank.bgr[i], c.bgr[i]) << i;
    }
}

TEST(BlankFromFile, WithoutATodaysDarkTheLightAloneAndColumnsBeyondTheFileUndefined)
{
    const SpectrumFile file = parsed((QByteArray(csvHeader) + "405,1,2,3,2,3,2,4,24,,\n425,1,2,3,2,3,2,4,44,,\n").constData(), "half.csv");
    // A dark of another width is not today's.
    StoredSpectrum otherDark = darkNow();
    otherDark.bgr.resize(6);
    const BlankFromFile b = blankFromFile(file, columnNm, otherDark, strip(), {});
    EXPECT_EQ(b.reachedColumns, 2);
    ASSERT_EQ(b.blank.bgr.size(), 9u);
    EXPECT_EQ(b.blank.bgr[0], 0.0) << "400 nm lies before the file";
    EXPECT_DOUBLE_EQ(b.blank.bgr[3], 25.0);
    EXPECT_DOUBLE_EQ(b.blank.bgr[8], 35.0);

    // Nothing at the strip's wavelengths: no blank.
    const SpectrumFile far = parsed("nm,counts\n700,1\n710,2\n", "far.csv");
    const BlankFromFile none = blankFromFile(far, columnNm, darkNow(), strip(), std::vector<SpectrumValue>(3));
    EXPECT_EQ(none.reachedColumns, 0);
    EXPECT_FALSE(none.blank.stored());
}

}  // namespace
}  // namespace varno

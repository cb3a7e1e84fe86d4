// The totaliser window: its labels, its two heights, the totals and noise
// floor it shows, and when the frame pipeline starts reporting to it.
#include "test_camerawindow_fixture.h"

#include "core/framepipeline.h"
#include "gui/fixedfont.h"
#include "gui/totaliserwindow.h"
#include "host/numberformat.h"
#include "syntheticspectrum.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>

namespace varno {
namespace {

using namespace testsupport;

// Counts the totaliser requests that reach a window and lets them through.
class RequestCounter : public QObject {
public:
    // Kept in order of arrival, so a test can compare both how many requests came and which ones.
    std::vector<int> codes;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (const WindowMessage* m = WindowMessage::match(e, msgTotaliser))
            codes.push_back(m->code());
        // False passes the event on, so the window still answers the request and its labels can be
        // checked in the same test; true would swallow it.
        return false;
    }
};

// One window for each test, over state that is shared by the whole process. The state is reset
// before the window is built and again after it is destroyed, so a test does not start from what
// the previous one left in the globals.
class Totaliser : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        prefixFormat = QString::fromLatin1(defaultPrefixFormat);
        window = std::make_unique<Tttotalokno>();
        // A plain pointer beside the owning one. TearDown has to clear it once the window is gone,
        // or it would dangle into the next test.
        ttotalokno = window.get();
    }

    void TearDown() override
    {
        window.reset();
        ttotalokno = nullptr;
        // Events still queued are delivered here, ahead of the reset, rather than in the middle of
        // the next test.
        QCoreApplication::processEvents();
        prefixFormat = QString::fromLatin1(defaultPrefixFormat);
        resetSharedState();
    }

    // Through the queue, as the pipeline and the camera window post them.
    void post(int code)
    {
        // Posting alone leaves the request in the queue. sendPostedEvents delivers what waits for
        // this window before it returns, so the caller can check labels and height on its next
        // line.
        postMessage(window.get(), msgTotaliser, code);
        QCoreApplication::sendPostedEvents(window.get());
    }

    // Red, green, blue, grand total, then the noise floor in red, green, blue. The rows of
    // expected texts in the totals test rely on this order.
    std::vector<QLabel*> labels() const
    {
        return {window->totredl,   window->totgreenl,   window->totbluel,  window->totall,
                window->noiseredl, window->noisegreenl, window->noisebluel};
    }
    QStringList texts() const
    {
        QStringList t;
        for (const QLabel* l : labels())
            t << l->text();
        return t;
    }

    std::unique_ptr<Tttotalokno> window;
};

// ------------------------------------------------------------------ design --

TEST_F(Totaliser, WindowIsAFixedSmallDialog)
{
    EXPECT_EQ(window->windowTitle(), "Totaliser");
    EXPECT_EQ(totaliserWnd.data(), window.get());
    EXPECT_EQ(window->size(), QSize(141, 260));
    // Equal limits leave the user no way to drag the window to another size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->isHidden());
    // Building the window does not start the totals; the flag goes up at the first show.
    EXPECT_FALSE(totaliserActive);
}

TEST_F(Totaliser, LabelsAsDesigned)
{
    const QString totalHint = " Totalised value for all pixels ";
    const QString noiseHint = " detected noise floor ";
    // Taken from a bare label, so the grand total's colour is right under whichever palette the
    // test runs with.
    const QColor defaultText = QLabel().palette().color(QPalette::WindowText);
    const struct {
        QLabel* label;
        QPoint place;
        int width;
        QColor colour;
        QString hint;
        QString caption;
        QString widest;  // the widest text it can be given
    } cases[] = {
        {window->totredl, {30, 32}, 80, QColor(128, 0, 0), totalHint, "0123456789", "1000.00 K"},
        {window->totgreenl, {30, 60}, 80, QColor(0, 128, 0), totalHint, "0123456789", "1000.00 K"},
        {window->totbluel, {30, 88}, 80, QColor(0, 0, 128), totalHint, "0123456789", "1000.00 K"},
        {window->totall, {30, 120}, 80, defaultText, "", "0123456789", "1000.00 K"},
        {window->noiseredl, {68, 168}, 44, QColor(255, 0, 0), noiseHint, "000.00", "255.0 R"},
        {window->noisegreenl, {68, 192}, 44, QColor(0, 255, 0), noiseHint, "000.00", "255.0 G"},
        {window->noisebluel, {68, 216}, 44, QColor(0, 0, 255), noiseHint, "000.00", "255.0 B"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.label, nullptr);
        // The captions repeat from row to row, so the vertical position is added to tell which
        // label failed.
        SCOPED_TRACE(c.caption.toStdString() + " at " + std::to_string(c.place.y()));
        EXPECT_EQ(c.label->parentWidget(), window.get());
        EXPECT_EQ(c.label->pos(), c.place);
        EXPECT_EQ(c.label->width(), c.width);
        EXPECT_EQ(c.label->palette().color(QPalette::WindowText), c.colour);
        EXPECT_EQ(c.label->toolTip(), c.hint);
        EXPECT_EQ(c.label->statusTip(), c.hint);
        EXPECT_EQ(c.label->text(), c.caption);
        EXPECT_TRUE(c.label->alignment().testFlag(Qt::AlignRight));
        // Digits, point, blank and unit letters on one advance, so that the
        // totals stand in columns; fontconfig's monospace flag is not asked,
        // as it is missing from some fonts that are and set on some that
        // are not.
        EXPECT_TRUE(advancesAlike(c.label->font(), fixedPitchSample)) << QFontInfo(c.label->font()).family().toStdString();
        // Right-aligned text that does not fit loses its leading digits.
        EXPECT_LE(c.label->fontMetrics().horizontalAdvance(c.widest), c.width);
        EXPECT_GE(c.label->height(), c.label->fontMetrics().height());
    }
}

// ------------------------------------------------------------------ height --

TEST_F(Totaliser, HeightFollowsNoiseSubtraction)
{
    // The steps go both ways and also ask twice for the same height, so a request that finds the
    // window already fitted must leave it as it is.
    const struct {
        bool subtract;
        int height;
    } steps[] = {{false, 161}, {true, 260}, {false, 161}, {false, 161}, {true, 260}, {true, 260}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.subtract);
        subtractNoise = s.subtract;
        post(static_cast<int>(TotaliserRequest::FitHeight));
        EXPECT_EQ(window->height(), s.height);
        EXPECT_EQ(window->width(), 141);
        // The short window ends between the grand total and the noise floor.
        EXPECT_LE(window->totall->geometry().bottom(), window->height());
        // At 161 the first noise label, which starts at y 168, is already past the lower edge; at
        // 260 the last one, from y 216, must end inside.
        for (const QLabel* l : {window->noiseredl, window->noisegreenl, window->noisebluel})
            EXPECT_EQ(l->geometry().bottom() < window->height(), s.subtract);
    }
}

TEST_F(Totaliser, FirstShowStartsTheTotalsForGood)
{
    // The second pass finds the totals already running from the first, and checks that a later
    // show still fits the height. No FitHeight request is posted here, so show itself must do the
    // fitting.
    for (bool subtract : {false, true}) {
        SCOPED_TRACE(subtract);
        subtractNoise = subtract;
        window->show();
        EXPECT_TRUE(totaliserActive);
        EXPECT_EQ(window->height(), subtract ? 260 : 161);
        window->close();
        EXPECT_TRUE(window->isHidden());
        // Closing hides the window but leaves the flag up, so the totals go on being reported.
        EXPECT_TRUE(totaliserActive);
    }
}

// ------------------------------------------------------------------ totals --

TEST_F(Totaliser, ShowTotalsWritesTheLastFramesNumbers)
{
    // The steps share one window and their order matters: the last expects the noise texts of the
    // step before it. The unit letter changes at 1000, so 999 is "999.00" with two blanks in the
    // letter's place and 1000 is "1.00 K", yet 1000000000 still shows as "1000.00 M". The grand
    // total of 2000000000 is close to the top of a 32-bit signed integer.
    const struct {
        std::int32_t red, green, blue, all;
        bool subtract;
        double noise[3];  // red, green, blue
        QStringList expected;
    } steps[] = {
        {512, 999, 1000, 2511, true, {3.24, 0.04, 17.5},
         {"512.00  ", "999.00  ", "1.00 K", "2.51 K", "3.2 R", "0.0 G", "17.5 B"}},
        {25500000, 1000000000, 0, 2000000000, true, {255.0, 12.76, 0.0},
         {"25.50 M", "1000.00 M", "0.00  ", "2.00 G", "255.0 R", "12.8 G", "0.0 B"}},
        // Without noise subtraction the floor keeps what it showed last.
        {7, 8, 9, 24, false, {99.0, 99.0, 99.0},
         {"7.00  ", "8.00  ", "9.00  ", "24.00  ", "255.0 R", "12.8 G", "0.0 B"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.expected.join('|').toStdString());
        totalRed = s.red;
        totalGreen = s.green;
        totalBlue = s.blue;
        totalAll = s.all;
        subtractNoise = s.subtract;
        noiseRed = s.noise[0];
        noiseGreen = s.noise[1];
        noiseBlue = s.noise[2];
        // Another user of the prefix format may have left its own pattern.
        prefixFormat = QString::fromLatin1(defaultPrefixFormat);
        // Everything the window shows is read from the globals, so they must all be set before the
        // request is delivered.
        post(static_cast<int>(TotaliserRequest::ShowTotals));
        EXPECT_EQ(texts(), s.expected);
    }
}

TEST_F(Totaliser, UnknownCodesChangeNothing)
{
    subtractNoise = false;
    // Brings the window to 161 first; a code wrongly taken for a fit would then show as a jump to
    // 260.
    post(static_cast<int>(TotaliserRequest::FitHeight));
    const QStringList before = texts();

    // Numbers and a switch that code 1 or 20 would show.
    totalRed = totalGreen = totalBlue = totalAll = 5000;
    subtractNoise = true;
    noiseRed = noiseGreen = noiseBlue = 9.0;
    // The direct neighbours of 1 and 20, with zero, a negative and a large number, so a range test
    // in place of an exact match would be caught.
    for (int code : {0, 2, 19, 21, 1033, -1}) {
        SCOPED_TRACE(code);
        post(code);
        EXPECT_EQ(texts(), before);
        EXPECT_EQ(window->height(), 161);
        EXPECT_FALSE(totaliserActive);
    }
}

TEST_F(Totaliser, HandleIsClearedOnlyByItsOwnWindow)
{
    // The window built last takes the handle. Destroying the older one must leave it alone, or the
    // newer window would be cut off from its requests.
    auto other = std::make_unique<Tttotalokno>();
    EXPECT_EQ(totaliserWnd.data(), other.get());
    window.reset();
    EXPECT_EQ(totaliserWnd.data(), other.get());
    other.reset();
    EXPECT_EQ(totaliserWnd.data(), nullptr);
}

// ---------------------------------------------------------- frame pipeline --

TEST_F(Totaliser, PipelineReportsOnlyOnceTheWindowWasShown)
{
    // Columns 10 to 109 and rows 20 to 24 lie wholly inside the 160 by 40 frame. The arrays are
    // resized after the strip is set, as their size depends on it.
    stripLeft = 10;
    stripTop = 20;
    stripWidth = 100;
    stripHeight = 5;
    resizeSharedArrays();
    constexpr int frameWidth = 160, frameHeight = 40;
    const std::vector<std::uint8_t> frame = lampFrame(frameWidth, frameHeight);
    // The red bytes of the strip, summed here rather than by the pipeline.
    std::int32_t red = 0;
    for (int y = stripTop; y < stripTop + stripHeight; ++y)
        for (int x = stripLeft; x < stripLeft + stripWidth; ++x)
            red += frame[(static_cast<std::size_t>(y) * frameWidth + x) * 3 + 2];
    // Guards the comparison below: a sum of zero would equal the untouched total and prove
    // nothing.
    ASSERT_GT(red, 999);

    RequestCounter counter;
    window->installEventFilter(&counter);
    const QStringList design = texts();
    const auto feed = [&] {
        // A request posted by the pipeline is delivered before feed returns, so the counter is up
        // to date after each frame.
        processFrame(frame.data(), frameWidth, frameHeight, FramePipelineIO{});
        QCoreApplication::processEvents();
    };

    // Frames before the first show neither post requests nor add up totals, so that work is spared
    // until someone asks for it.
    for (int i = 0; i < 3; ++i)
        feed();
    EXPECT_TRUE(counter.codes.empty());
    EXPECT_EQ(totalAll, 0);
    EXPECT_EQ(texts(), design);

    window->show();
    feed();
    EXPECT_EQ(counter.codes, std::vector<int>{1});
    EXPECT_EQ(totalRed, red);
    EXPECT_EQ(window->totredl->text(), totalText(red));

    // Hidden again, it is still kept up to date.
    window->hide();
    feed();
    EXPECT_EQ(counter.codes, (std::vector<int>{1, 1}));
}

// ------------------------------------------------- with the other windows --

TEST(TotaliserBesideMainWindow, PlacedAtTheRightEdgeFromTheStart)
{
    // There is no fixture here, so the test resets the shared state itself, before and after.
    resetSharedState();
    FixtureMachine machine;  // no sensors, no cameras
    ASSERT_TRUE(machine.isValid());
    {
        // The inner scope destroys the main window before the last events are run and the state is
        // reset.
        Thlokno w;
        w.move(100, 50);
        w.show();
        QCoreApplication::processEvents();  // the other windows
        ASSERT_NE(ttotalokno, nullptr);
        // Ten pixels right of the main window and level with its top, set while still hidden;
        // showing it later must not move it.
        EXPECT_EQ(ttotalokno->pos(), QPoint(w.x() + w.width() + 10, w.y()));
        EXPECT_TRUE(ttotalokno->isHidden());

        w.showtotal->trigger();
        EXPECT_TRUE(ttotalokno->isVisible());
        EXPECT_TRUE(totaliserActive);
        EXPECT_EQ(ttotalokno->pos(), QPoint(w.x() + w.width() + 10, w.y()));
    }
    QCoreApplication::processEvents();
    resetSharedState();
}

class TotaliserWithCamera : public CameraWindowTest {};

TEST_F(TotaliserWithCamera, NoiseCheckBoxResizesTheWindow)
{
    start();
    ASSERT_NE(ttotalokno, nullptr);
    window->showtotal->trigger();
    // Whatever state the box starts in, the second and third pass really change it, so both
    // directions are covered.
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        cam->AutoLevelSubCB->setChecked(on);
        dispatch();
        EXPECT_EQ(ttotalokno->height(), on ? 260 : 161);
    }
}

}  // namespace
}  // namespace varno

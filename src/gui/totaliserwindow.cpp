#include "gui/totaliserwindow.h"

#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/fixedfont.h"
#include "gui/formcontrols.h"
#include "gui/screenplacement.h"
#include "host/numberformat.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QShowEvent>

namespace varno {

Tttotalokno* ttotalokno = nullptr;

namespace {

const QString totalHint = QStringLiteral(" Totalised value for all pixels ");
const QString noiseHint = QStringLiteral(" detected noise floor ");

// The widest texts the labels get: a total just below a prefix step, and the
// brightest possible noise floor.
const QString widestTotal = QStringLiteral("1000.00 K");
const QString widestNoise = QStringLiteral("255.0 R");
constexpr int totalWidth = 80;
constexpr int noiseWidth = 44;

// A fixed-pitch font, so that the totals' digits stand in columns, made
// smaller where its glyphs are too wide for the narrow noise labels: a
// right-aligned label cuts off the leading digits, which would read as a
// smaller number rather than as a clipped one.
QFont fittingFixedFont()
{
    QFont font = fixedPitchFont();
    int pixels = QFontInfo(font).pixelSize();
    const auto fits = [&font] {
        const QFontMetrics m(font);
        return m.horizontalAdvance(widestNoise) <= noiseWidth
               && m.horizontalAdvance(widestTotal) <= totalWidth;
    };
    while (!fits() && pixels > 6)
        font.setPixelSize(--pixels);
    return font;
}

QLabel* addLabel(QWidget* window, const QFont& font, int left, int top, int width,
                 const QColor& colour, const QString& hint, const QString& caption)
{
    auto* label = new QLabel(caption, window);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (colour.isValid()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, colour);
        label->setPalette(pal);
    }
    if (!hint.isEmpty())
        setControlHint(label, hint);
    label->setGeometry(left, top, width, label->sizeHint().height());
    return label;
}

}  // namespace

Tttotalokno::Tttotalokno(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Totaliser"));
    const QFont font = fittingFixedFont();
    const QString digits = QStringLiteral("0123456789");
    const QString floor = QStringLiteral("000.00");
    totredl = addLabel(this, font, 30, 32, totalWidth, QColor(128, 0, 0), totalHint, digits);
    totgreenl = addLabel(this, font, 30, 60, totalWidth, QColor(0, 128, 0), totalHint, digits);
    totbluel = addLabel(this, font, 30, 88, totalWidth, QColor(0, 0, 128), totalHint, digits);
    totall = addLabel(this, font, 30, 120, totalWidth, QColor(), QString(), digits);
    noiseredl = addLabel(this, font, 68, 168, noiseWidth, QColor(255, 0, 0), noiseHint, floor);
    noisegreenl = addLabel(this, font, 68, 192, noiseWidth, QColor(0, 255, 0), noiseHint, floor);
    noisebluel = addLabel(this, font, 68, 216, noiseWidth, QColor(0, 0, 255), noiseHint, floor);
    setFixedSize(designWidth, heightWithNoise);
    totaliserWnd = this;
}

Tttotalokno::~Tttotalokno()
{
    if (totaliserWnd == this)
        totaliserWnd = nullptr;
}

void Tttotalokno::showTotals()
{
    totredl->setText(totalText(totalRed));
    totgreenl->setText(totalText(totalGreen));
    totbluel->setText(totalText(totalBlue));
    totall->setText(totalText(totalAll));
    if (!subtractNoise)
        return;
    noiseredl->setText(noiseFloorText(noiseRed, 'R'));
    noisegreenl->setText(noiseFloorText(noiseGreen, 'G'));
    noisebluel->setText(noiseFloorText(noiseBlue, 'B'));
}

void Tttotalokno::fitHeight()
{
    setFixedSize(designWidth, subtractNoise ? heightWithNoise : heightWithoutNoise);
    if (isVisible())
        keepInsideScreen(this);
}

bool Tttotalokno::event(QEvent* e)
{
    if (TotaliserRequest request; matchRequest(e, request)) {
        switch (request) {
        case TotaliserRequest::ShowTotals:
            showTotals();
            break;
        case TotaliserRequest::FitHeight:
            fitHeight();
            break;
        }
        return true;
    }
    return QWidget::event(e);
}

void Tttotalokno::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // From now on the frame pipeline sums every frame and reports to this
    // window, also while it is hidden again.
    totaliserActive = true;
    fitHeight();
}

}  // namespace varno

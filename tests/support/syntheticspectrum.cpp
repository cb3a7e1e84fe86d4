#include "syntheticspectrum.h"

#include "core/framepipeline.h"
#include "core/wavelength.h"
#include "core/windowmessages.h"
#include "gui/mainwindow.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace varno::testsupport {

namespace {

double gauss(double x, double centre, double sigma)
{
    const double d = (x - centre) / sigma;
    return std::exp(-0.5 * d * d);
}

}  // namespace

void useFirstStartStrip()
{
    videoWidth = 1280;
    videoHeight = 720;
    stripWidth = 717;
    stripHeight = 5;
    lowNm = 400;
    highNm = 850;
    resizeSharedArrays();
}

void setUpStrip(Thlokno& window, int width, int height, int left, int top)
{
    stripWidth = width;
    stripHeight = height;
    stripLeft = left;
    stripTop = top;
    stripType = 0;
    resizeSharedArrays();
    window.setStripImageSize(width, height);
    window.setHistoryImageWidth(width);
    window.stripImage().fill(QColor(3, 3, 3));
    window.historyImage().fill(QColor(3, 3, 3));
    sendMessage(&window, MainRequest::LayoutGraph);
}

TSpectrumColumn lampColumn(double nm, double gain, double shiftNm)
{
    // Line strengths of a fluorescent lamp: mercury blue and green, the
    // phosphors' red, on a faint continuum.
    const double light = 0.10 + 1.00 * gauss(nm, 436 + shiftNm, 3) + 0.35 * gauss(nm, 487 + shiftNm, 4)
                         + 1.25 * gauss(nm, 546 + shiftNm, 3) + 0.45 * gauss(nm, 588 + shiftNm, 6)
                         + 0.95 * gauss(nm, 611 + shiftNm, 4) + 0.25 * gauss(nm, 710 + shiftNm, 15);
    // Sensitivities of the camera's three colour filters.
    const double blue = gauss(nm, 455, 30);
    const double green = gauss(nm, 540, 35);
    const double red = gauss(nm, 605, 35) + 0.3 * gauss(nm, 700, 40);
    TSpectrumColumn c{};
    c[slotBlue] = std::min(255.0, 230.0 * gain * light * blue);
    c[slotGreen] = std::min(255.0, 230.0 * gain * light * green);
    c[slotRed] = std::min(255.0, 230.0 * gain * light * red);
    c[slotMean] = (c[slotBlue] + c[slotGreen] + c[slotRed]) * 0.333333333;
    c[slotMax] = std::max({c[slotBlue], c[slotGreen], c[slotRed]});
    c[slotFiltered] = 0.5 * (c[slotMax] + c[slotMean]);
    c[slotPeak] = c[slotFiltered];
    return c;
}

void fillLampSpectrum(double gain, double shiftNm)
{
    for (int i = 0; i < stripWidth && i < static_cast<int>(spectrum.size()); ++i)
        spectrum[i] = lampColumn(ColumnToNm(i, false), gain, shiftNm);
}

std::vector<std::uint8_t> lampFrame(int frameWidth, int frameHeight, double gain, double shiftNm)
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(frameWidth) * frameHeight * 3, 6);
    const int bandTop = std::max(0, stripTop - 5);
    const int bandBottom = std::min(frameHeight, stripTop + stripHeight + 5);
    for (int x = 0; x < frameWidth; ++x) {
        const TSpectrumColumn c = lampColumn(ColumnToNm(x - stripLeft, false), gain, shiftNm);
        for (int y = bandTop; y < bandBottom; ++y) {
            // A little fixed-pattern noise, different in every pixel.
            const int noise = static_cast<int>((x * 7 + y * 13) % 5) - 2;
            std::uint8_t* px = frame.data() + (static_cast<std::size_t>(y) * frameWidth + x) * 3;
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(c[ch]) + noise, 0, 255));
        }
    }
    return frame;
}

void feedFrame(Thlokno& window, const std::vector<std::uint8_t>& frame, int frameWidth,
               int frameHeight)
{
    FramePipelineIO io;
    io.frozen = window.frozen();
    io.horizontalFilter = window.horfiltermn->isChecked();
    io.peakDetect = window.peakdetectmn->isChecked();
    io.previewStrip = window.previewstripmn->isChecked();
    io.stripPreview = &window.stripImage();
    processFrame(frame.data(), frameWidth, frameHeight, io);
    window.stripIMG->update();
    QCoreApplication::sendPostedEvents(&window);
}

}  // namespace varno::testsupport

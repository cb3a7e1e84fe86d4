// Colours of BGR frames compared where lossy formats keep them: JPEG keeps
// the mean of every 8 x 8 block (its colour spread over 16 x 16 pixels at
// 4:2:0), YUYV shares one colour between two pixels. Over single pixels
// both smear the scene's narrow lamp lines; over squares of 32 x 32 pixels
// on that 16-pixel grid the mean colour of a frame must match the scene's.
#pragma once

#include "capture/spectrumscene.h"

#include <QRect>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace varno::testsupport {

using Bgr = std::array<double, 3>;

// Frames of width * height BGR pixels, rows back to back.
inline Bgr meanOf(const std::uint8_t* bgr, int width, const QRect& r)
{
    Bgr sum{};
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += bgr[(static_cast<std::size_t>(y) * width + x) * 3 + c];
    for (double& v : sum)
        v /= static_cast<double>(r.width()) * r.height();
    return sum;
}

// The scene without noise.
inline Bgr cleanMeanOf(const SpectrumScene& scene, const QRect& r)
{
    Bgr sum{};
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += scene.cleanValue(x, y, c);
    for (double& v : sum)
        v /= static_cast<double>(r.width()) * r.height();
    return sum;
}

// Squares over the spectrum band, on each of the strong lamp lines and on
// stretches of the phosphor continuum between them.
inline std::vector<QRect> colourSquares(int width, int height)
{
    const int bandMiddle = (SpectrumScene::bandTop + SpectrumScene::bandBottom) * height / 720 / 2;
    const int top = 16 * ((bandMiddle - 8) / 16);
    std::vector<QRect> squares;
    for (double nm : {404.7, 435.8, 487.7, 546.1, 578.0, 611.6, 650.0}) {
        const int x = static_cast<int>(std::nearbyint(SpectrumScene::columnOfWavelength(nm, width)));
        squares.emplace_back(16 * ((x - 8) / 16), top, 32, 32);
    }
    return squares;
}

}  // namespace varno::testsupport

#include "core/darkblank.h"

#include <algorithm>

namespace varno {

QString instrumentOfDevice(const QString& deviceEntry)
{
    QString name = deviceEntry.trimmed();
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        bool number = false;
        name.left(blank).toInt(&number);
        if (number)
            name = name.mid(blank + 1);
    }
    const qsizetype colon = name.indexOf(QStringLiteral(": "));
    if (colon > 0)
        name.truncate(colon);
    return name;
}

double StoredSpectrum::mean(int k) const
{
    const std::size_t i = 3 * static_cast<std::size_t>(k);
    // The factor the frame pipeline's mean slot uses, so that a spectrum
    // equal to the blank has a transmittance of exactly 1.
    return (bgr[i] + bgr[i + 1] + bgr[i + 2]) * 0.333333333;
}

void SpectrumCapture::start(Kind kind, int frames, const StripIdentity& identity)
{
    kind_ = kind;
    state_ = State::Running;
    identity_ = identity;
    wanted_ = std::max(frames, minimumReferenceFrames);
    taken_ = 0;
    sums_.assign(3 * static_cast<std::size_t>(std::max(identity.width, 0)), 0.0);
}

SpectrumCapture::State SpectrumCapture::addFrame(const double* bgr, std::size_t count, bool clipped,
                                                 const StripIdentity& identity)
{
    if (state_ != State::Running)
        return state_;
    if (!(identity == identity_) || count != sums_.size()) {
        state_ = State::Interrupted;
        return state_;
    }
    if (clipped && kind_ == Kind::Blank) {
        state_ = State::Clipped;
        return state_;
    }
    for (std::size_t i = 0; i < count; ++i)
        sums_[i] += bgr[i];
    if (++taken_ >= wanted_)
        state_ = State::Done;
    return state_;
}

StoredSpectrum SpectrumCapture::take()
{
    StoredSpectrum s;
    if (state_ == State::Done && taken_ > 0) {
        s.identity = identity_;
        s.frames = taken_;
        s.bgr = std::move(sums_);
        for (double& v : s.bgr)
            v /= taken_;
    }
    state_ = State::Idle;
    sums_.clear();
    return s;
}

QString referenceName(SpectrumCapture::Kind kind)
{
    return kind == SpectrumCapture::Kind::Dark ? QStringLiteral("Dark spectrum") : QStringLiteral("Blank spectrum");
}

QString referenceStoredText(SpectrumCapture::Kind kind, int frames)
{
    return QStringLiteral(" %1 stored (average of %2 frames) ").arg(referenceName(kind)).arg(frames);
}

QString blankClippedText()
{
    return QStringLiteral(" Blank spectrum not stored: the strip is clipped (255). Lower the exposure or the gain"
                          " and store the blank again. ");
}

QString referenceInterruptedText(SpectrumCapture::Kind kind)
{
    return QStringLiteral(" %1 not stored: the strip, the resolution or the camera changed while it was taken. ")
        .arg(referenceName(kind));
}

QString referencesDroppedText()
{
    return QStringLiteral(" Dark and blank spectra dropped: the strip, the resolution or the camera changed. ");
}

QString referencesDroppedForValuesText()
{
    return QStringLiteral(" Dark and blank spectra dropped: they were taken under other camera values. ");
}

}  // namespace varno

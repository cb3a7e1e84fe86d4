// The dark and blank spectra: what the strip shows with the light blocked
// (the sensor's own level) and through the empty cuvette or the solvent
// (the zero reference), each the average of several frames, and what they
// belong to.
//
// A stored spectrum is only meaningful for the columns it was taken on:
// once the strip, the resolution or the camera changes it is dropped, never
// applied to other columns.
#pragma once

#include "core/cameravalues.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace varno {

// What a dark or blank spectrum belongs to: the strip's place and shape,
// the frame size, the instrument (the camera's name without its device
// number) and the decoding of its values (the same codes decode to other
// counts under another).
struct StripIdentity {
    std::int32_t left = 0, top = 0, width = 0, height = 0, type = 0;
    bool flip = false;
    std::int32_t videoWidth = 0, videoHeight = 0;
    QString instrument;
    CameraDecoding decoding = CameraDecoding::Linear;
    friend bool operator==(const StripIdentity&, const StripIdentity&) = default;
};

// The instrument a device entry ("3 Name: detail") names: the name after the
// device number, up to a ": " (the simulated camera's lamps, and a camera
// whose driver adds its model after a colon, are one instrument each).
QString instrumentOfDevice(const QString& deviceEntry);

// One stored spectrum: blue, green, red of every strip column side by side
// (3 × width values), on the 0..255 scale of the spectrum's channels.
struct StoredSpectrum {
    StripIdentity identity;
    std::vector<double> bgr;
    std::int32_t frames = 0;  // how many frames were averaged
    QString sourceFile;       // the spectrum file it was taken from; empty when measured

    bool stored() const { return !bgr.empty(); }
    int columns() const { return static_cast<int>(bgr.size() / 3); }
    // The mean of the three channels of column k, weighted as the
    // spectrum's mean slot is.
    double mean(int k) const;
    friend bool operator==(const StoredSpectrum&, const StoredSpectrum&) = default;
};

// The transmittance and absorbance of one column (core/absorbance.h), each
// with whether it is defined there; an undefined value is 0.
struct RatioColumn {
    double transmittance = 0.0;  // 1 = all the blank's light
    double absorbance = 0.0;
    bool transmittanceDefined = false;
    bool absorbanceDefined = false;
    friend bool operator==(const RatioColumn&, const RatioColumn&) = default;
};

// The fewest frames a dark or blank spectrum is averaged over, whatever
// the frame averaging.
constexpr int minimumReferenceFrames = 10;

// Taking a dark or blank spectrum: the next frames' channels summed until
// enough are in. A blank must not clip: a column at 255 in any channel of
// any pixel says nothing about how much light the sample lets through.
class SpectrumCapture {
public:
    enum class Kind { Dark, Blank };
    enum class State { Idle, Running, Done, Clipped, Interrupted };

    // Starts over for the next `frames` frames (at least
    // minimumReferenceFrames) of the strip `identity` describes.
    void start(Kind kind, int frames, const StripIdentity& identity);
    void cancel() { state_ = State::Idle; }
    bool running() const { return state_ == State::Running; }
    Kind kind() const { return kind_; }
    // Whether the frames must be checked for clipping.
    bool needsClipCheck() const { return running() && kind_ == Kind::Blank; }

    // One frame: bgr holds 3 × identity.width channel values on the
    // 0..255 scale, clipped tells whether any strip pixel had a channel at
    // 255. A frame of another strip, size or camera ends the capture
    // (Interrupted). Returns the state after the frame.
    State addFrame(const double* bgr, std::size_t count, bool clipped, const StripIdentity& identity);

    // After Done: the average. Leaves the capture idle.
    StoredSpectrum take();

    int framesWanted() const { return wanted_; }
    int framesTaken() const { return taken_; }

private:
    Kind kind_ = Kind::Dark;
    State state_ = State::Idle;
    StripIdentity identity_;
    std::vector<double> sums_;
    int wanted_ = 0;
    int taken_ = 0;
};

// The user's messages about the two spectra.
QString referenceName(SpectrumCapture::Kind kind);  // "Dark spectrum", "Blank spectrum"
QString referenceStoredText(SpectrumCapture::Kind kind, int frames);
QString blankClippedText();
QString referenceInterruptedText(SpectrumCapture::Kind kind);
QString referencesDroppedText();
// Dropped because only the decoding of the camera's values changed.
QString referencesDroppedForValuesText();

}  // namespace varno

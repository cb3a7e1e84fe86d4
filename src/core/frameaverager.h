// The strip's spectrum averaged over the last N frames: a ring of the last
// N frames' column sums and their running total, so that a frame costs one
// subtraction and one addition per value whatever N is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varno {

// The choices of "Average frames".
inline constexpr int averageFrameChoices[] = {1, 2, 4, 8, 16, 32};
// The nearest choice at or below n (1 for anything smaller).
int validAverageFrames(int n);

class FrameAverager {
public:
    // The number of frames averaged. A change keeps the newest frames
    // there are room for, so the display does not start over.
    void setLength(int frames);
    int length() const { return length_; }
    // Forgets every frame (another strip, size or camera).
    void clear();

    // Adds one frame of `count` whole-number sums and returns the mean of
    // the frames held (this one included) per value. A frame of another
    // count starts the ring afresh. The totals are whole numbers too, so
    // no rounding error builds up however long it runs.
    const double* add(const std::uint32_t* values, std::size_t count);

    int framesHeld() const { return held_; }

private:
    int length_ = 1;
    std::size_t count_ = 0;
    int held_ = 0;
    int next_ = 0;  // ring slot the next frame goes to
    std::vector<std::uint32_t> ring_;  // length_ × count_
    std::vector<std::uint64_t> totals_;
    std::vector<double> means_;
};

}  // namespace varno

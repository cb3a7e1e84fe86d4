#include "core/frameaverager.h"

#include <algorithm>
#include <cstring>

namespace varno {

int validAverageFrames(int n)
{
    int valid = averageFrameChoices[0];
    for (int choice : averageFrameChoices)
        if (choice <= n)
            valid = choice;
    return valid;
}

void FrameAverager::clear()
{
    held_ = 0;
    next_ = 0;
    count_ = 0;
    ring_.clear();
    totals_.clear();
}

void FrameAverager::setLength(int frames)
{
    frames = std::max(frames, 1);
    if (frames == length_)
        return;
    if (count_ == 0 || held_ == 0) {
        length_ = frames;
        clear();
        return;
    }
    // The newest frames, oldest first, into a ring of the new length.
    const int keep = std::min(held_, frames);
    std::vector<std::uint32_t> ring(static_cast<std::size_t>(frames) * count_);
    std::fill(totals_.begin(), totals_.end(), 0);
    for (int i = 0; i < keep; ++i) {
        const int from = ((next_ - keep + i) % length_ + length_) % length_;
        const std::uint32_t* src = ring_.data() + static_cast<std::size_t>(from) * count_;
        std::memcpy(ring.data() + static_cast<std::size_t>(i) * count_, src, count_ * sizeof(std::uint32_t));
        for (std::size_t k = 0; k < count_; ++k)
            totals_[k] += src[k];
    }
    ring_ = std::move(ring);
    length_ = frames;
    held_ = keep;
    next_ = keep % frames;
}

const double* FrameAverager::add(const std::uint32_t* values, std::size_t count)
{
    if (count != count_ || ring_.size() != static_cast<std::size_t>(length_) * count) {
        count_ = count;
        held_ = 0;
        next_ = 0;
        ring_.assign(static_cast<std::size_t>(length_) * count, 0);
        totals_.assign(count, 0);
    }
    means_.resize(count);
    std::uint32_t* slot = ring_.data() + static_cast<std::size_t>(next_) * count;
    if (held_ == length_) {
        for (std::size_t k = 0; k < count; ++k)
            totals_[k] -= slot[k];
    } else {
        ++held_;
    }
    std::memcpy(slot, values, count * sizeof(std::uint32_t));
    const double scale = 1.0 / held_;
    for (std::size_t k = 0; k < count; ++k) {
        totals_[k] += values[k];
        means_[k] = static_cast<double>(totals_[k]) * scale;
    }
    next_ = (next_ + 1) % length_;
    return means_.data();
}

}  // namespace varno

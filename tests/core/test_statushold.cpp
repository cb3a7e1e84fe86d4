// The status line's hold: an important message stands 8 s against hints and
// read-outs, on a millisecond tick that wraps at 2^32; a message from the
// user's next command replaces it at once.
#include "core/statushold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace varno {
namespace {

using W = StatusWeight;

struct Offer {
    W weight;
    std::uint32_t at;  // ms after the start tick
    bool taken;
};

struct HoldCase {
    const char* what;
    std::uint32_t start;
    std::vector<Offer> offers;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.what; }

class StatusHoldRule : public ::testing::TestWithParam<HoldCase> {};

TEST_P(StatusHoldRule, TakesWhatTheWeightsAllow)
{
    const HoldCase& c = GetParam();
    StatusHold hold;
    for (std::size_t i = 0; i < c.offers.size(); ++i) {
        const Offer& o = c.offers[i];
        EXPECT_EQ(hold.offer(o.weight, c.start + o.at), o.taken) << "offer " << i;
    }
}

constexpr std::uint32_t nearWrap = 0xFFFFFFFFu - 3000;  // the hold runs across the wrap

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusHoldRule,
    ::testing::Values(
        HoldCase{"hints pass without a hold", 100, {{W::passing, 0, true}, {W::ordinary, 5, true}, {W::passing, 6, true}}},
        HoldCase{"an important message stands 8 s against hints",
                 100,
                 {{W::important, 0, true}, {W::passing, 1, false}, {W::passing, 7999, false}, {W::passing, 8000, true}}},
        HoldCase{"across the tick's wrap",
                 nearWrap,
                 {{W::important, 0, true}, {W::passing, 3001, false}, {W::passing, 7999, false}, {W::passing, 8000, true}}},
        HoldCase{"the user's next message ends the hold",
                 100,
                 {{W::important, 0, true}, {W::ordinary, 10, true}, {W::passing, 11, true}}},
        HoldCase{"a second important message starts the hold again",
                 100,
                 {{W::important, 0, true}, {W::important, 5000, true}, {W::passing, 12999, false}, {W::passing, 13000, true}}},
        HoldCase{"a hint after the hold does not bring it back",
                 100,
                 {{W::important, 0, true}, {W::passing, 9000, true}, {W::passing, 9001, true}}}));

}  // namespace
}  // namespace varno

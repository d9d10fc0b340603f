// The animation counters over ten million passes (about 46 hours at 60 Hz): every pass is checked
// against a closed form of where it should be, so drift, overflow or a missed wrap shows at once.
// The only test of the sprite and scroll counters; it runs in about a second, among the unit runs.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame_pass.hpp"
#include "greeting.hpp"
#include "wave_scroller.hpp"

namespace {

constexpr std::int64_t Passes = 10'000'000;
constexpr std::int64_t FirstLap = 6512;
constexpr std::int64_t Lap = 6312;

// The scroll offset drawn on pass n (counted from 1): a first lap from -1000, then laps from 0.
std::int64_t expectedTextOffset(std::int64_t pass) {
    if (pass <= FirstLap) {
        return -1000 + 5 * (pass - 1);
    }
    return 5 * ((pass - FirstLap - 1) % Lap);
}

TEST(CountersLongRun, EveryPassMatchesItsClosedForm) {
    // The closed forms keep the sprite counter's entry within the 12 frames of the sheet, and the
    // scroll offset between -1000 and 31555, wrapping after pass 6512 and every 6312 passes on.
    Counters counters = StartCounters;
    for (std::int64_t pass = 1; pass <= Passes; ++pass) {
        ASSERT_EQ(counters.spriteFrameCounter, (pass - 1) % 144) << "pass " << pass;
        ASSERT_EQ(counters.textFrameCounter, expectedTextOffset(pass)) << "pass " << pass;

        const Counters next = increaseCounters(counters);
        ASSERT_GT(next.sineCounter, counters.sineCounter) << "pass " << pass;
        counters = next;
    }
}

// The wave phase is never wrapped; it reaches about 800000 here. The shift it gives must stay
// within the amplitude for every byte of the greeting, however large the phase grows.
TEST(CountersLongRun, WaveShiftStaysWithinAmplitudeAtLargePhases) {
    Counters counters = StartCounters;
    const auto textLength = static_cast<std::int64_t>(GreetingText.size());
    for (std::int64_t pass = 1; pass <= Passes; ++pass) {
        if (pass % 9973 == 0 || pass == Passes) {
            for (std::int64_t offset = 0; offset < textLength; ++offset) {
                const std::int64_t shift = waveShift(offset, counters.sineCounter);
                ASSERT_GE(shift, -30) << "pass " << pass << ", offset " << offset;
                ASSERT_LE(shift, 30) << "pass " << pass << ", offset " << offset;
            }
        }
        counters = increaseCounters(counters);
    }
    EXPECT_GT(counters.sineCounter, 0.08 * static_cast<double>(Passes) * 0.99);
}

}  // namespace

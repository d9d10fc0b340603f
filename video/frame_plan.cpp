/*
 * Turns a requested frame count into a plan whose fade start steers picture and sound alike.
 * brightness() gives a level on the scale copyDimmed() takes, while fadeOut() ramps samples in
 * place. The full length is counted by stepping the counters.
 */
#include "frame_plan.hpp"

#include <algorithm>
#include <cstring>

#include "frame_pass.hpp"

std::int64_t firstLapPasses() {
    // A lap ends on the pass after which the scroll offset starts again from its beginning.
    Counters counters = StartCounters;
    std::int64_t passes = 1;
    // Stops at the first step that fails to raise the counter: 5, 6, 7, 5 would give 3 passes.
    for (Counters next = increaseCounters(counters);
         next.textFrameCounter > counters.textFrameCounter; next = increaseCounters(counters)) {
        counters = next;
        ++passes;
    }
    return passes;
}

std::int64_t fullLengthFrames() {
    return firstLapPasses() + FadeFrames;
}

FramePlan planFor(std::int64_t frames) {
    const std::int64_t full = fullLengthFrames();
    // Anything shorter than full gets no fade: if full is 1060, 1030 gives {1030, 1030} and 2000
    // gives {1060, 1000}.
    return {std::min(frames, full), frames >= full ? full - FadeFrames : std::min(frames, full)};
}

int brightness(const FramePlan& plan, std::int64_t frame) {
    if (frame < plan.fadeFrom) {
        return FadeFrames;
    }
    // For {1060, 1000}, frame 1000 gives 59 and frame 1059 gives 0.
    return static_cast<int>(std::max<std::int64_t>(plan.frames - 1 - frame, 0));
}

void copyDimmed(std::span<const std::uint8_t> from, std::span<std::uint8_t> to, int sixtieths) {
    const std::size_t size = std::min(from.size(), to.size());
    if (sixtieths >= FadeFrames) {
        std::memcpy(to.data(), from.data(), size);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        to[i] = static_cast<std::uint8_t>(from[i] * std::int64_t{sixtieths} / FadeFrames);
    }
}

void fadeOut(const FramePlan& plan, std::span<MixSample> samples) {
    if (plan.fadeFrom >= plan.frames) {
        return;
    }
    const std::int64_t from = samplesFor(plan.fadeFrom);
    const std::int64_t to = std::min<std::int64_t>(
        samplesFor(plan.frames), static_cast<std::int64_t>(samples.size() / MixChannels));
    // Measured from the plan, so a short buffer cuts the ramp off instead of steepening it; the
    // early return keeps this divisor above zero.
    const std::int64_t length = samplesFor(plan.frames) - from;
    for (std::int64_t sample = from; sample < to; ++sample) {
        const std::int64_t left = samplesFor(plan.frames) - 1 - sample;
        for (std::int64_t channel = 0; channel < MixChannels; ++channel) {
            MixSample& value = samples[static_cast<std::size_t>(MixChannels * sample + channel)];
            value = static_cast<MixSample>(value * left / length);
        }
    }
}

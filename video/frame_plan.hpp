// How long the video is and how it ends: the passes of the greeting's first lap, then a one-second
// fade of picture and sound to black and silence.
#pragma once

#include <cstdint>
#include <span>

#include "mix_format.hpp"

inline constexpr std::int64_t FramesPerSecond = 60;
inline constexpr std::int64_t FadeFrames = FramesPerSecond;

// Passes from the first up to the one after the last letter of the greeting has left the screen:
// the scroll offset's first lap, counted with the core's own counters.
std::int64_t firstLapPasses();

// The whole video: the first lap and the fade.
std::int64_t fullLengthFrames();

// Stereo samples that belong to the first `frames` frames: 367.5 a frame, counted from the start
// and rounded down, so the sound never drifts from the picture however long the video.
constexpr std::int64_t samplesFor(std::int64_t frames) {
    return frames * MixRate / FramesPerSecond;
}

// What the frames of a video of `frames` frames are.
struct FramePlan {
    std::int64_t frames;
    // The first frame of the fade; `frames` when the video is cut short before it.
    std::int64_t fadeFrom;
};

FramePlan planFor(std::int64_t frames);

// Brightness of frame `frame` in 60ths: 60 before the fade, then 59 down to 0 on the last frame.
int brightness(const FramePlan& plan, std::int64_t frame);

// Copies a frame of BGRA pixels, dimmed to `sixtieths` of its brightness on the way.
void copyDimmed(std::span<const std::uint8_t> from, std::span<std::uint8_t> to, int sixtieths);

// Fades the samples of the fade's frames, interleaved stereo, linearly down to silence at the last.
void fadeOut(const FramePlan& plan, std::span<MixSample> samples);

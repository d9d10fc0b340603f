// The format the mixer is opened at, which the music is made for and the video edition records:
// the one place it is spelt.
#pragma once

#include <SDL_audio.h>

#include <cstdint>

// Sample frames a second.
inline constexpr int MixRate = 22050;
// Signed 16-bit little-endian samples; MixSample is one of them in memory.
inline constexpr SDL_AudioFormat MixSampleFormat = AUDIO_S16LSB;
using MixSample = std::int16_t;
// Stereo, interleaved.
inline constexpr int MixChannels = 2;
// Sample frames the mixer reads at a time; the music's loop seam falls on such a read.
inline constexpr int MixBufferFrames = 1024;

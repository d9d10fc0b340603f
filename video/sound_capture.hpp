// The video's sound: the mix the core's audio device plays, taken from the music's first sample
// on. SDL's disk driver with no delay runs the device faster than real time, so the whole sound
// is ready moments after the music starts, long before the frames.
#pragma once

#include <cstdint>
#include <vector>

#include "mix_format.hpp"

// Sets the audio driver up for it, and notes the nice the device thread is to keep; before SDL
// starts.
void chooseSilentFastAudio();

// Starts listening to the mix for `samples` stereo samples; once the device is open and before the
// music starts.
void captureSound(std::int64_t samples);

// Waits until every sample is taken and gives them, interleaved stereo. Throws a Panic when the
// device stops giving sound.
std::vector<MixSample> awaitSound();

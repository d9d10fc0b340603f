#include "sound_capture.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "panic.hpp"

namespace {

// Filled on the device's thread, handed over once complete.
std::vector<MixSample> taken;
std::size_t wanted = 0;
bool musicStarted = false;
std::atomic<bool> complete{false};
// The nice the renderer was started at. SDL raises its device thread to the top priority where it
// may (as root, nice -20), as for a sound card that must never starve; this device is no such
// card, and at that priority its unpaced mixing would take a core from everything else on the
// machine, whatever nice the render was started at.
int startedNice = 0;
bool deviceThreadLowered = false;

// SDL_mixer calls this with each buffer it has mixed, exactly the bytes the device then writes.
// The device writes silence from the moment it opens; the music starts on a buffer boundary.
void SDLCALL listen(void* /*unused*/, Uint8* stream, int length) {
    if (!deviceThreadLowered) {
        // On Linux the nice is each thread's own: this sets the device thread's alone.
        setpriority(PRIO_PROCESS, 0, startedNice);
        deviceThreadLowered = true;
    }
    if (complete.load(std::memory_order_acquire)) {
        // Enough: the device would go on mixing as fast as it can for nothing. Slowed to a trickle
        // it costs nothing, and a release waiting for the mixer waits at most this long.
        SDL_Delay(10);
        return;
    }
    if (!musicStarted) {
        // Mix_PlayMusic takes the same lock that is held around this call, so the music is either
        // wholly in this buffer from its first sample or not in it at all.
        musicStarted = Mix_PlayingMusic() != 0;
        if (!musicStarted) {
            return;
        }
    }
    const std::size_t count =
        std::min(static_cast<std::size_t>(length) / sizeof(MixSample), wanted - taken.size());
    const std::size_t at = taken.size();
    taken.resize(at + count);
    std::memcpy(taken.data() + at, stream, count * sizeof(MixSample));
    if (taken.size() == wanted) {
        complete.store(true, std::memory_order_release);
    }
}

}  // namespace

void chooseSilentFastAudio() {
    // Whatever the caller's environment says: the sound goes nowhere, as fast as it is mixed.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    startedNice = getpriority(PRIO_PROCESS, 0);
}

void captureSound(std::int64_t samples) {
    wanted = static_cast<std::size_t>(samples) * MixChannels;
    taken.clear();
    taken.reserve(wanted);
    musicStarted = false;
    deviceThreadLowered = false;
    complete.store(wanted == 0);
    Mix_SetPostMix(listen, nullptr);
}

std::vector<MixSample> awaitSound() {
    // The mixer makes minutes of music a second; a device that gives nothing for this long is
    // stuck.
    constexpr auto Bound = std::chrono::seconds(60);
    const auto start = std::chrono::steady_clock::now();
    while (!complete.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() - start > Bound) {
            throw Panic("the audio device gave not all of " + std::to_string(wanted / MixChannels) +
                        " samples within a minute");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return taken;
}

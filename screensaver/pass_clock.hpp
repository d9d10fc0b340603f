// The screensaver's pace where the display gives none: a renderer that does not wait for the
// display's refresh (SDL's software renderer in a foreign window) gets 60 passes a second from a
// steady clock, sleeping between them, never a busy loop.
#pragma once

#include <SDL.h>

#include <chrono>

inline constexpr auto PassPeriod = std::chrono::nanoseconds(1'000'000'000 / 60);

struct PassClock {
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
};

// True when presenting waits for the display's refresh, so no clock is needed.
bool presentWaitsForRefresh(SDL_Renderer* renderer);

// Sleeps until the next tick. Ticks fall on a fixed grid, so the rate holds whatever each pass
// took; a run that fell behind by more than a pass (a busy machine) starts the grid again.
void waitForTick(PassClock& clock);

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

// A saver's pace: the clock, used only where presenting does not wait for the refresh.
struct PassPace {
    PassClock clock;
    bool byClock = false;
};

// Once the renderer is made, before the first pass: decides whether the clock is needed and
// starts its grid now.
void startPace(PassPace& pace, SDL_Renderer* renderer);

// After each pass: waits for the next tick when the clock paces the run.
void keepPace(PassPace& pace);

// The steady 60 passes a second.
#include "pass_clock.hpp"

#include <thread>

bool presentWaitsForRefresh(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) {
        // A failed query counts as not waiting, so the clock then paces the run.
        return false;
    }
    return (info.flags & SDL_RENDERER_SOFTWARE) == 0 &&
           (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

void waitForTick(PassClock& clock) {
    const auto now = std::chrono::steady_clock::now();
    clock.next += PassPeriod;
    // Up to one period late, the grid stays and sleep_until returns at once; further behind, the
    // missed ticks are dropped instead of run in a burst.
    if (clock.next < now - PassPeriod) {
        clock.next = now;
        return;
    }
    std::this_thread::sleep_until(clock.next);
}

void startPace(PassPace& pace, SDL_Renderer* renderer) {
    pace.byClock = !presentWaitsForRefresh(renderer);
    pace.clock = {};
}

void keepPace(PassPace& pace) {
    if (pace.byClock) {
        waitForTick(pace.clock);
    }
}

// The desktop shows its window itself, within a bound. SDL 2.26 maps an X window and then waits,
// without a time limit, for the server to say it is mapped: a window manager that takes the
// screen and never maps the window would leave the intro waiting for ever, with nothing shown.
#pragma once

#include <SDL.h>

#include <chrono>

inline constexpr std::chrono::seconds WindowShownBound{10};

// Asks the X server to map `window` (still hidden to SDL) and waits up to `bound` for it to be
// mapped, so that SDL's own wait, which follows, finds it mapped and returns at once. Throws a
// Panic saying the window was never shown, naming the window manager when it says its name.
// Does nothing on a driver other than X11.
void showWithinBound(SDL_Window* window, std::chrono::seconds bound = WindowShownBound);

// Marsh Waltz on the Linux desktop: the intro full screen on X11 (or XWayland), the report on
// standard error. What is the desktop's own: a hang-up ends it like SIGTERM, no invisible
// display is accepted, the window is shown within a bound, and X errors are watched in place of
// SDL's handler.
#include <SDL_hints.h>

#include <csignal>

#include "no_display.hpp"
#include "run_intro.hpp"
#include "window_shown.hpp"
#include "x_errors.hpp"

namespace {

// SDL turns SIGINT and SIGTERM into a quit event; a hang-up (the terminal the intro was started
// from is closed) is passed on as SIGTERM, so it ends the intro in exactly the same way. raise()
// is async-signal-safe.
void hangUpAsTermination(int /*signal*/) {
    raise(SIGTERM);
}

// Like SDL with its own signals, leaves a hang-up that the parent ignores (nohup) ignored.
void endOnHangUpAsOnTermination() {
    struct sigaction action {};
    sigaction(SIGHUP, nullptr, &action);
    if (action.sa_handler == SIG_DFL) {
        action.sa_handler = hangUpAsTermination;
        sigaction(SIGHUP, &action, nullptr);
    }
}

// SDL's Wayland driver has no real mode switch: it offers emulated modes and scales the window's
// buffer to the output, and SDL 2.26 under KWin leaves a window switched once shown unscaled in
// the output's corner. Without emulated modes the window takes the output's own mode and the
// scene is scaled to fit, aspect kept, as on any screen without 1920 x 1080. Read when SDL
// starts; the environment variable of the same name still wins.
void useTheOutputsOwnModeOnWayland() {
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_MODE_EMULATION, "0");
}

}  // namespace

int main() {
    endOnHangUpAsOnTermination();
    useTheOutputsOwnModeOnWayland();
    watchXErrors();
    return runIntro({
        .setUp = {.target = Target::FullScreenModeSwitch,
                  .afterSdlStarted = refuseInvisibleDisplay,
                  .beforeWindowShown = [](SDL_Window* window) { showWithinBound(window); }},
        // Again, in place of the handler SDL put in during set-up.
        .afterSetUp = [](const Scene&, ReleaseList&) { watchXErrors(); },
        .afterPass =
            [](const Scene& scene) {
                throwOnXError(SDL_RenderGetWindow(scene.renderer));
                return true;
            },
    });
}

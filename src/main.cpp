// Marsh Waltz: set up, run the frame loop until Escape or a quit event, tear down.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "frame_loop.hpp"
#include "greeting.hpp"
#include "panic.hpp"
#include "release_list.hpp"
#include "startup.hpp"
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

}  // namespace

int main() {
    endOnHangUpAsOnTermination();
    watchXErrors();
    try {
        const std::string msg = lowerText(GreetingText);
        // Declared inside the try block so that it runs its releases before the report.
        ReleaseList releases;
        const Scene scene = setUp(releases);
        watchXErrors();  // again, in place of SDL's own handler
        SDL_Window* window = SDL_RenderGetWindow(scene.renderer);
        runFrameLoop(scene, msg, [window] { throwOnXError(window); });
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "panic: %s\n", failure.what());
        return 2;
    }
    return 0;
}

// The browser shell: a start gesture on the page sets up, each animation frame runs one pass of the
// frame loop, and the end or a fatal failure runs the releases and tells the page. Set-up, the
// scene, the counters, the releases and the fatal path are the desktop's own.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "frame_loop.hpp"
#include "greeting.hpp"
#include "release_list.hpp"
#include "startup.hpp"

namespace {

// What one run holds. The browser calls back after main has returned, so it cannot live on a
// stack; destroying it runs the releases.
struct Run {
    ReleaseList releases;
    Scene scene{};
    Counters counters{};
    long passes = 0;
};

std::optional<Run> run;
bool failed = false;

const std::string& greeting() {
    static const std::string text = lowerText(GreetingText);
    return text;
}

// The page learns the state ("start", "playing", "ended", "failed") and, on failure, the report.
EM_JS(void, tellPage, (const char* state, const char* report),
      { Module.onIntroState(UTF8ToString(state), UTF8ToString(report)); });

// For the page's pacing figures: the count of passes of this run.
EM_JS(void, tellPass, (long passes), { Module.onIntroPass(passes); });

void listenForStart();

// The fatal path, as on the desktop: the releases run first, then the report.
void fail(const std::exception& failure) {
    run.reset();
    failed = true;
    const std::string report = std::string("panic: ") + failure.what();
    std::fprintf(stderr, "%s\n", report.c_str());
    tellPage("failed", report.c_str());
}

void pass() {
    try {
        const bool goOn = runFramePass(run->scene, greeting(), run->counters);
        tellPass(++run->passes);
        if (goOn) {
            return;
        }
    } catch (const std::exception& failure) {
        emscripten_cancel_main_loop();
        fail(failure);
        return;
    }
    emscripten_cancel_main_loop();
    run.reset();
    tellPage("ended", "");
    listenForStart();
}

void start() {
    if (run || failed) {
        return;
    }
    try {
        run.emplace();
        run->scene = setUp(run->releases);
    } catch (const std::exception& failure) {
        fail(failure);
        return;
    }
    run->counters = startFrameLoop();
    // Zero frames per second: the browser's animation frames pace the passes, as vsync does on the
    // desktop.
    emscripten_set_main_loop(pass, 0, 0);
    tellPage("playing", "");
}

// Set-up runs inside the gesture's own event handler: browsers grant full screen and sound only
// there.
EM_BOOL onKey(int /*eventType*/, const EmscriptenKeyboardEvent* event, void* /*userData*/) {
    // Escape ends the intro, so it does not start one.
    if (std::string(event->key) != "Escape") {
        start();
    }
    return EM_FALSE;
}

EM_BOOL onClick(int /*eventType*/, const EmscriptenMouseEvent* /*event*/, void* /*userData*/) {
    start();
    return EM_FALSE;
}

// SDL's teardown removes every key handler on the window, this one too, so each end adds it anew.
void listenForStart() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
}

}  // namespace

// Leaving the browser's full screen ends the intro as a quit event does on the desktop.
extern "C" EMSCRIPTEN_KEEPALIVE void marshWaltzQuit() {
    if (run) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

int main() {
    emscripten_set_click_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, onClick);
    listenForStart();
    tellPage("start", "");
    return 0;
}

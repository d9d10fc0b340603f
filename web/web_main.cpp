// The browser shell. Once the intro's files are in place the page has it prepare a run: the core's
// whole set-up, a step at a time, and one frame drawn on the still hidden canvas so that the
// browser has compiled the renderer's programs and taken the textures in. The sound context it
// opens waits suspended. The visitor's gesture then only starts the passes, each animation frame
// running one, while the page resumes the sound and asks for full screen. The end or a fatal
// failure runs the releases and tells the page. Which gestures start it, and when the page itself
// ends a run, is the page's business (web/page/page.js). Set-up, the scene, the counters, the
// releases and the fatal report are the core's.
#include <SDL.h>
#include <emscripten.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "constants.hpp"
#include "frame_loop.hpp"
#include "greeting.hpp"
#include "panic.hpp"
#include "release_list.hpp"
#include "run_intro.hpp"
#include "startup.hpp"

namespace {

// What one run holds. The browser calls back after main has returned, so it cannot live on a
// stack; destroying it runs the releases.
struct Run {
    ReleaseList releases;
    Scene scene{};
    // Set-up's steps, and how many have run.
    std::vector<SetUpStep> steps;
    std::size_t stepsRun = 0;
    Counters counters{};
    long passes = 0;
    bool playing = false;
};

std::optional<Run> run;
bool failed = false;

// Set up to its last step, ready for a warm-up frame or a gesture.
bool prepared() {
    return run && run->stepsRun == run->steps.size();
}

const std::string& greeting() {
    static const std::string text = lowerText(GreetingText);
    return text;
}

// The page learns the state ("loaded", "prepared", "playing", "ended", "failed") and, on failure,
// the report.
EM_JS(void, tellPage, (const char* state, const char* report),
      { Module.onIntroState(UTF8ToString(state), UTF8ToString(report)); });

// For the page's pacing figures: the count of passes of this run.
EM_JS(void, tellPass, (long passes), { Module.onIntroPass(passes); });

// The fatal path, as on the desktop: the releases run first, then the report.
void fail(const std::exception& failure) {
    run.reset();
    failed = true;
    std::string report = fatalReport(failure);
    std::fputs(report.c_str(), stderr);
    report.pop_back();  // the page sets the lines apart itself
    tellPage("failed", report.c_str());
}

// The normal end, from the last pass or from the page: the releases run, then the page hears of it.
void end() {
    emscripten_cancel_main_loop();
    run.reset();
    tellPage("ended", "");
}

void pass() {
    try {
        const bool goOn =
            during("playing", [] { return runFramePass(run->scene, greeting(), run->counters); });
        tellPass(++run->passes);
        if (goOn) {
            return;
        }
    } catch (const std::exception& failure) {
        emscripten_cancel_main_loop();
        fail(failure);
        return;
    }
    end();
}

}  // namespace

// Set-up for the next run, before any gesture: it needs neither sound nor full screen. SDL opens
// its sound on the context the page made and keeps suspended (web/page/sound.js), so the music
// starts here and yet pulls no sample, and so is heard from its first note, until the gesture
// resumes it. One step a call, so that the page can answer in between; true once nothing is
// left to do. A failure shows its report at once.
extern "C" EMSCRIPTEN_KEEPALIVE bool marshWaltzPrepare() {
    if (failed) {
        return true;
    }
    try {
        if (!run) {
            run.emplace();
            run->steps = setUpSteps(run->releases, {.target = Target::Window}, run->scene);
        }
        if (run->stepsRun < run->steps.size()) {
            run->steps[run->stepsRun++]();
        }
        return run->stepsRun == run->steps.size();
    } catch (const std::exception& failure) {
        fail(failure);
        return true;
    }
}

// A first frame the visitor never sees (the page keeps the canvas hidden until the intro plays):
// the browser compiles and links the renderer's programs, and takes the textures in, on their
// first use. The greeting stands in the picture so that every program is used.
extern "C" EMSCRIPTEN_KEEPALIVE void marshWaltzWarmUp() {
    if (!prepared() || run->playing) {
        return;
    }
    try {
        during("drawing a first frame",
               [] { drawFrame(run->scene, greeting(), ScreenWidth / 2, 0); });
    } catch (const std::exception& failure) {
        fail(failure);
        return;
    }
    tellPage("prepared", "");
}

// Called by the page inside the start gesture's own event handler, or while the browser still
// counts that gesture as just made: browsers grant full screen and sound only then, and the page
// sees to both. A run not yet prepared is prepared here, all its steps at once.
extern "C" EMSCRIPTEN_KEEPALIVE void marshWaltzStart() {
    while (!marshWaltzPrepare()) {
    }
    if (!prepared() || run->playing) {
        return;
    }
    // Whatever SDL saw while the page waited (the pointer, the window) is no part of this run.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    run->playing = true;
    run->counters = startFrameLoop();
    // Zero frames per second: the browser's animation frames pace the passes, as vsync does on the
    // desktop.
    emscripten_set_main_loop(pass, 0, 0);
    tellPage("playing", "");
}

// The page ends a run at once when the visitor leaves full screen, hides the page while it plays
// full screen, or taps it: the music must not play on while no pass runs to take a quit event.
extern "C" EMSCRIPTEN_KEEPALIVE void marshWaltzEnd() {
    if (run && run->playing) {
        end();
    }
}

int main() {
    tellPage("loaded", "");
    return 0;
}

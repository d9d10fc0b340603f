// The browser shell. Once the intro's files are in place the page has it prepare a run: the core's
// whole set-up, a step at a time, and one frame drawn on the still hidden canvas so that the
// browser has compiled the renderer's programs and taken the textures in. The sound context it
// opens waits suspended. The visitor's gesture then only starts the passes, each animation frame
// running one, while the page resumes the sound and asks for full screen. The end or a fatal
// failure runs the releases and tells the page. Which gestures start it, and when the page itself
// ends a run, is the page's business (web/page/page.js). The run itself is the core's lifecycle
// (src/lifecycle.hpp): this file holds only the calls the page makes and the hand-over to it.
#include <SDL.h>
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "constants.hpp"
#include "frame_pass.hpp"
#include "lifecycle.hpp"
#include "panic.hpp"

namespace {

// The page learns the state ("loaded", "prepared", "playing", "ended", "failed") and, on failure,
// the report.
EM_JS(void, tellPage, (const char* state, const char* report),
      { Module.onIntroState(UTF8ToString(state), UTF8ToString(report)); });

// For the page's pacing figures: the count of passes of this run.
EM_JS(void, tellPass, (long passes), { Module.onIntroPass(passes); });

// The fatal report, as on the desktop on standard error, and to the page, which sets the lines
// apart itself.
void reportToPage(const std::string& report) {
    std::fputs(report.c_str(), stderr);
    tellPage("failed", report.substr(0, report.size() - 1).c_str());
}

// The run of the moment. The browser calls back after main has returned, so it cannot live on a
// stack.
std::optional<Intro> intro;
// Its passes have started; a failure leaves the page with its report for good.
bool playing = false;
bool failed = false;

// The window's first draws that have run: each picture alone, one a call, then the whole frame.
std::size_t firstDraws = 0;

const Edition web{
    // Once SDL has sized the canvas the page makes its WebGL context, before the renderer takes
    // it: sizing a canvas that has one reallocates its drawing buffer.
    .setUp = {.target = Target::BrowserCanvas, .afterWindowOpened = [] { tellPage("window", ""); }},
    .afterPass =
        [](const Scene&) {
            tellPass(static_cast<long>(intro->passes));
            return true;
        },
    .report = reportToPage,
};

// Runs one stage of the lifecycle; a failure stops the passes and takes the fatal path (the
// releases, then the report). False after a failure.
template <typename Stage>
bool orFail(Stage&& stage) {
    try {
        std::forward<Stage>(stage)();
        return true;
    } catch (const std::exception& failure) {
        emscripten_cancel_main_loop();
        playing = false;
        failed = true;
        failIntro(*intro, failure);
        intro.reset();
        return false;
    }
}

// The normal end, from the last pass or from the page: the releases run, then the page hears of it.
void end() {
    emscripten_cancel_main_loop();
    endIntro(*intro);
    intro.reset();
    playing = false;
    tellPage("ended", "");
}

void pass() {
    bool goOn = true;
    if (orFail([&] { goOn = runPass(*intro); }) && !goOn) {
        end();
    }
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
    if (!intro) {
        intro.emplace(web);
        firstDraws = 0;
    }
    bool done = false;
    return !orFail([&] { done = setUpNextStep(*intro); }) || done;
}

// A first frame the visitor never sees (the page keeps the canvas hidden until the intro plays):
// the browser compiles and links the renderer's programs, and takes the textures in, on their
// first use. The greeting stands in the picture so that every program is used. Each picture is
// drawn alone first, one a call and into a corner (a software renderer would otherwise fill the
// whole canvas each time), as linking a program takes long there; true once the whole frame is
// drawn, or nothing is left to draw. The browser owns this step, not the core: only WebGL pays
// for a first use, and only the page knows when it has time for it (before the gesture).
extern "C" EMSCRIPTEN_KEEPALIVE bool marshWaltzWarmUp() {
    if (!intro || !setUpDone(*intro) || playing) {
        return true;
    }
    const std::array pictures{intro->scene.backgroundTexture, intro->scene.fontTexture,
                              intro->scene.spriteTexture};
    if (firstDraws < pictures.size()) {
        SDL_Texture* picture = pictures.at(firstDraws++);
        return !orFail([picture] {
            during("drawing a first frame", [picture] {
                constexpr SDL_Rect Corner{0, 0, 16, 16};
                SDL_RenderCopy(intro->scene.renderer, picture, nullptr, &Corner);
                SDL_RenderFlush(intro->scene.renderer);
            });
        });
    }
    if (orFail([] {
            during("drawing a first frame",
                   [] { drawFrame(intro->scene, intro->msg, ScreenWidth / 2, 0); });
        })) {
        tellPage("prepared", "");
    }
    return true;
}

// Called by the page inside the start gesture's own event handler, or while the browser still
// counts that gesture as just made: browsers grant full screen and sound only then, and the page
// sees to both. A run not yet prepared is prepared here, all its steps at once.
extern "C" EMSCRIPTEN_KEEPALIVE void marshWaltzStart() {
    while (!marshWaltzPrepare()) {
    }
    if (!intro || playing) {
        return;
    }
    // Whatever SDL saw while the page waited (the pointer, the window) is no part of this run.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    playing = true;
    // Zero frames per second: the browser's animation frames pace the passes, as vsync does on the
    // desktop.
    emscripten_set_main_loop(pass, 0, 0);
    tellPage("playing", "");
}

// The page ends a run at once when the visitor leaves full screen, hides the page while it plays
// full screen, or taps it: the music must not play on while no pass runs to take a quit event.
extern "C" EMSCRIPTEN_KEEPALIVE void marshWaltzEnd() {
    if (intro && playing) {
        end();
    }
}

int main() {
    tellPage("loaded", "");
    return 0;
}

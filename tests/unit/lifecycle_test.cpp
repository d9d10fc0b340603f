// The lifecycle every edition drives, on the offscreen target with the real resources and SDL's
// dummy drivers: set-up a step at a time with the edition's own steps first and last, the passes
// until an end, and the fatal path, whose releases all run before the report goes out.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lifecycle.hpp"
#include "panic.hpp"
#include "run_intro.hpp"
#include "wave_scroller.hpp"

namespace {

namespace fs = std::filesystem;

// The intro reads resources/ from the working directory: the source tree's, here.
class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override { fs::current_path(SOURCE_ROOT); }
    void TearDown() override { fs::current_path(before); }

  private:
    fs::path before = fs::current_path();
};

TEST_F(Lifecycle, SteppedLikeTheBrowserItSetsUpOneStepACallThenPassesThenReleasesAll) {
    std::vector<std::string> seen;
    Edition edition{.setUp = {.target = Target::OffscreenSurface}};
    edition.beforeSetUp = [&](ReleaseList&) {
        seen.emplace_back(SDL_WasInit(0) == 0 ? "before" : "before, late");
    };
    edition.afterSetUp = [&](const Scene& scene, ReleaseList&) {
        const bool whole = scene.renderer && scene.backgroundTexture && scene.fontTexture &&
                           scene.spriteTexture && scene.offscreen;
        seen.emplace_back(whole ? "after" : "after, scene incomplete");
    };
    Intro intro(edition);

    std::size_t calls = 1;
    while (!setUpNextStep(intro)) {
        ++calls;
    }
    EXPECT_EQ(calls, intro.steps.size()) << "set-up must run exactly one step a call";
    EXPECT_TRUE(setUpDone(intro));
    EXPECT_EQ(seen, (std::vector<std::string>{"before", "after"}))
        << "the edition's own steps must come first and last";
    EXPECT_TRUE(setUpNextStep(intro)) << "a finished set-up must stay finished";

    sineCounter = 7.0;  // left over from an earlier run
    EXPECT_TRUE(runPass(intro));
    EXPECT_EQ(intro.passes, 1);
    EXPECT_EQ(intro.counters.textFrameCounter, StartCounters.textFrameCounter + 5)
        << "the first pass must start from the start counters";
    EXPECT_EQ(sineCounter, intro.counters.sineCounter);

    endIntro(intro);
    EXPECT_EQ(SDL_WasInit(0), 0U) << "the end must run every release, SDL_Quit last";
}

TEST_F(Lifecycle, TheEditionsEndConditionEndsTheLoopAfterThatPassWithEveryReleaseRun) {
    std::int64_t passes = 0;
    Edition edition{.setUp = {.target = Target::OffscreenSurface}};
    edition.afterPass = [&](const Scene&) { return ++passes < 3; };
    edition.report = [](const std::string& report) { ADD_FAILURE() << report; };

    EXPECT_EQ(runIntro(edition), 0);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(SDL_WasInit(0), 0U);
}

// Wherever it fails, the releases have all run (SDL is down) by the time the report goes out,
// once, by the edition's route; nothing after the failure runs.
TEST_F(Lifecycle, AFailureAnywhereRunsEveryReleaseThenReportsOnceTheEditionsWay) {
    struct Case {
        const char* where;
        std::function<void(Edition&)> failThere;
        std::string report;
    };
    const auto fail = [] { throw Panic("it broke"); };
    const std::vector<Case> cases = {
        {"before set-up", [&](Edition& e) { e.beforeSetUp = [&](ReleaseList&) { fail(); }; },
         "panic: it broke\n"},
        {"inside set-up", [&](Edition& e) { e.setUp.afterAudioOpened = fail; },
         "panic: it broke\nwhile opening the audio device\n"},
        {"after set-up",
         [&](Edition& e) { e.afterSetUp = [&](const Scene&, ReleaseList&) { fail(); }; },
         "panic: it broke\n"},
        {"after a pass",
         [&](Edition& e) {
             e.afterPass = [&](const Scene&) {
                 fail();
                 return true;
             };
         },
         "panic: it broke\nwhile playing\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> reports;
        bool releasedFirst = false;
        Edition edition{.setUp = {.target = Target::OffscreenSurface}};
        c.failThere(edition);
        edition.report = [&](const std::string& report) {
            releasedFirst = SDL_WasInit(0) == 0;
            reports.push_back(report);
        };
        EXPECT_EQ(runIntro(edition), ExitFatal) << c.where;
        EXPECT_EQ(reports, std::vector<std::string>{c.report}) << c.where;
        EXPECT_TRUE(releasedFirst) << c.where << ": the releases must run before the report";
    }
}

// Each event a pass takes reaches the edition before the pass looks at it, and the edition's
// false ends the run after that pass, as Escape does; events it lets pass still go to the core.
TEST_F(Lifecycle, EveryEventOfAPassGoesToTheEditionFirstWhichCanEndTheRun) {
    struct Case {
        const char* name;
        std::vector<SDL_Keycode> keys;  // pushed before the second pass
        SDL_Keycode endingKey;          // the key the edition ends on
        std::int64_t passes;            // the passes the run takes
    };
    const std::vector<Case> cases = {
        {"the edition's own key", {SDLK_a, SDLK_s}, SDLK_s, 2},
        {"Escape, let pass by the edition", {SDLK_a, SDLK_ESCAPE}, SDLK_s, 2},
        {"keys that end nothing", {SDLK_a, SDLK_b}, SDLK_s, 4},
    };
    for (const Case& c : cases) {
        std::vector<SDL_Keycode> seen;
        std::int64_t passes = 0;
        Edition edition{.setUp = {.target = Target::OffscreenSurface}};
        edition.onEvent = [&](const SDL_Event& event) {
            if (event.type != SDL_KEYDOWN) {
                return true;
            }
            seen.push_back(event.key.keysym.sym);
            return event.key.keysym.sym != c.endingKey;
        };
        edition.afterPass = [&](const Scene&) {
            if (++passes == 1) {
                for (const SDL_Keycode key : c.keys) {
                    SDL_Event event{};
                    event.type = SDL_KEYDOWN;
                    event.key.keysym.sym = key;
                    SDL_PushEvent(&event);
                }
            }
            return passes < 4;
        };
        edition.report = [&](const std::string& report) {
            ADD_FAILURE() << c.name << ": " << report;
        };

        EXPECT_EQ(runIntro(edition), 0) << c.name;
        EXPECT_EQ(passes, c.passes) << c.name << ": the run must end after the pass that saw it";
        EXPECT_EQ(seen, c.keys) << c.name
                                << ": the edition must see every key of the pass, in order";
    }
}

// What an edition's own steps acquire goes on the run's list: released with the core's own, in
// reverse, at the end and on the fatal path alike, before the report.
TEST_F(Lifecycle, TheEditionsOwnReleasesRunWithTheCoresInReverseBeforeTheReport) {
    struct Case {
        const char* name;
        bool failInPass;
    };
    for (const Case& c : {Case{"normal end", false}, Case{"fatal path", true}}) {
        std::vector<std::string> events;
        Edition edition{.setUp = {.target = Target::OffscreenSurface}};
        edition.beforeSetUp = [&](ReleaseList& releases) {
            releases.push([&] {
                events.emplace_back(SDL_WasInit(0) == 0 ? "first released, SDL down"
                                                        : "first released, SDL still up");
            });
        };
        edition.afterSetUp = [&](const Scene&, ReleaseList& releases) {
            releases.push([&] {
                events.emplace_back(SDL_WasInit(0) != 0 ? "last released, SDL up"
                                                        : "last released, SDL already down");
            });
        };
        edition.afterPass = [&](const Scene&) {
            if (c.failInPass) {
                throw Panic("it broke");
            }
            return false;
        };
        edition.report = [&](const std::string&) { events.emplace_back("reported"); };

        const int status = runIntro(edition);
        EXPECT_EQ(status, c.failInPass ? ExitFatal : 0) << c.name;
        std::vector<std::string> expected = {"last released, SDL up", "first released, SDL down"};
        if (c.failInPass) {
            expected.emplace_back("reported");
        }
        EXPECT_EQ(events, expected) << c.name;
    }
}

}  // namespace

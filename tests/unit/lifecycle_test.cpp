// The lifecycle every edition drives, on the offscreen target with the real resources and SDL's
// dummy drivers: set-up a step at a time with the edition's own steps first and last, the passes
// until an end, and the fatal path, whose releases all run before the report goes out.
#include <SDL.h>
#include <gtest/gtest.h>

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
    edition.beforeSetUp = [&] {
        seen.emplace_back(SDL_WasInit(0) == 0 ? "before" : "before, late");
    };
    edition.afterSetUp = [&](const Scene& scene) {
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
        {"before set-up", [&](Edition& e) { e.beforeSetUp = fail; }, "panic: it broke\n"},
        {"inside set-up", [&](Edition& e) { e.setUp.afterAudioOpened = fail; },
         "panic: it broke\nwhile opening the audio device\n"},
        {"after set-up", [&](Edition& e) { e.afterSetUp = [&](const Scene&) { fail(); }; },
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

}  // namespace

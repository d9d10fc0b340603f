// The intro is never stuck on the desktop: a window manager that never maps its window ends it
// within the bound with the report, and on a big screen drawn by Mesa's software rasteriser, with
// one core kept busy, Escape and SIGTERM are answered within a pass or two, not after a backlog of
// frames. Each case has a private Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "fatal_report.hpp"
#include "intro_process.hpp"
#include "private_x_server.hpp"
#include "scene_check.hpp"
#include "seconds_since.hpp"
#include "x_display.hpp"

namespace {

using namespace std::chrono_literals;

TEST(WindowManagerThatNeverMaps, EndsTheIntroWithinTheBoundWithTheReportAndItsReleases) {
    const PrivateXServer server(1920, 1080, NEVER_MAPPING_WINDOW_MANAGER);
    const TemporaryFolder folder;
    copyResources(folder.path());
    const Clock::time_point startedAt = Clock::now();
    const Child intro = startIntro(
        folder.path(), {{"SDL_AUDIODRIVER", "dummy"},
                        {"DISPLAY", server.name()},
                        {"LD_PRELOAD", BOUNDARY_LIBRARY},
                        {"BOUNDARY_RELEASE_LOG", (folder.path() / "releases.txt").string()}});
    const Ended result = finish(intro, 40s);
    std::cout << "ended " << secondsSince(startedAt) << " s after start (bound 10 s)\n";

    ASSERT_TRUE(result.finished) << "still running 40 s after start: the wait for the window to "
                                    "be shown has no bound again; stderr:\n"
                                 << result.standardError;
    EXPECT_EQ(result.status, 2) << result.standardError;
    EXPECT_EQ(fatalReportIn(result.standardError),
              "panic: the window was never shown: the window manager (Never Maps) did not map it "
              "within 10 s\nwhile opening the window");
    // Everything set up before the window was to be shown, the renderer included, is released.
    EXPECT_EQ(releasesLogged(folder.path() / "releases.txt"), lastReleases(6));
}

// A process that keeps one core busy until it goes.
Child busyCore() {
    return start({"sh", "-c", "while :; do :; done"}, {});
}

// The goal for an ending to be answered; the test fails only well past it, as a pass on this
// screen takes over a second when the machine is loaded, while a backlog took tens of seconds.
constexpr double GoalSeconds = 2;
constexpr std::chrono::seconds FailAfter = 15s;

struct Ending {
    const char* name;
    // Ends the intro from outside, on the display named.
    void (*send)(const Child& intro, const std::string& display);
};

void PrintTo(const Ending& ending, std::ostream* stream) {
    *stream << ending.name;
}

// Sends the ending, prints how long the intro took to end and fails when it ran far past the goal.
void expectAnsweredPromptly(const Child& intro, const char* ending,
                            const std::function<void()>& send) {
    const Clock::time_point sentAt = Clock::now();
    send();
    const Ended result = finish(intro, FailAfter);
    std::cout << ending << " answered in " << secondsSince(sentAt) << " s (goal " << GoalSeconds
              << " s)\n";
    EXPECT_TRUE(result.finished) << "still running " << FailAfter.count() << " s after " << ending
                                 << ": passes queue up ahead of the renderer again";
    EXPECT_EQ(result.status, 0) << result.standardError;
}

class BigSoftwareScreen : public testing::TestWithParam<Ending> {};

TEST_P(BigSoftwareScreen, AnswersTheEndingWithinAPassOrTwo) {
    const Ending ending = GetParam();
    constexpr int Width = 3840;
    constexpr int Height = 2160;
    const PrivateXServer server(Width, Height, false);
    const XConnection x(server.name().c_str());
    const SceneCheck check{RESOURCES_DIR};
    const Child busy = busyCore();

    const TemporaryFolder folder;
    const Clock::time_point startedAt = Clock::now();
    const Child intro = startWithResources(folder.path(), {{"DISPLAY", server.name()}});
    // Passes running for a while first, so that a backlog would have built up.
    bool drawn = false;
    while (!drawn && Clock::now() - startedAt < 90s && running(intro)) {
        drawn =
            check.inspect(takeScreenshot(x), fitOnScreen(Width, Height)).sprites[0].inkShare > 0.9;
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(drawn) << "no sprite on screen within 90 s; stderr:\n"
                       << finish(intro, 0ms).standardError;
    std::this_thread::sleep_for(5s);

    expectAnsweredPromptly(intro, ending.name, [&] { ending.send(intro, server.name()); });
}

// The same without X: SDL's offscreen driver draws through Mesa as fast as it can, with no
// display to hold it back, where SIGTERM was answered after about a minute.
TEST(OffscreenDriver, AnswersSigtermWithinAPassOrTwo) {
    const Child busy = busyCore();
    const TemporaryFolder folder;
    const Child intro = startWithResources(folder.path(), {{"SDL_VIDEODRIVER", "offscreen"}});
    // Nothing to look at: the passes are given time to run, and to queue up if they could.
    std::this_thread::sleep_for(20s);
    ASSERT_TRUE(running(intro)) << "ended early; stderr:\n" << finish(intro, 0ms).standardError;
    expectAnsweredPromptly(intro, "SIGTERM", [&] { kill(intro.pid, SIGTERM); });
}

INSTANTIATE_TEST_SUITE_P(
    Endings, BigSoftwareScreen,
    testing::Values(Ending{"Escape",
                           [](const Child&, const std::string& display) {
                               pressKey("Escape", display);
                           }},
                    Ending{"SIGTERM", [](const Child& intro,
                                         const std::string&) { kill(intro.pid, SIGTERM); }}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace

// The cross-built arm64 intro, run through qemu on a private Xvfb: the scene by regions and
// colours, that it moves, that its music is not silence, that Escape ends it with status 0 and a
// missing resource with the fatal report and status 2.
//
// Under emulation the intro makes one or two passes a second instead of sixty, so these tests ask
// only for what a few dozen passes show: the greeting first reaches the screen after about 200
// passes (two minutes and more here), so the text band is checked to be still empty rather than
// waited for; the desktop's end-to-end tests check the letters natively.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>

#include "fatal_report.hpp"
#include "intro_process.hpp"
#include "music_level.hpp"
#include "scene_check.hpp"
#include "scene_wait.hpp"
#include "seconds_since.hpp"
#include "x_display.hpp"

namespace {

using namespace std::chrono_literals;

// qemu translates SDL, SDL_image and SDL_mixer before the first pass: tens of seconds on a busy
// machine.
constexpr auto StartBound = 120s;
constexpr auto EndBound = 60s;

std::string keepScreenshot(const Screenshot& screenshot, const std::string& name) {
    savePicture(screenshot, name + ".png");
    return "screenshot kept as " + name + ".png";
}

class Arm64Intro : public testing::Test {
  protected:
    void start(EnvironmentChanges environment = {}) {
        intro = startWithResources(folder.path(), std::move(environment));
        startedAt = Clock::now();
    }

    // Waits until a look at the screen shows the whole row of sprites drawn, as the checks that
    // follow read that very look, and the window is up; the window is 0 after a failure.
    SceneSeen waitForWholeRow() {
        return waitForScene(x, check, *intro, startedAt, StartBound,
                            "is qemu-aarch64 enabled in binfmt_misc (update-binfmts --display "
                            "qemu-aarch64)?",
                            everySpriteDrawn);
    }

    void pressEscapeAndExpectNormalEnd(const std::string& sdlNotice = "") {
        const Clock::time_point askedAt = Clock::now();
        ASSERT_EQ(std::system("xdotool key Escape"), 0);
        const IntroResult result = intro->wait(EndBound);
        ASSERT_TRUE(result.finished) << "still running " << EndBound.count()
                                     << " s after Escape; the key did not reach the intro's loop";
        std::cout << "ended " << secondsSince(askedAt) << " s after Escape\n";
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, sdlNotice);
    }

    const TemporaryFolder folder;
    const XConnection x;
    const SceneCheck check{RESOURCES_DIR};
    Clock::time_point startedAt;
    std::unique_ptr<IntroProcess> intro;
};

TEST_F(Arm64Intro, ShowsTheSceneAndItsPloversStepThenEndsOnEscapeWithStatusZero) {
    start();
    SceneSeen seen = waitForWholeRow();
    ASSERT_NE(seen.window, 0u);
    Screenshot& screenshot = seen.screenshot;
    SceneReport& scene = seen.scene;
    const std::string name = "arm64-scene";
    expectBackgroundAndSprites(scene, [&] { return keepScreenshot(screenshot, name); });
    EXPECT_EQ(scene.textSamples, 0)
        << "the greeting showed after a few passes; " << keepScreenshot(screenshot, name);

    // The plovers change frame every 12 passes: a few seconds under emulation.
    const int firstFrame = scene.sprites[0].frame;
    while (scene.sprites[0].frame == firstFrame && secondsSince(startedAt) < 150) {
        std::this_thread::sleep_for(500ms);
        screenshot = takeScreenshot(x);
        scene = check.inspect(screenshot);
    }
    EXPECT_NE(scene.sprites[0].frame, firstFrame)
        << "the plovers kept frame " << firstFrame << "; the frame loop is not running. "
        << keepScreenshot(screenshot, name + "-still");
    std::cout << "plovers stepped from frame " << firstFrame << " to " << scene.sprites[0].frame
              << " " << secondsSince(startedAt) << " s after start\n";
    // One more step, timed, for the speed of emulation (printed, not checked).
    const int secondFrame = scene.sprites[0].frame;
    const Clock::time_point steppedAt = Clock::now();
    while (scene.sprites[0].frame == secondFrame && secondsSince(steppedAt) < 60) {
        std::this_thread::sleep_for(100ms);
        scene = check.inspect(takeScreenshot(x));
    }
    if (scene.sprites[0].frame != secondFrame) {
        std::cout << "about " << 12 / secondsSince(steppedAt) << " passes/s under emulation\n";
    }

    pressEscapeAndExpectNormalEnd();
}

TEST_F(Arm64Intro, PlaysMusicThatIsNotSilenceThenEndsOnEscape) {
    const std::filesystem::path recording = folder.path() / "music.raw";
    start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recording.string()}});
    ASSERT_NE(waitForWholeRow().window, 0u);
    std::this_thread::sleep_for(5s);
    pressEscapeAndExpectNormalEnd(
        "CRITICAL: You are using the SDL disk i/o audio driver!\n"
        "CRITICAL:  Writing to file [" +
        recording.string() + "].\n");

    const MusicLevel music = measureMusic(readFile(recording));
    std::cout << music << "\n";
    ASSERT_GE(music.seconds, 2.0) << "the disk driver recorded too little; the mixer did not run";
    EXPECT_GT(music.rms, 300.0) << "the recording is (nearly) silence";
    EXPECT_GT(music.nonZero, music.sampleCount / 2) << "the recording is mostly silence";
}

TEST_F(Arm64Intro, AMissingResourceEndsItWithTheFatalReportAndStatusTwo) {
    copyResources(folder.path());
    std::filesystem::remove(folder.path() / "resources" / "rosa.png");
    IntroProcess failing(folder.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    const IntroResult result = failing.wait(StartBound);
    ASSERT_TRUE(result.finished) << "still running " << StartBound.count()
                                 << " s after start without its background";
    EXPECT_EQ(result.exitStatus, 2) << result.standardError;
    EXPECT_EQ(fatalReportIn(result.standardError),
              "panic: Couldn't open resources/rosa.png\nwhile loading resources/rosa.png")
        << "the whole report:\n"
        << result.standardError;
}

}  // namespace

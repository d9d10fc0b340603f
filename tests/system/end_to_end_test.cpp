// The real intro with the committed resources on the test's X server: what the screen shows, how
// Escape and a window close end it, and that the music it plays is not silence.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>

#include "intro_process.hpp"
#include "music_level.hpp"
#include "scene_check.hpp"
#include "scene_wait.hpp"
#include "seconds_since.hpp"
#include "x_display.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto StartBound = 30s;
constexpr auto EndBound = 30s;

// The intro started in a scratch folder holding a copy of the committed resources.
class RunningIntro : public testing::Test {
  protected:
    void start(EnvironmentChanges environment = {}) {
        intro = startWithResources(folder.path(), std::move(environment));
        startedAt = Clock::now();
    }

    // Waits until the frame loop draws; the window then, 0 after a failure.
    Window waitForScene() {
        SceneSeen seen = ::waitForScene(x, check, *intro, startedAt, StartBound,
                                        "run the intro by hand on this display to see it");
        screenshot = std::move(seen.screenshot);
        scene = seen.scene;
        return seen.window;
    }

    // Waits for the intro to end by itself and checks it ended as a normal run does, having
    // written nothing beyond what SDL itself may say.
    void expectNormalEnd(Clock::time_point askedAt, const std::string& sdlNotice = "") {
        const IntroResult result = intro->wait(EndBound);
        ASSERT_TRUE(result.finished) << "still running " << EndBound.count() << " s after";
        std::cout << "ended " << secondsSince(askedAt) << " s after being asked\n";
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, sdlNotice);
    }

    const TemporaryFolder folder;
    const XConnection x;
    const SceneCheck check{RESOURCES_DIR};
    Screenshot screenshot;
    SceneReport scene{};
    Clock::time_point startedAt;
    std::unique_ptr<IntroProcess> intro;
};

void pressEscape() {
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
}

TEST_F(RunningIntro, ShowsTheSceneThenEndsOnEscape) {
    start();
    ASSERT_NE(waitForScene(), 0u);

    // No text shows for the first 200 passes or so; look until it does.
    while (scene.textInAtlasColours < 500 && secondsSince(startedAt) < 30) {
        std::this_thread::sleep_for(500ms);
        screenshot = takeScreenshot(x);
        scene = check.inspect(screenshot);
    }
    std::cout << "text on screen " << secondsSince(startedAt) << " s after start\n";

    const std::string saved = testing::UnitTest::GetInstance()->current_test_info()->name();
    const auto keep = [&] {
        savePicture(screenshot, saved + ".png");
        return "screenshot kept as " + saved + ".png";
    };
    expectWholeScene(scene, 500, keep);

    const Clock::time_point askedAt = Clock::now();
    pressEscape();
    expectNormalEnd(askedAt);
}

TEST_F(RunningIntro, EndsWhenTheWindowIsClosed) {
    start();
    const Window window = waitForScene();
    ASSERT_NE(window, 0u);

    const Clock::time_point askedAt = Clock::now();
    sendDeleteWindow(x, window);
    expectNormalEnd(askedAt);
}

TEST_F(RunningIntro, PlaysMusicThatIsNotSilence) {
    const std::filesystem::path recording = folder.path() / "music.raw";
    start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recording.string()}});
    ASSERT_NE(waitForScene(), 0u);
    std::this_thread::sleep_for(5s);

    const Clock::time_point askedAt = Clock::now();
    pressEscape();
    expectNormalEnd(askedAt,
                    "CRITICAL: You are using the SDL disk i/o audio driver!\n"
                    "CRITICAL:  Writing to file [" +
                        recording.string() + "].\n");

    const MusicLevel music = measureMusic(readFile(recording));
    std::cout << music << "\n";
    ASSERT_GE(music.seconds, 2.0);
    EXPECT_GT(music.rms, 300.0);
    EXPECT_GT(music.nonZero, music.sampleCount / 2);
}

}  // namespace

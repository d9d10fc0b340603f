// The real intro with the committed resources on the test's X server: what the screen shows, how
// Escape and a window close end it, and that the music it plays is not silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "intro_process.hpp"
#include "music_level.hpp"
#include "scene_check.hpp"
#include "x_display.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* WindowTitle = "Marsh Waltz";
constexpr auto StartBound = 30s;
constexpr auto EndBound = 30s;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The intro started in a scratch folder holding a copy of the committed resources.
class RunningIntro : public testing::Test {
  protected:
    void start(EnvironmentChanges environment = {}) {
        copyResources(folder.path());
        environment.try_emplace("SDL_AUDIODRIVER", "dummy");
        startedAt = Clock::now();
        intro = std::make_unique<IntroProcess>(folder.path(), environment);
    }

    // Waits until the frame loop draws: a sprite of the row is on screen. The renderer may
    // replace the first window, so the window is looked up only then. The time it took is printed.
    Window waitForScene() {
        while (secondsSince(startedAt) < std::chrono::duration<double>(StartBound).count() &&
               intro->running()) {
            screenshot = takeScreenshot(x);
            scene = check.inspect(screenshot);
            const bool drawn =
                std::any_of(scene.sprites.begin(), scene.sprites.end(),
                            [](const SpriteMatch& sprite) { return sprite.inkShare > 0.9; });
            if (drawn) {
                std::cout << "scene on screen " << secondsSince(startedAt) << " s after start\n";
                if (const std::optional<Window> window = findViewableWindow(x, WindowTitle)) {
                    return *window;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "no sprite on screen in a window titled " << WindowTitle << "; stderr:\n"
                      << intro->wait(0ms).standardError;
        return 0;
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

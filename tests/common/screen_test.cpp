// The fixture's steps: look until the scene is up, look again, wait for the end, keep a look.
#include "screen_test.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Goes by inkShare alone: a sprite at 0.995 counts as drawn, one at exactly 0.99 does not, and
// neither its frame nor its keyedShare is looked at here.
bool everySpriteDrawn(const SceneReport& scene) {
    return std::all_of(scene.sprites.begin(), scene.sprites.end(),
                       [](const SpriteMatch& sprite) { return sprite.inkShare > 0.99; });
}

}  // namespace

Window ScreenTest::waitForScene(std::chrono::seconds bound, std::string_view advice) {
    // The bound is tested between looks, so a look under way when it runs out is still finished
    // and can still succeed. If the intro has already ended, no look is taken and the previous
    // report stays.
    while (Clock::now() - startedAt < bound && running(intro)) {
        look();
        if (everySpriteDrawn(scene)) {
            if (const std::optional<Window> window = findViewableWindow(x, WindowTitle)) {
                std::cout << "scene on screen " << secondsSince(startedAt) << " s after start\n";
                return *window;
            }
        }
        std::this_thread::sleep_for(200ms);
    }
    // Read before finish() in the message below: that call gives the intro 0ms and leaves it
    // ended, after which the two cases could no longer be told apart.
    const bool ended = !running(intro);
    ADD_FAILURE() << "the scene was not drawn in a window titled " << WindowTitle << " within "
                  << bound.count() << " s" << (ended ? " (the intro ended first)" : "") << "; "
                  << advice << "; the intro's standard error:\n"
                  << finish(intro, 0ms).standardError;
    return 0;
}

void ScreenTest::look() {
    screenshot = takeScreenshot(x);
    scene = check.inspect(screenshot);
}

Ended ScreenTest::waitForEnd(Clock::time_point askedAt, std::chrono::seconds bound) {
    Ended result = finish(intro, bound);
    // Records a failure without leaving the function, so the caller still gets the result and can
    // examine its output.
    EXPECT_TRUE(result.finished) << "still running " << bound.count()
                                 << " s after being asked to end; it was killed";
    std::cout << "ended " << secondsSince(askedAt) << " s after being asked\n";
    return result;
}

void ScreenTest::expectNormalEnd(const Ended& result, const std::string& standardError) {
    EXPECT_EQ(result.status, 0) << "standard error:\n" << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, standardError);
}

std::string ScreenTest::keepScreenshot(const std::string& suffix) const {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
    // A slash would turn the name into a path through a folder: Draws/0 with the suffix -end
    // becomes Draws-0-end.png.
    std::replace(name.begin(), name.end(), '/', '-');  // parameterised names have one
    name += ".png";
    savePicture(screenshot, name);
    return "screenshot kept as " + name + " in the test's working folder";
}

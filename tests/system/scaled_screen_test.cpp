// The real intro on screens that have no 1920 x 1080 mode, each on a private Xvfb of that size,
// alone and under openbox: the whole scene scaled to fit, aspect kept, black bars where the
// screen's shape differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "intro_process.hpp"
#include "private_x_server.hpp"
#include "scene_check.hpp"
#include "seconds_since.hpp"
#include "x_display.hpp"

namespace {

using namespace std::chrono_literals;

struct ScreenCase {
    const char* name;
    int width;
    int height;
    bool windowManager;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const ScreenCase& screen, std::ostream* stream) {
    *stream << screen.name;
}

class ScaledScreen : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScaledScreen, ShowsTheWholeSceneScaledToFitWithBlackBarsWhereTheShapeDiffers) {
    const ScreenCase screen = GetParam();
    const PrivateXServer server(screen.width, screen.height, screen.windowManager);
    const XConnection x(server.name().c_str());
    const SceneCheck check{RESOURCES_DIR};
    const Placement placement = fitOnScreen(screen.width, screen.height);
    const double area = placement.scale * placement.scale;

    const TemporaryFolder folder;
    const Clock::time_point startedAt = Clock::now();
    const Child intro = startWithResources(folder.path(), {{"DISPLAY", server.name()}});

    // No text shows for the first 200 passes or so, and big screens draw slowly on Xvfb: look
    // until the sprites and a stretch of the greeting are there.
    Screenshot screenshot;
    SceneReport scene{};
    while (Clock::now() - startedAt < 90s && running(intro)) {
        screenshot = takeScreenshot(x);
        scene = check.inspect(screenshot, placement);
        const bool spritesDrawn = scene.sprites[0].inkShare > 0.9;
        if (spritesDrawn && scene.textInAtlasColours > 500 * area) {
            break;
        }
        std::this_thread::sleep_for(500ms);
    }
    std::cout << "scene and text on screen " << secondsSince(startedAt) << " s after start\n";
    ASSERT_TRUE(running(intro)) << "the intro ended early; stderr:\n"
                                << finish(intro, 0ms).standardError;

    const std::string saved = std::string("scaled-") + screen.name + ".png";
    const auto keep = [&] {
        savePicture(screenshot, saved);
        return "screenshot kept as " + saved + "; the scene should fill " +
               std::to_string(placement.width) + "x" + std::to_string(placement.height) + " at " +
               std::to_string(placement.left) + "," + std::to_string(placement.top);
    };
    expectWholeScene(scene, 500 * area, keep);
    const bool barsExpected = placement.width < screen.width || placement.height < screen.height;
    EXPECT_EQ(scene.barSamples > 0, barsExpected) << keep();
    EXPECT_EQ(scene.barsNotBlack, 0) << "the bars beside the scene must be black; " << keep();

    pressKey("Escape", server.name());
    // Answered within a pass or two, however slowly the screen is drawn: no frames queue up.
    const Ended result = finish(intro, 15s);
    EXPECT_TRUE(result.finished) << "still running 15 s after Escape";
    EXPECT_EQ(result.status, 0) << result.standardError;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScaledScreen,
    testing::Values(
        ScreenCase{"Wide2560x1440Alone", 2560, 1440, false},
        ScreenCase{"Wide2560x1440UnderOpenbox", 2560, 1440, true},
        ScreenCase{"Wide3840x2160Alone", 3840, 2160, false},
        ScreenCase{"Wide3840x2160UnderOpenbox", 3840, 2160, true},
        ScreenCase{"Taller2560x1600WithBarsAboveAndBelowUnderOpenbox", 2560, 1600, true},
        ScreenCase{"Smaller1280x800WithBarsAboveAndBelowAlone", 1280, 800, false},
        ScreenCase{"Ultrawide2560x1080WithBarsLeftAndRightUnderOpenbox", 2560, 1080, true}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace

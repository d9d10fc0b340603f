// The real intro under KWin's Wayland session, headless, at sizes other than the scene's: natively
// through SDL's Wayland driver and through XWayland, as a person on a KDE desktop would start it.
// The scene fills the output, its aspect kept, and Escape, pressed on KWin's seat, ends it with 0.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "intro_process.hpp"
#include "kwin_session.hpp"
#include "scene_check.hpp"
#include "seconds_since.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each wait's bound; together well within ctest's limit for the test.
constexpr auto CompositorBound = 30s;
constexpr auto SceneBound = 60s;
constexpr auto EscapeBound = 15s;

enum class Client { Native, XWayland };

struct SessionCase {
    const char* name;
    Client client;
    int width;
    int height;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const SessionCase& session, std::ostream* stream) {
    *stream << session.name;
}

class KWinWaylandSession : public testing::TestWithParam<SessionCase> {};

TEST_P(KWinWaylandSession, TheSceneFillsTheOutputAspectKeptAndEscapeEndsTheIntroWithZero) {
    const SessionCase session = GetParam();
    const TemporaryFolder folder;
    Clock::time_point phaseStart = Clock::now();
    const KWinSession kwin(folder.path(), session.width, session.height, CompositorBound);
    std::cout << "KWin's session up in " << secondsSince(phaseStart) << " s\n";

    const fs::path introFolder = folder.path() / "intro";
    fs::create_directories(introFolder);
    copyResources(introFolder);
    if (kwin.user()) {
        handOver(introFolder, *kwin.user());
    }
    Environment environment =
        session.client == Client::Native ? kwin.waylandEnvironment() : kwin.xwaylandEnvironment();
    environment["SDL_AUDIODRIVER"] = "dummy";
    environment["HOME"] = introFolder.string();
    phaseStart = Clock::now();
    const Child intro = startIntro(introFolder, environment, kwin.user());

    const SceneCheck check{RESOURCES_DIR};
    const Placement placement = fitOnScreen(session.width, session.height);
    const double area = placement.scale * placement.scale;
    // No text shows for the first 200 passes or so: look until the sprites and a stretch of the
    // greeting are there.
    Screenshot screenshot;
    SceneReport scene{};
    while (Clock::now() - phaseStart < SceneBound && running(intro)) {
        screenshot = kwin.screenshot();
        scene = check.inspect(screenshot, placement);
        if (scene.sprites[0].inkShare > 0.9 && scene.textInAtlasColours > 500 * area) {
            break;
        }
        std::this_thread::sleep_for(500ms);
    }
    std::cout << "scene and text on screen " << secondsSince(phaseStart) << " s after start\n";
    ASSERT_TRUE(running(intro)) << "the intro ended before its scene was seen; its report:\n"
                                << finish(intro, 0ms).standardError << "KWin's log ends:\n"
                                << kwin.log();

    const std::string saved = std::string("kwin-") + session.name + ".png";
    const auto keep = [&] {
        savePicture(screenshot, saved);
        return "screenshot kept as " + saved + "; the scene should fill " +
               std::to_string(placement.width) + "x" + std::to_string(placement.height) + " at " +
               std::to_string(placement.left) + "," + std::to_string(placement.top) + " of the " +
               std::to_string(session.width) + "x" + std::to_string(session.height) + " output" +
               (session.client == Client::Native ? " (if it sits unscaled in the top-left corner, "
                                                   "SDL's emulated Wayland modes are "
                                                   "back: desktop/main.cpp turns them off)"
                                                 : "");
    };
    ASSERT_EQ(screenshot.width, session.width) << "KWin's workspace is not the output's size";
    ASSERT_EQ(screenshot.height, session.height) << "KWin's workspace is not the output's size";
    expectWholeScene(scene, 500 * area, keep);
    const bool barsExpected = placement.width < session.width || placement.height < session.height;
    EXPECT_EQ(scene.barSamples > 0, barsExpected) << keep();
    EXPECT_EQ(scene.barsNotBlack, 0) << "the bars beside the scene must be black; " << keep();

    phaseStart = Clock::now();
    kwin.pressKey(KEY_ESC);
    while (running(intro) && Clock::now() - phaseStart < EscapeBound) {
        std::this_thread::sleep_for(20ms);
    }
    // Killed when still running, with where each of its threads was.
    const Ended result = finish(intro, 0ms);
    std::cout << "the intro ended " << secondsSince(phaseStart) << " s after Escape\n";
    EXPECT_TRUE(result.finished) << "still running " << EscapeBound.count()
                                 << " s after Escape, killed:\n"
                                 << result.standardError << "\nKWin's log ends:\n"
                                 << kwin.log();
    EXPECT_EQ(result.status, 0) << result.standardError;
}

// 16:9 and larger than the scene, as a desktop often is; 16:10, with bars above and below. Both
// offer SDL's Wayland driver an emulated 1920 x 1080 mode.
INSTANTIATE_TEST_SUITE_P(
    Outputs, KWinWaylandSession,
    testing::Values(
        SessionCase{"Natively2560x1440", Client::Native, 2560, 1440},
        SessionCase{"NativelyWithBarsAboveAndBelow2560x1600", Client::Native, 2560, 1600},
        SessionCase{"ThroughXWayland2560x1440", Client::XWayland, 2560, 1440},
        SessionCase{"ThroughXWaylandWithBarsAboveAndBelow2560x1600", Client::XWayland, 2560, 1600}),
    [](const testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

}  // namespace

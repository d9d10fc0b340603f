// The fixture of every test that runs a program of the intro's on the X server in DISPLAY and
// looks at it: the screen suite of the editions (running_intro.hpp) and the screensaver's hack.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "intro_process.hpp"
#include "scene_check.hpp"
#include "seconds_since.hpp"
#include "temporary_folder.hpp"
#include "x_display.hpp"

inline constexpr const char* WindowTitle = "Marsh Waltz";

// A test that runs the intro on the X server in DISPLAY: a scratch folder, the screen, and the
// last look at it.
class ScreenTest : public testing::Test {
  protected:
    // Looks at the screen until all four sprites are drawn in full (so the look shows a whole
    // pass) and a viewable window titled Marsh Waltz is up (looked up only then, as the renderer
    // may replace the first window). Prints how long it took. When `bound` runs out or the intro
    // ends first, adds a failure that gives `advice` and the intro's standard error, and returns 0;
    // else the window.
    Window waitForScene(std::chrono::seconds bound, std::string_view advice);
    // Takes a new screenshot and inspects it.
    void look();
    // Waits up to `bound` for the intro, asked at `askedAt` to end; prints how long it took.
    Ended waitForEnd(Clock::time_point askedAt, std::chrono::seconds bound);
    // Status 0, nothing on standard output and `standardError` (what SDL itself may say) on
    // standard error: the end of a normal run.
    static void expectNormalEnd(const Ended& result, const std::string& standardError = "");
    // Saves the last screenshot under the test's name (and `suffix`) and says where.
    [[nodiscard]] std::string keepScreenshot(const std::string& suffix = "") const;
    [[nodiscard]] std::function<std::string()> keeper() const {
        return [this] { return keepScreenshot(); };
    }

    const TemporaryFolder folder;
    const XConnection x;
    const SceneCheck check{RESOURCES_DIR};
    Screenshot screenshot;
    SceneReport scene{};
    Clock::time_point startedAt;
    Child intro;
};

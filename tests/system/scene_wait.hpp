// Waits for the running intro's scene on an X server: the desktop's and the Windows edition's
// end-to-end tests and the arm64 edition's start the same way.
#pragma once

#include <chrono>
#include <string_view>

#include "intro_process.hpp"
#include "scene_check.hpp"
#include "seconds_since.hpp"
#include "x_display.hpp"

inline constexpr const char* WindowTitle = "Marsh Waltz";

// The last look at the screen, and the intro's window once the scene is in it (0 until then).
struct SceneSeen {
    Window window;
    Screenshot screenshot;
    SceneReport scene;
};

// What tells, on one look at the screen, that the frame loop has drawn.
using SceneDrawn = bool (*)(const SceneReport& scene);

// A sprite of the row on screen: some pass has been drawn.
bool someSpriteDrawn(const SceneReport& scene);
// All four sprites of the row drawn in full: the look itself shows a whole pass.
bool everySpriteDrawn(const SceneReport& scene);

// Looks at the screen until the frame loop draws (as `drawn` judges it) and a viewable window
// titled Marsh Waltz is up (looked up only then, as the renderer may replace the first window).
// Prints how long it took. When `bound` runs out or the intro ends first, adds a failure that
// gives `advice` and the intro's standard error, and the window is 0.
SceneSeen waitForScene(const XConnection& x, const SceneCheck& check, IntroProcess& intro,
                       Clock::time_point startedAt, std::chrono::seconds bound,
                       std::string_view advice, SceneDrawn drawn = someSpriteDrawn);

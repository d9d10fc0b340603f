// Waits for the running intro's scene on an X server: the desktop's and the Windows edition's
// end-to-end tests start the same way.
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

// Looks at the screen until the frame loop draws: a sprite of the row on screen, and a viewable
// window titled Marsh Waltz (looked up only then, as the renderer may replace the first window).
// Prints how long it took. When `bound` runs out or the intro ends first, adds a failure that
// gives `advice` and the intro's standard error, and the window is 0.
SceneSeen waitForScene(const XConnection& x, const SceneCheck& check, IntroProcess& intro,
                       Clock::time_point startedAt, std::chrono::seconds bound,
                       std::string_view advice);

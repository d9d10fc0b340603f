// gtest before Xlib, whose macros None and Bool break it.
#include <gtest/gtest.h>

#include "scene_wait.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <thread>

// One sprite above 0.9 is enough, so a screenshot that catches a pass half drawn can still count.
bool someSpriteDrawn(const SceneReport& scene) {
    return std::any_of(scene.sprites.begin(), scene.sprites.end(),
                       [](const SpriteMatch& sprite) { return sprite.inkShare > 0.9; });
}

// Stricter in number and share: a sprite at 0.95 satisfies someSpriteDrawn but not this.
bool everySpriteDrawn(const SceneReport& scene) {
    return std::all_of(scene.sprites.begin(), scene.sprites.end(),
                       [](const SpriteMatch& sprite) { return sprite.inkShare > 0.99; });
}

SceneSeen waitForScene(const XConnection& x, const SceneCheck& check, IntroProcess& intro,
                       Clock::time_point startedAt, std::chrono::seconds bound,
                       std::string_view advice, SceneDrawn drawn) {
    SceneSeen seen{};
    // The bound runs from `startedAt`, not from this call. It is tested only between looks, so the
    // last look may end a little past it.
    while (Clock::now() - startedAt < bound && intro.running()) {
        seen.screenshot = takeScreenshot(x);
        seen.scene = check.inspect(seen.screenshot);
        if (drawn(seen.scene)) {
            // A drawn scene without a viewable window is not enough: the loop goes on and takes a
            // fresh screenshot.
            if (const std::optional<Window> window = findViewableWindow(x, WindowTitle)) {
                std::cout << "scene on screen " << secondsSince(startedAt) << " s after start\n";
                seen.window = *window;
                return seen;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const bool ended = !intro.running();
    ADD_FAILURE() << "the scene was not drawn in a window titled " << WindowTitle << " within "
                  << bound.count() << " s" << (ended ? " (the intro ended first)" : "") << "; "
                  << advice << "; the intro's standard error:\n"
                  << intro.wait(std::chrono::milliseconds(0)).standardError;
    // ADD_FAILURE does not leave the function, so the caller still gets the last look and must
    // check for window 0.
    return seen;
}

// One pass of the intro: it takes the pending events, draws the whole scene, presents it in step
// with the display's refresh and advances the animation counters. The loop over the passes is the
// lifecycle's (lifecycle.hpp, run_intro.hpp).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "constants.hpp"
#include "greeting.hpp"
#include "startup.hpp"

// Each sprite frame stays on screen for this many passes.
inline constexpr std::int64_t PassesPerSpriteFrame = 12;

struct Counters {
    std::int64_t spriteFrameCounter;  // sprite tick; the frame shown is this / PassesPerSpriteFrame
    std::int64_t textFrameCounter;    // scroll offset in pixels; -1000 at start, then laps from 0
    double sineCounter;               // wave phase; the pass stores it into the global one
};

inline constexpr Counters StartCounters{0, -1000, 0.05};

// Scroll offset from which the last glyph lies wholly left of the screen: one cell per byte of
// the greeting plus a screen width. Fixed, as it is the greeting's lap.
inline constexpr std::int64_t TextWrapOffset =
    ScreenWidth + static_cast<std::int64_t>(GreetingText.size()) * CharacterWidth;

// Source cells of the twelve sprite frames. The sheet's cell at x 160 is never shown: frame 1
// stands at x 320, and the sheet is drawn to match.
inline constexpr std::array<SDL_Rect, 12> spriteFrames = {{
    {0, 0, SpriteWidth, SpriteHeight},
    {320, 0, SpriteWidth, SpriteHeight},
    {480, 0, SpriteWidth, SpriteHeight},
    {640, 0, SpriteWidth, SpriteHeight},
    {800, 0, SpriteWidth, SpriteHeight},
    {960, 0, SpriteWidth, SpriteHeight},
    {1120, 0, SpriteWidth, SpriteHeight},
    {1280, 0, SpriteWidth, SpriteHeight},
    {1440, 0, SpriteWidth, SpriteHeight},
    {1600, 0, SpriteWidth, SpriteHeight},
    {1760, 0, SpriteWidth, SpriteHeight},
    {1920, 0, SpriteWidth, SpriteHeight},
}};

// The row of four sprites, 300 pixels apart, drawn left to right.
inline constexpr std::array<SDL_Rect, 4> spriteDestinations = {{
    {380, 600, SpriteWidth, SpriteHeight},
    {680, 600, SpriteWidth, SpriteHeight},
    {980, 600, SpriteWidth, SpriteHeight},
    {1280, 600, SpriteWidth, SpriteHeight},
}};

inline constexpr std::int64_t TextYPos = 200;

// The counters for the next pass.
Counters increaseCounters(const Counters& counters);

// What an edition does with each event a pass takes, before the pass looks at it itself: false
// ends the run after that pass, as Escape does.
using EventHook = std::function<bool(const SDL_Event&)>;

// Takes every pending event, each shown to `onEvent` first; true when a quit event, an Escape key
// event or the hook's false was among them.
bool drainEvents(const EventHook& onEvent = {});

// Has the renderer draw the 1920 x 1080 scene as large as its output allows, aspect kept and
// centred; the rest of the output stays black. An output of exactly 1920 x 1080 gets the scene
// pixel for pixel. Throws a Panic when the renderer refuses.
void fitSceneToOutput(SDL_Renderer* renderer);

// Clears to black, fills the scene's area white, stretches the background, draws the text at scroll
// offset textFrameCounter and the sprite row's frame for spriteFrameCounter, presents. The text's
// wave phase is the process-wide sineCounter, which the pass keeps in step with its counters.
void drawFrame(const Scene& scene, std::string_view msg, std::int64_t textFrameCounter,
               std::int64_t spriteFrameCounter);

// Puts the wave phase back to its start and gives the counters of the first pass.
Counters startFrameLoop();

// One pass: takes the pending events (each shown to `onEvent` first), draws and presents the
// frame, advances the counters. False once the pass has seen a quit event, Escape or the hook's
// false; that pass is still drawn in full. The lifecycle runs it (lifecycle.hpp), and each edition
// drives that in its own way: the desktop in a loop, the browser once per animation frame.
bool runFramePass(const Scene& scene, std::string_view msg, Counters& counters,
                  const EventHook& onEvent = {});

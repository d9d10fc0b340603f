// Sizes shared by the scroller, the frame loop and set-up, in pixels.
#pragma once

constexpr int CharacterWidth = 64;
constexpr int CharacterHeight = 128;
constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;
constexpr int SpriteWidth = 160;
constexpr int SpriteHeight = 160;

// What a screenshot of the running intro should hold, worked out from the committed pictures:
// the background stretched over the screen, the four sprites at their places, and glyphs only
// inside the text band.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "x_display.hpp"

// A picture file decoded to 0xRRGGBB pixels.
struct Picture {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};

Picture loadPicture(const std::filesystem::path& path);

// Writes a screenshot as a PNG, for a look at what went wrong.
void savePicture(const Screenshot& screenshot, const std::filesystem::path& path);

struct SpriteMatch {
    int frame;          // the sheet frame that fits best, 0 to 11
    double inkShare;    // of the frame's unkeyed pixels, the share shown as drawn
    double keyedShare;  // of its keyed pixels, the share showing the background instead
};

struct SceneReport {
    int backgroundSamples;     // points outside the text band and the sprites
    int backgroundMismatches;  // of those, points that differ from the stretched background
    std::array<SpriteMatch, 4> sprites;
    int textSamples;         // points in the text band that differ from the background
    int textInAtlasColours;  // of those, points coloured like the glyph atlas
    int textSamplesNearRightEdge;
};

class SceneCheck {
  public:
    explicit SceneCheck(const std::filesystem::path& resources);
    SceneReport inspect(const Screenshot& screenshot) const;

  private:
    std::uint32_t backgroundAt(int x, int y) const;
    SpriteMatch matchSprite(const Screenshot& screenshot, int left, int top) const;
    bool inAtlasColours(std::uint32_t colour) const;

    Picture background;
    Picture atlas;
    Picture sheet;
    std::vector<std::uint32_t> atlasColours;
};

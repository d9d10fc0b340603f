// What a screenshot of the running intro should hold, worked out from the committed pictures:
// the background stretched over the scene, the four sprites at their places, glyphs only inside
// the text band, and black around the scene where it is scaled to a screen of another shape.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "x_display.hpp"

// A picture file decoded to 0xRRGGBB pixels.
struct Picture {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;

    [[nodiscard]] std::uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};

Picture loadPicture(const std::filesystem::path& path);

// Writes a screenshot as a PNG, for a look at what went wrong.
void savePicture(const Screenshot& screenshot, const std::filesystem::path& path);

// Where the 1920 x 1080 scene lands on the screen: its top-left corner, its size and the screen
// pixels per scene pixel.
struct Placement {
    int left;
    int top;
    int width;
    int height;
    double scale;
};

inline constexpr Placement Unscaled{0, 0, 1920, 1080, 1.0};

// As large as fits on a screen of this size, aspect kept, centred: how SDL's logical size fits it.
Placement fitOnScreen(int width, int height);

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
    int barSamples;    // points of the screen outside the scene
    int barsNotBlack;  // of those, points that are not black
};

class SceneCheck {
  public:
    explicit SceneCheck(const std::filesystem::path& resources);
    // Points are taken on the screen and followed back to the scene pixel they show.
    [[nodiscard]] SceneReport inspect(const Screenshot& screenshot,
                                      const Placement& placement = Unscaled) const;

  private:
    [[nodiscard]] std::uint32_t backgroundAt(int x, int y) const;
    [[nodiscard]] SpriteMatch matchSprite(const Screenshot& screenshot, const Placement& placement,
                                          int left, int top) const;
    [[nodiscard]] bool inAtlasColours(std::uint32_t colour) const;
    void inspectBackground(const Screenshot& screenshot, const Placement& placement,
                           SceneReport& report) const;
    void inspectText(const Screenshot& screenshot, const Placement& placement,
                     SceneReport& report) const;

    Picture background;
    Picture atlas;
    Picture sheet;
    std::vector<std::uint32_t> atlasColours;
};

// Expects the scene outside the text band in a report: the background untouched around the
// sprites, and the four sprites drawn in full on the same frame. `keep` saves the screenshot and
// says where.
void expectBackgroundAndSprites(const SceneReport& scene, const std::function<std::string()>& keep);

// Expects the whole scene in a report: the background and the sprites as above, and at least
// `minimumTextSamples` points of glyphs in the atlas's colours reaching the right edge.
void expectWholeScene(const SceneReport& scene, double minimumTextSamples,
                      const std::function<std::string()>& keep);

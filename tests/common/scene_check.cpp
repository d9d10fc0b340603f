// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "scene_check.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// Scene coordinates run over this fixed size whatever the real screen measures; a Placement maps
// them to screen pixels.
constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;
// The colour key: a sheet pixel of this colour is expected to show the background, and the atlas's
// list of text colours leaves it out.
constexpr std::uint32_t Cyan = 0x00FFFF;

// Glyph tops lie 200 pixels down, give or take the wave's 29 pixels; glyphs are 128 high.
constexpr int TextBandTop = 170;
constexpr int TextBandBottom = 360;  // first row below the band

constexpr int SpriteSize = 160;
constexpr int SpriteTop = 600;
constexpr std::array<int, 4> SpriteLefts = {380, 680, 980, 1280};
// Where the twelve frames stand in the sheet: the cell at 160 is skipped.
constexpr std::array<int, 12> FrameLefts = {0,    320,  480,  640,  800,  960,
                                            1120, 1280, 1440, 1600, 1760, 1920};

// The stretched background lands on screen pixels without blending, so colours compare almost
// exactly; the small margin allows for a renderer's rounding.
bool sameColour(std::uint32_t a, std::uint32_t b) {
    // Goes through the three colour bytes and ignores the top one. Each channel has its own
    // margin: 0x102030 matches 0x162030 (6 apart) but not 0x172030 (7 apart).
    for (int shift = 0; shift < 24; shift += 8) {
        const int difference =
            static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(difference) > 6) {
            return false;
        }
    }
    return true;
}

bool inSprite(int x, int y) {
    return y >= SpriteTop && y < SpriteTop + SpriteSize &&
           std::any_of(SpriteLefts.begin(), SpriteLefts.end(),
                       [x](int left) { return x >= left && x < left + SpriteSize; });
}

// A scene coordinate to the screen pixel that shows it, and a screen pixel back to the scene
// coordinate at its centre.
int toScreen(double scene, int origin, double scale) {
    // With scale 0.5 and origin 30, scene row 600 falls on screen row 330, whose centre toScene
    // takes back to 601: one screen pixel then covers two scene rows, so the round trip is not
    // exact.
    return origin + static_cast<int>(std::floor(scene * scale));
}

double toScene(int screen, int origin, double scale) {
    return (screen + 0.5 - origin) / scale;
}

}  // namespace

Placement fitOnScreen(int width, int height) {
    // The smaller ratio lets the whole scene fit, and the rest is split evenly into bars. A
    // 960x600 screen gives scale 0.5, a 960x540 scene and a top of 30.
    const double scale = std::min(static_cast<double>(width) / ScreenWidth,
                                  static_cast<double>(height) / ScreenHeight);
    const auto sceneWidth = static_cast<int>(std::floor(ScreenWidth * scale));
    const auto sceneHeight = static_cast<int>(std::floor(ScreenHeight * scale));
    return {(width - sceneWidth) / 2, (height - sceneHeight) / 2, sceneWidth, sceneHeight, scale};
}

Picture loadPicture(const std::filesystem::path& path) {
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> loaded(IMG_Load(path.c_str()),
                                                                          SDL_FreeSurface);
    if (!loaded) {
        throw std::runtime_error(SDL_GetError());
    }
    // Whatever format the file has, the pixels become 32 bits each, which the row reads below
    // depend on.
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB888, 0), SDL_FreeSurface);
    if (!surface) {
        throw std::runtime_error(SDL_GetError());
    }
    Picture picture{surface->w, surface->h, {}};
    for (int y = 0; y < surface->h; ++y) {
        // The pitch is in bytes and may include padding, so each row's start is worked out from it
        // and not from the width.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(surface->pixels) + std::ptrdiff_t(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            // The unused top byte is cleared so that a pixel can be compared with Cyan by plain
            // equality.
            picture.pixels.push_back(row[x] & 0xFFFFFF);
        }
    }
    return picture;
}

void savePicture(const Screenshot& screenshot, const std::filesystem::path& path) {
    // The surface borrows this memory through a non-const pointer. The copy is declared first, so
    // it outlives the surface.
    std::vector<std::uint32_t> pixels = screenshot.pixels;
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), screenshot.width, screenshot.height, 32,
                                           screenshot.width * 4, SDL_PIXELFORMAT_RGB888),
        SDL_FreeSurface);
    if (surface) {
        IMG_SavePNG(surface.get(), path.c_str());
    }
}

// A picture that cannot be loaded throws from here. The distinct atlas colours are gathered once,
// so that inspectText compares each pixel with a short list and not with the whole atlas.
SceneCheck::SceneCheck(const std::filesystem::path& resources)
    : background(loadPicture(resources / "rosa.png")),
      atlas(loadPicture(resources / "font3.png")),
      sheet(loadPicture(resources / "plover2.png")) {
    for (const std::uint32_t colour : atlas.pixels) {
        if (colour != Cyan &&
            std::find(atlasColours.begin(), atlasColours.end(), colour) == atlasColours.end()) {
            atlasColours.push_back(colour);
        }
    }
}

// Integer division finds the source pixel stretched over a scene point: with a background 320
// wide, x = 1919 gives column 319. Coordinates must lie within the scene.
std::uint32_t SceneCheck::backgroundAt(int x, int y) const {
    return background.at(x * background.width / ScreenWidth, y * background.height / ScreenHeight);
}

bool SceneCheck::inAtlasColours(std::uint32_t colour) const {
    return std::any_of(
        atlasColours.begin(), atlasColours.end(),
        [colour](std::uint32_t atlasColour) { return sameColour(colour, atlasColour); });
}

namespace {

// Every screen pixel whose centre falls inside the sprite at (left, top), with the sheet pixel it
// shows.
struct SpritePoint {
    int screenX, screenY, sceneX, sceneY;
};

std::vector<SpritePoint> spritePoints(const Placement& placement, int left, int top) {
    std::vector<SpritePoint> points;
    const double scale = placement.scale;
    for (int y = toScreen(top, placement.top, scale);
         y <= toScreen(top + SpriteSize, placement.top, scale); ++y) {
        const double sceneY = std::floor(toScene(y, placement.top, scale));
        if (sceneY < top || sceneY >= top + SpriteSize) {
            continue;
        }
        for (int x = toScreen(left, placement.left, scale);
             x <= toScreen(left + SpriteSize, placement.left, scale); ++x) {
            const double sceneX = std::floor(toScene(x, placement.left, scale));
            if (sceneX >= left && sceneX < left + SpriteSize) {
                points.push_back({x, y, static_cast<int>(sceneX), static_cast<int>(sceneY)});
            }
        }
    }
    return points;
}

// A frame with no pixels of one kind scores 0 for it instead of dividing by zero.
double share(int part, int whole) {
    return whole > 0 ? static_cast<double>(part) / whole : 0.0;
}

}  // namespace

SpriteMatch SceneCheck::matchSprite(const Screenshot& screenshot, const Placement& placement,
                                    int left, int top) const {
    const std::vector<SpritePoint> points = spritePoints(placement, left, top);
    // Frame -1 means no candidate yet, so the first frame is taken whatever its score. Later
    // frames must score strictly higher, so a tie keeps the earlier one.
    SpriteMatch best{-1, 0.0, 0.0};
    for (int frame = 0; frame < static_cast<int>(FrameLefts.size()); ++frame) {
        int ink = 0;
        int inkShown = 0;
        int keyed = 0;
        int keyedShown = 0;
        for (const SpritePoint& point : points) {
            const std::uint32_t drawn =
                sheet.at(FrameLefts[frame] + point.sceneX - left, point.sceneY - top);
            const std::uint32_t shown = screenshot.at(point.screenX, point.screenY);
            // Both kinds of pixel count: ink must show its own colour and keyed pixels the
            // background behind them. Ink alone could not tell a frame from one whose outline also
            // covers more.
            if (drawn == Cyan) {
                ++keyed;
                keyedShown += sameColour(shown, backgroundAt(point.sceneX, point.sceneY)) ? 1 : 0;
            } else {
                ++ink;
                inkShown += sameColour(shown, drawn) ? 1 : 0;
            }
        }
        const SpriteMatch match{frame, share(inkShown, ink), share(keyedShown, keyed)};
        if (best.frame < 0 || match.inkShare + match.keyedShare > best.inkShare + best.keyedShare) {
            best = match;
        }
    }
    return best;
}

// The background is checked at the centre of every stretched source pixel, away from the edges
// where renderers may round differently.
void SceneCheck::inspectBackground(const Screenshot& screenshot, const Placement& placement,
                                   SceneReport& report) const {
    for (int row = 0; row < background.height; ++row) {
        // The middle of the source row's stretch: with a background 270 high, row 0 covers scene
        // rows 0 to 3 and is sampled at 2.
        const int y = (2 * row + 1) * ScreenHeight / (2 * background.height);
        for (int column = 0; column < background.width; ++column) {
            const int x = (2 * column + 1) * ScreenWidth / (2 * background.width);
            // The greeting or a sprite may cover these points. The see-through parts of the
            // sprites are compared with the background in matchSprite.
            if ((y >= TextBandTop && y < TextBandBottom) || inSprite(x, y)) {
                continue;
            }
            ++report.backgroundSamples;
            // The added half aims at the middle of the scene pixel, so that rounding down lands on
            // the screen pixel showing it.
            const std::uint32_t shown =
                screenshot.at(toScreen(x + 0.5, placement.left, placement.scale),
                              toScreen(y + 0.5, placement.top, placement.scale));
            report.backgroundMismatches += sameColour(shown, background.at(column, row)) ? 0 : 1;
        }
    }
}

void SceneCheck::inspectText(const Screenshot& screenshot, const Placement& placement,
                             SceneReport& report) const {
    const double scale = placement.scale;
    // Every second pixel both ways is sampled, so the counts grow with the screen: at 1920x1080
    // the band gives 95 rows of 960 samples.
    for (int y = toScreen(TextBandTop, placement.top, scale);
         y < toScreen(TextBandBottom, placement.top, scale); y += 2) {
        const auto sceneY = static_cast<int>(toScene(y, placement.top, scale));
        for (int x = placement.left; x < placement.left + placement.width; x += 2) {
            const auto sceneX = static_cast<int>(toScene(x, placement.left, scale));
            const std::uint32_t shown = screenshot.at(x, y);
            // Whatever differs from the background counts as text, whether or not its colour is in
            // the atlas; comparing the two counts later exposes foreign colours.
            if (sameColour(shown, backgroundAt(sceneX, sceneY))) {
                continue;
            }
            ++report.textSamples;
            report.textInAtlasColours += inAtlasColours(shown) ? 1 : 0;
            // The last 256 scene columns, from 1664 on.
            report.textSamplesNearRightEdge += sceneX >= ScreenWidth - 4 * 64 ? 1 : 0;
        }
    }
}

namespace {

// The bars beside a scaled scene stay black.
void inspectBars(const Screenshot& screenshot, const Placement& placement, SceneReport& report) {
    for (int y = 0; y < screenshot.height; y += 4) {
        const bool besideRows = y < placement.top || y >= placement.top + placement.height;
        for (int x = 0; x < screenshot.width; x += 4) {
            if (besideRows || x < placement.left || x >= placement.left + placement.width) {
                ++report.barSamples;
                // Black is compared exactly here, without the margin of sameColour. A scene that
                // fills the screen has no bars and gives no samples.
                report.barsNotBlack += screenshot.at(x, y) != 0 ? 1 : 0;
            }
        }
    }
}

}  // namespace

SceneReport SceneCheck::inspect(const Screenshot& screenshot, const Placement& placement) const {
    // The counters must start at zero, because the inspections only add to them.
    SceneReport report{};
    inspectBackground(screenshot, placement, report);
    for (std::size_t i = 0; i < SpriteLefts.size(); ++i) {
        report.sprites[i] = matchSprite(screenshot, placement, SpriteLefts[i], SpriteTop);
    }
    inspectText(screenshot, placement, report);
    inspectBars(screenshot, placement, report);
    return report;
}

void expectBackgroundAndSprites(const SceneReport& scene,
                                const std::function<std::string()>& keep) {
    // Without this, a report with no samples would pass the mismatch check below. keep() runs only
    // when an expectation fails, since gtest evaluates the streamed message only then.
    EXPECT_GT(scene.backgroundSamples, 0);
    EXPECT_EQ(scene.backgroundMismatches, 0) << keep();
    for (const SpriteMatch& sprite : scene.sprites) {
        // The loop variable must stay a reference: its distance from the start of the array gives
        // the sprite's number.
        SCOPED_TRACE("sprite " + std::to_string(&sprite - scene.sprites.data() + 1) + " of 4");
        // All four sprites step together, so each must match the first one's frame.
        EXPECT_EQ(sprite.frame, scene.sprites[0].frame) << keep();
        EXPECT_GE(sprite.inkShare, 0.99) << keep();
        EXPECT_GE(sprite.keyedShare, 0.99) << keep();
    }
}

void expectWholeScene(const SceneReport& scene, double minimumTextSamples,
                      const std::function<std::string()>& keep) {
    expectBackgroundAndSprites(scene, keep);
    EXPECT_GE(scene.textSamples, minimumTextSamples) << keep();
    // Up to about one sample in a hundred may have another colour: 500 samples need 495 in atlas
    // colours.
    EXPECT_GE(scene.textInAtlasColours, scene.textSamples * 99 / 100) << keep();
    // Text must reach the right end of the band, so a greeting that stops short of it fails even
    // with enough samples.
    EXPECT_GT(scene.textSamplesNearRightEdge, 0) << keep();
}

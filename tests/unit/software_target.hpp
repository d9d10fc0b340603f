// Test support: an SDL software renderer drawing into a surface in memory, pixel read-back, and
// small fixture pictures written to a scratch folder.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "startup.hpp"

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct Rgb {
    Uint8 r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& colour);

inline constexpr Rgb Cyan{0, 255, 255};

// A renderer whose target is a plain surface of the given size.
struct SoftwareTarget {
    SurfacePtr surface;
    RendererPtr renderer;

    SoftwareTarget(int width, int height);
    void clear(Rgb colour);
    [[nodiscard]] Rgb pixel(int x, int y) const;
};

// A true-colour surface filled with one colour.
SurfacePtr makeSurface(int width, int height, Rgb fill);
void fillRect(SDL_Surface* surface, const SDL_Rect& rect, Rgb colour);

void savePng(SDL_Surface* surface, const std::string& path);

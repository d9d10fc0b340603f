#include "software_target.hpp"

#include <SDL_image.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <stdexcept>

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
    return out << "rgb(" << int{colour.r} << ", " << int{colour.g} << ", " << int{colour.b} << ")";
}

SurfacePtr makeSurface(int width, int height, Rgb fill) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24));
    if (!surface) {
        throw std::runtime_error(SDL_GetError());
    }
    fillRect(surface.get(), {0, 0, width, height}, fill);
    return surface;
}

void fillRect(SDL_Surface* surface, const SDL_Rect& rect, Rgb colour) {
    SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, colour.r, colour.g, colour.b));
}

SoftwareTarget::SoftwareTarget(int width, int height)
    : surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)) {
    if (!surface) {
        throw std::runtime_error(SDL_GetError());
    }
    renderer.reset(SDL_CreateSoftwareRenderer(surface.get()));
    if (!renderer) {
        throw std::runtime_error(SDL_GetError());
    }
}

// Not const although the compiler would allow it: it changes the target's pixels, which the object
// holds behind a pointer.
void SoftwareTarget::clear(Rgb colour) {  // NOLINT(readability-make-member-function-const)
    SDL_SetRenderDrawColor(renderer.get(), colour.r, colour.g, colour.b, 255);
    SDL_RenderClear(renderer.get());
}

Rgb SoftwareTarget::pixel(int x, int y) const {
    // Read from the surface itself: SDL_RenderReadPixels clips to the viewport, so with a logical
    // size it reads nothing at all where the bars are.
    if (SDL_RenderFlush(renderer.get()) != 0) {
        throw std::runtime_error(SDL_GetError());
    }
    const auto* row = static_cast<const Uint8*>(surface->pixels) +
                      static_cast<std::ptrdiff_t>(y) * surface->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
    return {static_cast<Uint8>(value >> 16), static_cast<Uint8>(value >> 8),
            static_cast<Uint8>(value)};
}

void savePng(SDL_Surface* surface, const std::string& path) {
    if (IMG_SavePNG(surface, path.c_str()) != 0) {
        throw std::runtime_error(SDL_GetError());
    }
}

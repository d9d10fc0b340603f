#include "texture_loader.hpp"

#include <SDL_image.h>

#include <memory>

#include "panic.hpp"

SDL_Texture* loadPNG(SDL_Renderer* renderer, const char* path, bool setColorKey) {
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> png(IMG_Load(path),
                                                                       SDL_FreeSurface);
    if (!png) {
        panicWithSdlError();
    }
    if (setColorKey) {
        // The key goes on the surface so the texture inherits it when it is made.
        SDL_SetColorKey(png.get(), SDL_TRUE, SDL_MapRGB(png->format, 0, 255, 255));
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, png.get());
    if (!texture) {
        panicWithSdlError();
    }
    return texture;
}

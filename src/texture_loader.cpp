#include "texture_loader.hpp"

#include <SDL_image.h>

#include <cstring>
#include <memory>

#include "panic.hpp"
#include "resource_file.hpp"

namespace {

// SDL_image's PNG reader ignores short reads, so a file cut inside some chunks leaves libpng
// re-reading stale bytes for ever. Reading zeros past the end turns that into a decoding error,
// which then takes the ordinary fatal path. A complete file reads as it is.
SDL_RWops* fileOf(SDL_RWops* padded) {
    return static_cast<SDL_RWops*>(padded->hidden.unknown.data1);
}

size_t readZerosPastEnd(SDL_RWops* padded, void* destination, size_t size, size_t count) {
    const size_t complete = SDL_RWread(fileOf(padded), destination, size, count);
    std::memset(static_cast<char*>(destination) + complete * size, 0, (count - complete) * size);
    return complete;
}

Sint64 sizeOfFile(SDL_RWops* padded) {
    return SDL_RWsize(fileOf(padded));
}

Sint64 seekInFile(SDL_RWops* padded, Sint64 offset, int whence) {
    return SDL_RWseek(fileOf(padded), offset, whence);
}

size_t writeNothing(SDL_RWops* /*padded*/, const void* /*source*/, size_t /*size*/,
                    size_t /*count*/) {
    return 0;
}

int closeFile(SDL_RWops* padded) {
    const int result = SDL_RWclose(fileOf(padded));
    SDL_FreeRW(padded);
    return result;
}

// Opens `path` for reading; null with SDL's error text set when it cannot.
SDL_RWops* openZeroPadded(const char* path) {
    SDL_RWops* file = SDL_RWFromFile(path, "rb");
    if (!file) {
        return nullptr;
    }
    SDL_RWops* padded = SDL_AllocRW();
    if (!padded) {
        SDL_RWclose(file);
        return nullptr;
    }
    padded->type = SDL_RWOPS_UNKNOWN;
    padded->size = sizeOfFile;
    padded->seek = seekInFile;
    padded->read = readZerosPastEnd;
    padded->write = writeNothing;
    padded->close = closeFile;
    padded->hidden.unknown.data1 = file;
    return padded;
}

}  // namespace

SDL_Texture* loadPNG(SDL_Renderer* renderer, const char* path, bool setColorKey) {
    requireRegularFile(path);
    SDL_RWops* source = openZeroPadded(path);
    if (!source) {
        panicWithSdlError();
    }
    // Decoded by content, whatever the file's name says; IMG_Load_RW closes the source.
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> png(IMG_Load_RW(source, 1),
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

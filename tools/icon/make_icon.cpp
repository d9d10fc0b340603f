// Makes the desktop icon from the first frame of the sprite sheet: the cyan key made transparent,
// the figure cropped to a centred square and scaled to the size asked for. An output named .ico
// (the Windows edition's) takes a comma-separated list of sizes and holds one PNG for each.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "constants.hpp"

namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
using Rgba = std::array<Uint8, 4>;

// Each icon pixel averages this many samples across and down its footprint in the frame.
constexpr int SamplesPerSide = 8;

Rgba pixelAt(const SDL_Surface& surface, int x, int y) {
    const auto* row =
        static_cast<const Uint8*>(surface.pixels) + static_cast<std::ptrdiff_t>(y) * surface.pitch;
    Rgba pixel;
    std::copy_n(row + static_cast<std::ptrdiff_t>(x) * 4, 4, pixel.begin());
    return pixel;
}

bool isKey(const Rgba& pixel) {
    return pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 255;
}

// The smallest square around every non-key pixel of the first frame, centred on the figure.
SDL_Rect figureSquare(const SDL_Surface& sheet) {
    int left = SpriteWidth, top = SpriteHeight, right = -1, bottom = -1;
    for (int y = 0; y < SpriteHeight; ++y) {
        for (int x = 0; x < SpriteWidth; ++x) {
            if (!isKey(pixelAt(sheet, x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {0, 0, SpriteWidth, SpriteHeight};
    }
    // A little margin so the figure does not touch the icon's edge.
    const int side = std::max(right - left, bottom - top) + 1 + 8;
    return {(left + right + 1 - side) / 2, (top + bottom + 1 - side) / 2, side, side};
}

// Premultiplied averaging, so key-coloured samples add no cyan fringe.
Rgba averageOver(const SDL_Surface& sheet, const SDL_Rect& square, int size, int iconX, int iconY) {
    std::array<double, 4> sum{};
    for (int sy = 0; sy < SamplesPerSide; ++sy) {
        for (int sx = 0; sx < SamplesPerSide; ++sx) {
            const double u = (iconX + (sx + 0.5) / SamplesPerSide) / size;
            const double v = (iconY + (sy + 0.5) / SamplesPerSide) / size;
            const int x = square.x + static_cast<int>(u * square.w);
            const int y = square.y + static_cast<int>(v * square.h);
            if (x < 0 || y < 0 || x >= SpriteWidth || y >= SpriteHeight) {
                continue;
            }
            const Rgba pixel = pixelAt(sheet, x, y);
            if (isKey(pixel)) {
                continue;
            }
            const double alpha = pixel[3] / 255.0;
            for (int c = 0; c < 3; ++c) {
                sum[c] += pixel[c] * alpha;
            }
            sum[3] += alpha;
        }
    }
    if (sum[3] == 0.0) {
        return {0, 0, 0, 0};
    }
    const double samples = SamplesPerSide * SamplesPerSide;
    return {static_cast<Uint8>(std::lround(sum[0] / sum[3])),
            static_cast<Uint8>(std::lround(sum[1] / sum[3])),
            static_cast<Uint8>(std::lround(sum[2] / sum[3])),
            static_cast<Uint8>(std::lround(255.0 * sum[3] / samples))};
}

// The icon at one size; null when SDL cannot make the surface.
Surface drawIcon(const SDL_Surface& sheet, int size) {
    Surface icon(SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32),
                 SDL_FreeSurface);
    if (!icon) {
        return icon;
    }
    const SDL_Rect square = figureSquare(sheet);
    for (int y = 0; y < size; ++y) {
        auto* row =
            static_cast<Uint8*>(icon->pixels) + static_cast<std::ptrdiff_t>(y) * icon->pitch;
        for (int x = 0; x < size; ++x) {
            const Rgba pixel = averageOver(sheet, square, size, x, y);
            std::copy(pixel.begin(), pixel.end(), row + static_cast<std::ptrdiff_t>(x) * 4);
        }
    }
    return icon;
}

using Bytes = std::vector<Uint8>;

// SDL_image writes a PNG through an SDL_RWops; this one appends to a byte vector.
size_t appendToBytes(SDL_RWops* stream, const void* data, size_t size, size_t count) {
    auto* bytes = static_cast<Bytes*>(stream->hidden.unknown.data1);
    const auto* first = static_cast<const Uint8*>(data);
    bytes->insert(bytes->end(), first, first + size * count);
    return count;
}

bool encodePng(SDL_Surface* icon, Bytes& png) {
    SDL_RWops* stream = SDL_AllocRW();
    if (stream == nullptr) {
        return false;
    }
    stream->write = appendToBytes;
    stream->hidden.unknown.data1 = &png;
    const bool saved = IMG_SavePNG_RW(icon, stream, 0) == 0;
    SDL_FreeRW(stream);
    return saved;
}

void putLittleEndian(Bytes& bytes, std::uint32_t value, int byteCount) {
    for (int i = 0; i < byteCount; ++i) {
        bytes.push_back(static_cast<Uint8>(value >> (8 * i)));
    }
}

// A Windows icon file: a header, one directory entry per picture (a size of 256 is written as 0),
// then the pictures themselves, each a whole PNG file.
Bytes iconFile(const std::vector<std::pair<int, Bytes>>& pictures) {
    constexpr std::uint32_t HeaderSize = 6;
    constexpr std::uint32_t EntrySize = 16;
    Bytes file;
    putLittleEndian(file, 0, 2);  // reserved
    putLittleEndian(file, 1, 2);  // an icon, not a cursor
    putLittleEndian(file, pictures.size(), 2);
    auto offset = static_cast<std::uint32_t>(HeaderSize + EntrySize * pictures.size());
    for (const auto& [size, png] : pictures) {
        file.push_back(static_cast<Uint8>(size % 256));
        file.push_back(static_cast<Uint8>(size % 256));
        putLittleEndian(file, 0, 2);   // no palette, reserved
        putLittleEndian(file, 1, 2);   // colour planes
        putLittleEndian(file, 32, 2);  // bits per pixel
        putLittleEndian(file, png.size(), 4);
        putLittleEndian(file, offset, 4);
        offset += static_cast<std::uint32_t>(png.size());
    }
    for (const auto& picture : pictures) {
        file.insert(file.end(), picture.second.begin(), picture.second.end());
    }
    return file;
}

bool endsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

int writeIconFile(const SDL_Surface& sheet, const std::string& sizes, const char* output) {
    std::vector<std::pair<int, Bytes>> pictures;
    std::istringstream list(sizes);
    for (std::string size; std::getline(list, size, ',');) {
        const Surface icon = drawIcon(sheet, std::stoi(size));
        Bytes png;
        if (!icon || !encodePng(icon.get(), png)) {
            std::fprintf(stderr, "%s\n", SDL_GetError());
            return 1;
        }
        pictures.emplace_back(icon->w, std::move(png));
    }
    const Bytes file = iconFile(pictures);
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write\n", output);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SPRITE_SHEET SIZE OUTPUT_PNG\n", argv[0]);
        std::fprintf(stderr, "       %s SPRITE_SHEET SIZE,SIZE,... OUTPUT_ICO\n", argv[0]);
        return 2;
    }
    Surface loaded(IMG_Load(argv[1]), SDL_FreeSurface);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", IMG_GetError());
        return 1;
    }
    Surface sheet(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0),
                  SDL_FreeSurface);
    if (!sheet || sheet->w < SpriteWidth || sheet->h < SpriteHeight) {
        std::fprintf(stderr, "%s: not a sprite sheet\n", argv[1]);
        return 1;
    }
    if (endsWith(argv[3], ".ico")) {
        return writeIconFile(*sheet, argv[2], argv[3]);
    }
    const Surface icon = drawIcon(*sheet, std::stoi(argv[2]));
    if (!icon) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        return 1;
    }
    if (IMG_SavePNG(icon.get(), argv[3]) != 0) {
        std::fprintf(stderr, "%s\n", IMG_GetError());
        return 1;
    }
    return 0;
}

// A plain RGB picture for the generators: hard-edged drawing and a byte-stable PNG writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour the intro keys out: nothing drawn.
constexpr Rgb Cyan{0, 255, 255};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}

    [[nodiscard]] bool contains(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    Rgb& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    [[nodiscard]] const Rgb& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    void plot(int x, int y, Rgb colour) {
        if (contains(x, y)) {
            at(x, y) = colour;
        }
    }
};

// Blends two colours; t from 0 (a) to 1 (b).
Rgb mix(Rgb a, Rgb b, double t);

// Writes an 8-bit palette PNG (at most 256 colours, else truecolour) with fixed zlib settings,
// so the same picture always gives the same bytes. Returns false when the file cannot be written.
bool writePng(const Picture& picture, const std::string& path);

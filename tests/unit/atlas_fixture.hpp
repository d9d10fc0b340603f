// Fixture pictures with one distinct colour per cell, framed by cyan so that the colour key shows.
#pragma once

#include "software_target.hpp"

// Distinct, far from cyan and from the test backgrounds.
inline Rgb cellColour(int index) {
    return {static_cast<Uint8>(20 + index * 4), static_cast<Uint8>(60 + index * 3),
            static_cast<Uint8>(40 + (index % 7) * 20)};
}

// `cells` cells of width x height side by side; cell i is cyan with an inset block of
// cellColour(i), an 8-pixel cyan frame around it. Cells listed in `emptyCells` stay all cyan.
inline SurfacePtr makeCellStrip(int cells, int width, int height,
                                std::initializer_list<int> emptyCells = {}) {
    SurfacePtr strip = makeSurface(cells * width, height, Cyan);
    for (int i = 0; i < cells; ++i) {
        if (std::find(emptyCells.begin(), emptyCells.end(), i) == emptyCells.end()) {
            fillRect(strip.get(), {i * width + 8, 8, width - 16, height - 16}, cellColour(i));
        }
    }
    return strip;
}

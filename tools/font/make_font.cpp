// Draws the glyph atlas font3.png from the type sheet: a sunset-chrome fill in bands, a bevel,
// a dark outline and a drop shadow, hard-edged on cyan.
#include <array>
#include <cstdio>
#include <vector>

#include "../common/picture.hpp"
#include "type_sheet.hpp"

namespace {

constexpr int CellWidth = 64;
constexpr int CellHeight = 128;
constexpr int UnitPixels = 8;
// Equal to OutlineRadius, so the outline starts exactly at the cell's column 0. Plotting clips
// only at the picture's edge, so a smaller value would spill into the cell before.
constexpr int GlyphLeft = 3;
constexpr int GlyphTop = 16;
constexpr int GlyphWidth = GlyphColumns * UnitPixels;
constexpr int GlyphHeight = GlyphRows * UnitPixels;
constexpr int OutlineRadius = 3;
constexpr int ShadowX = 2;  // with the outline, reaches the cell's last column and no further
constexpr int ShadowY = 4;
constexpr int BandPixels = 4;

constexpr Rgb Outline{34, 12, 52};
constexpr Rgb Shadow{12, 4, 22};
constexpr Rgb Highlight{255, 255, 255};

// The fill from the glyph's top to its bottom: a pale sky above the horizon, a warm sea below.
Rgb fillColour(int y) {
    // Rounds y down to the start of its band, so rows 4 to 7 all take the colour of row 4.
    const int band = (y / BandPixels) * BandPixels;
    const double half = GlyphHeight / 2.0;
    if (band < half) {
        // The upper half's last band starts at half - BandPixels, so dividing by that makes the
        // blend reach exactly 1 there. The lower half does the same from its own start.
        return mix({255, 252, 228}, {255, 178, 96}, band / (half - BandPixels));
    }
    return mix({214, 64, 112}, {255, 222, 92}, (band - half) / (half - BandPixels));
}

using Grid = std::array<std::array<char, GlyphColumns>, GlyphRows>;

// The text must hold at least its opening newline. Short or absent rows stay blank; an oversized
// glyph ends the program.
Grid parseGlyph(std::string_view rows) {
    Grid grid{};
    for (auto& row : grid) {
        row.fill(' ');
    }
    rows.remove_prefix(1);  // the newline after the opening of the raw string
    int y = 0;
    while (!rows.empty()) {
        // The last row may lack a newline; find then gives npos, which the minimum turns into the
        // rest of the text.
        const std::size_t end = std::min(rows.find('\n'), rows.size());
        const std::string_view row = rows.substr(0, end);
        if (y >= GlyphRows || row.size() > std::size_t(GlyphColumns)) {
            std::fprintf(stderr, "glyph row %d too big: '%.*s'\n", y, int(row.size()), row.data());
            std::exit(1);
        }
        for (std::size_t x = 0; x < row.size(); ++x) {
            grid[y][x] = row[x];
        }
        rows.remove_prefix(std::min(end + 1, rows.size()));
        ++y;
    }
    return grid;
}

// Units beyond the grid count as empty, and so do half-filled ones.
bool solid(const Grid& grid, int column, int row) {
    return column >= 0 && row >= 0 && column < GlyphColumns && row < GlyphRows &&
           grid[row][column] == '#';
}

// Whether pixel (lx, ly) of a half-filled unit is inside: the half whose edges touch more solid
// neighbours wins; diagonal neighbours break a tie.
bool halfInside(const Grid& grid, int column, int row, int lx, int ly) {
    // An edge neighbour counts 2 and the corner between them 1, so a lone edge (2) beats a lone
    // corner (1).
    const auto score = [&](int dx, int dy) {
        return 2 * (int(solid(grid, column + dx, row)) + int(solid(grid, column, row + dy))) +
               int(solid(grid, column + dx, row + dy));
    };
    const int last = UnitPixels - 1;
    if (grid[row][column] == '/') {
        // With only the right neighbour solid the scores are 2 to 0, so pixel (7, 0) is inside and
        // (0, 0) is not. An even score also goes to the lower half.
        const bool lowerRight = score(1, 1) >= score(-1, -1);
        return lowerRight ? lx + ly >= last : lx + ly <= last;
    }
    const bool lowerLeft = score(-1, 1) >= score(1, -1);
    return lowerLeft ? lx <= ly : lx >= ly;
}

// Expands units to pixels, stored row by row; characters other than '#' and the two slashes leave
// their unit empty.
std::vector<bool> glyphMask(const Grid& grid) {
    std::vector<bool> mask(std::size_t(GlyphWidth) * GlyphHeight, false);
    for (int y = 0; y < GlyphHeight; ++y) {
        for (int x = 0; x < GlyphWidth; ++x) {
            const int column = x / UnitPixels;
            const int row = y / UnitPixels;
            const char unit = grid[row][column];
            mask[y * GlyphWidth + x] =
                unit == '#' || ((unit == '/' || unit == '\\') &&
                                halfInside(grid, column, row, x % UnitPixels, y % UnitPixels));
        }
    }
    return mask;
}

void drawGlyph(Picture& atlas, int cell, const Grid& grid) {
    const std::vector<bool> mask = glyphMask(grid);
    const auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < GlyphWidth && y < GlyphHeight && mask[y * GlyphWidth + x];
    };
    const auto nearGlyph = [&](int x, int y) {
        for (int dy = -OutlineRadius; dy <= OutlineRadius; ++dy) {
            for (int dx = -OutlineRadius; dx <= OutlineRadius; ++dx) {
                // The extra 1 admits offsets such as (3, 1), where 9 + 1 = 10, giving a rounder
                // disc without single-pixel tips; (3, 2), at 13, stays out.
                if (dx * dx + dy * dy <= OutlineRadius * OutlineRadius + 1 &&
                    inside(x + dx, y + dy)) {
                    return true;
                }
            }
        }
        return false;
    };
    const int left = cell * CellWidth + GlyphLeft;
    // No pixel farther out than the radius can be near the glyph, so the scan stops there.
    const int margin = OutlineRadius;
    // Shadow first, then the outline over it, then the fill.
    for (int pass = 0; pass < 2; ++pass) {
        const int shiftX = pass == 0 ? ShadowX : 0;
        const int shiftY = pass == 0 ? ShadowY : 0;
        for (int y = -margin; y < GlyphHeight + margin; ++y) {
            for (int x = -margin; x < GlyphWidth + margin; ++x) {
                if (nearGlyph(x, y)) {
                    atlas.plot(left + x + shiftX, GlyphTop + y + shiftY,
                               pass == 0 ? Shadow : Outline);
                }
            }
        }
    }
    for (int y = 0; y < GlyphHeight; ++y) {
        for (int x = 0; x < GlyphWidth; ++x) {
            if (!inside(x, y)) {
                continue;
            }
            Rgb colour = fillColour(y);
            // Lit from the upper left: pixels within two diagonal steps of that edge are
            // lightened, those near the lower right darkened. In strokes thin enough to be both,
            // the highlight wins.
            if (!inside(x - 2, y - 2)) {
                colour = mix(colour, Highlight, 0.55);
            } else if (!inside(x + 2, y + 2)) {
                colour = mix(colour, Outline, 0.35);
            }
            atlas.plot(left + x, GlyphTop + y, colour);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s font3.png\n", argv[0]);
        return 1;
    }
    Picture atlas(int(TypeSheet.size()) * CellWidth, CellHeight, Cyan);
    for (std::size_t cell = 0; cell < TypeSheet.size(); ++cell) {
        // Cells follow the sheet's order, so a glyph's index fixes its place in the atlas. A glyph
        // that fails to parse exits here, before the output is written.
        drawGlyph(atlas, int(cell), parseGlyph(TypeSheet[cell].rows));
    }
    if (!writePng(atlas, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

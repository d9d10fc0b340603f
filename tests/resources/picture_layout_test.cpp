// The three committed pictures against the layout the intro cuts them by: sizes, exact cyan
// where nothing is drawn, no cyan fringe, something in every cell that is shown.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads the committed PNGs into plain RGB pixels and measures them without running the intro. The
// load function feeds the tests, and drawnPixels and cellPixels cut a picture into full-height
// columns, the cells, which are held against the numbers in the two Sheet constants. The
// KeyedSheet tests run on both sheets, while the later tests compare neighbouring animation frames
// and the luminance of what overlaps on screen. A picture that fails to load comes back empty, so
// tests that index by a sheet's own dimensions assert the width first.
struct Pixel {
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

constexpr Pixel Cyan{0, 255, 255};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
    // Pixels lie row by row: in a picture 3072 wide, (64, 1) is index 3136. Nothing checks bounds,
    // and an x past the width quietly reads the next row.
    [[nodiscard]] const Pixel& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

Image load(const std::string& name) {
    const std::string path = std::string(RESOURCES_DIR) + "/" + name;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> raw(IMG_Load(path.c_str()),
                                                                 SDL_FreeSurface);
    if (!raw) {
        // ADD_FAILURE marks the test failed but lets it run on, so callers receive an image of 0x0
        // without pixels.
        ADD_FAILURE() << path << ": " << IMG_GetError();
        return {};
    }
    // Whatever format the PNG decodes to, RGB24 gives three bytes per pixel in the order r, g, b,
    // which the loop below relies on. Alpha is dropped.
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> rgb(
        SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGB24, 0), SDL_FreeSurface);
    Image image{rgb->w, rgb->h, {}};
    for (int y = 0; y < rgb->h; ++y) {
        // Each row starts from the pitch, since SDL may pad rows beyond three bytes times the
        // width.
        const auto* pixel = static_cast<const Uint8*>(rgb->pixels) + std::ptrdiff_t(y) * rgb->pitch;
        for (int x = 0; x < rgb->w; ++x, pixel += 3) {
            image.pixels.push_back({pixel[0], pixel[1], pixel[2]});
        }
    }
    return image;
}

// A blend of cyan with anything lands this close; our own colours keep well away.
bool nearCyan(const Pixel& p) {
    const int dr = p.r - Cyan.r, dg = p.g - Cyan.g, db = p.b - Cyan.b;
    // Squared distance spares the root. (100, 255, 255) gives 10000, under 22500, so it is near;
    // white gives 65025 and is not. Cyan itself gives 0, so callers must rule it out themselves.
    return dr * dr + dg * dg + db * db < 150 * 150;
}

int drawnPixels(const Image& image, int left, int width) {
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = left; x < left + width; ++x) {
            count += image.at(x, y) == Cyan ? 0 : 1;
        }
    }
    return count;
}

std::vector<Pixel> cellPixels(const Image& image, int left, int width) {
    std::vector<Pixel> cell;
    for (int y = 0; y < image.height; ++y) {
        // Rows are appended top to bottom, so the same index in two cells of equal width is the
        // same place in both drawings.
        const auto row = image.pixels.begin() + std::ptrdiff_t(y) * image.width + left;
        cell.insert(cell.end(), row, row + width);
    }
    return cell;
}

// Cells stand side by side in a single row: cell n starts at x = n * cellWidth and is as tall as
// the picture.
struct Sheet {
    const char* file;
    int width, height;
    int cellWidth;
    std::vector<int> shownCells;  // in the order the intro shows them
    std::vector<int> emptyCells;
    int leastDrawn;  // pixels a shown cell must at least hold
};

void PrintTo(const Sheet& sheet, std::ostream* out) {
    *out << sheet.file;
}

class KeyedSheet : public testing::TestWithParam<Sheet> {
  protected:
    // Once for the whole suite; the plain TESTs below don't use this fixture and so start and quit
    // SDL_image themselves.
    static void SetUpTestSuite() { IMG_Init(IMG_INIT_PNG); }
    static void TearDownTestSuite() { IMG_Quit(); }
};

// Half open: range(2, 13) gives 2 to 12, and from >= to gives nothing.
std::vector<int> range(int from, int to) {
    std::vector<int> values;
    for (int i = from; i < to; ++i) {
        values.push_back(i);
    }
    return values;
}

const Sheet GlyphAtlas{"font3.png", 3072, 128, 64, range(0, 48), {}, 200};
// 2080 / 160 makes 13 cells. Cell 1 stays empty, so the twelve frames are cells 0 and 2 to 12, and
// frame 11 is cell 12.
const Sheet SpriteSheet{"plover2.png",
                        2080,
                        160,
                        160,
                        [] {
                            std::vector<int> cells = range(2, 13);
                            cells.insert(cells.begin(), 0);
                            return cells;
                        }(),
                        {1},
                        1500};

TEST_P(KeyedSheet, HasTheSizeTheIntroCutsItBy) {
    const Image image = load(GetParam().file);
    EXPECT_EQ(image.width, GetParam().width);
    EXPECT_EQ(image.height, GetParam().height);
}

TEST_P(KeyedSheet, IsExactCyanOrClearlyNotCyan) {
    const Image image = load(GetParam().file);
    int fringe = 0;
    for (const Pixel& p : image.pixels) {
        fringe += (nearCyan(p) && !(p == Cyan)) ? 1 : 0;
    }
    EXPECT_EQ(fringe, 0) << "pixels close to the key colour survive the key as a halo";
    // Also catches a picture with no key colour at all, which would pass the fringe check with a
    // count of 0.
    EXPECT_GT(std::count(image.pixels.begin(), image.pixels.end(), Cyan), 0);
}

TEST_P(KeyedSheet, EveryShownCellHoldsADrawingAndDistinctFromTheOthers) {
    const Sheet& sheet = GetParam();
    const Image image = load(sheet.file);
    // Must stop the test here: in a narrower or empty image the cell offsets below would read
    // outside the pixels.
    ASSERT_EQ(image.width, sheet.width);
    std::set<std::vector<std::tuple<int, int, int>>> seen;
    for (int cell : sheet.shownCells) {
        EXPECT_GE(drawnPixels(image, cell * sheet.cellWidth, sheet.cellWidth), sheet.leastDrawn)
            << "cell " << cell;
        // The set needs an ordering and Pixel only has equality, so the cell is rewritten as
        // tuples.
        std::vector<std::tuple<int, int, int>> key;
        for (const Pixel& p : cellPixels(image, cell * sheet.cellWidth, sheet.cellWidth)) {
            key.emplace_back(p.r, p.g, p.b);
        }
        EXPECT_TRUE(seen.insert(key).second) << "cell " << cell << " repeats an earlier cell";
    }
    for (int cell : sheet.emptyCells) {
        EXPECT_EQ(drawnPixels(image, cell * sheet.cellWidth, sheet.cellWidth), 0)
            << "cell " << cell << " is never shown and must stay cyan";
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, KeyedSheet, testing::Values(GlyphAtlas, SpriteSheet),
                         [](const auto& info) {
                             // Compares pointers, not text; it works because the parameter is a
                             // copy of the Sheet and keeps the same file pointer.
                             return std::string(info.param.file == GlyphAtlas.file ? "GlyphAtlas"
                                                                                   : "SpriteSheet");
                         });

// The step from frame 11 back to frame 0 is no bigger than the steps within the stride.
TEST(SpriteAnimation, LoopsWithoutAJump) {
    IMG_Init(IMG_INIT_PNG);
    const Image image = load(SpriteSheet.file);
    IMG_Quit();
    ASSERT_EQ(image.width, SpriteSheet.width);
    std::vector<int> steps;
    const std::vector<int>& cells = SpriteSheet.shownCells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto a = cellPixels(image, cells[i] * 160, 160);
        // The modulo pairs the last frame with the first, so the final step, cell 12 to cell 0, is
        // the wrap.
        const auto b = cellPixels(image, cells[(i + 1) % cells.size()] * 160, 160);
        int changed = 0;
        for (std::size_t p = 0; p < a.size(); ++p) {
            changed += a[p] == b[p] ? 0 : 1;
        }
        steps.push_back(changed);
    }
    // Taken before the sort, which loses the order of the steps.
    const int wrap = steps.back();
    std::sort(steps.begin(), steps.end());
    EXPECT_GT(steps.front(), 0) << "two neighbouring frames are the same picture";
    // With twelve steps, index 6 is the upper median, the wrap itself included. A median of 300
    // changed pixels allows a wrap of up to 600.
    EXPECT_LE(wrap, 2 * steps[steps.size() / 2]) << "frame 11 does not lead into frame 0";
}

TEST(Background, LoadsAsAPictureOfItsOwn) {
    IMG_Init(IMG_INIT_PNG);
    const Image image = load("rosa.png");
    IMG_Quit();
    EXPECT_GE(image.width, 16);
    EXPECT_GE(image.height, 9);
    std::set<std::tuple<int, int, int>> colours;
    for (const Pixel& p : image.pixels) {
        colours.emplace(p.r, p.g, p.b);
    }
    EXPECT_GT(colours.size(), 16u) << "a flat or nearly flat picture";
}

double luminance(const Pixel& p) {
    // The weights add up to 1, so the result stays within 0 to 255. They are applied to the stored
    // values as they are, without undoing gamma.
    return 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b;
}

// Luminance below which the given share of the drawn pixels lie.
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    // The index is cut down to a whole number: 101 values at 0.98 give index 98 of the sorted
    // list.
    return values.empty() ? 0 : values[std::size_t(share * static_cast<double>(values.size() - 1))];
}

std::vector<double> drawnLuminances(const Image& image) {
    std::vector<double> out;
    for (const Pixel& p : image.pixels) {
        // The key colour has a luminance of about 201 and would swamp the figures for the ink.
        if (!(p == Cyan)) {
            out.push_back(luminance(p));
        }
    }
    return out;
}

// The part of the stretched background that lands in a window rectangle.
std::vector<double> backgroundUnder(const Image& background, int left, int top, int right,
                                    int bottom) {
    std::vector<double> out;
    // Window coordinates on a 1920x1080 screen become picture pixels: at a height of 540, rows 170
    // to 360 become 85 to 180, the last excluded.
    for (int y = top * background.height / 1080; y < bottom * background.height / 1080; ++y) {
        for (int x = left * background.width / 1920; x < right * background.width / 1920; ++x) {
            out.push_back(luminance(background.at(x, y)));
        }
    }
    return out;
}

// The light glyphs ride over a dark sky, stars aside; the plovers' dark outline stands off
// the flat they wade on.
TEST(Background, KeepsTheTextBandAndTheSpriteRowReadable) {
    IMG_Init(IMG_INIT_PNG);
    const Image background = load("rosa.png");
    const Image glyphs = load(GlyphAtlas.file);
    const Image sprites = load(SpriteSheet.file);
    IMG_Quit();
    // An empty background would give a sky luminance of 0 and pass the first comparison for
    // nothing.
    ASSERT_FALSE(background.pixels.empty());

    const double glyphBody = percentile(drawnLuminances(glyphs), 0.5);
    // The 98th percentile leaves the brightest fiftieth of the band, the stars, out of the
    // comparison.
    const double skyBright = percentile(backgroundUnder(background, 0, 170, 1920, 360), 0.98);
    EXPECT_LE(skyBright, glyphBody - 80)
        << "glyphs at " << glyphBody << ", sky up to " << skyBright;

    // The darkest twentieth of the sprites' ink stands for the outline; a median would measure the
    // plumage instead.
    const double outlineDark = percentile(drawnLuminances(sprites), 0.05);
    const double flat = percentile(backgroundUnder(background, 380, 600, 1440, 760), 0.5);
    std::printf("luminance: glyphs %.0f over sky up to %.0f; outline %.0f over ground %.0f\n",
                glyphBody, skyBright, outlineDark, flat);
    EXPECT_GE(flat - outlineDark, 40) << "outline at " << outlineDark << ", ground at " << flat;
}

}  // namespace

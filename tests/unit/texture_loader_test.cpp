// loadPNG against a software renderer: what the colour key hides, which files load, and the
// fatal path with the library's own error text.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "panic.hpp"
#include "software_target.hpp"
#include "temporary_folder.hpp"
#include "texture_loader.hpp"

namespace {

// The target is painted with this before each drawing, so a pixel that reads back magenta is one
// the texture left untouched.
constexpr Rgb Magenta{255, 0, 255};
// One green level short of cyan, to show whether the key matches exactly or with some slack.
constexpr Rgb NearCyan{0, 254, 255};
constexpr Rgb Red{200, 0, 0};

// Loads `path`, copies it unscaled to the top-left of a magenta target, and reads back a row.
std::vector<Rgb> drawnRow(const std::string& path, bool setColorKey, int width) {
    SoftwareTarget target(8, 8);
    target.clear(Magenta);
    // Declared after the target and so destroyed before it: the renderer this texture belongs to
    // must still exist at that point.
    const TexturePtr texture(loadPNG(target.renderer.get(), path.c_str(), setColorKey));
    // The whole texture is fitted into this rectangle, so the copy is one to one only when the
    // picture is exactly `width` by 1.
    const SDL_Rect destination{0, 0, width, 1};
    SDL_RenderCopy(target.renderer.get(), texture.get(), nullptr, &destination);
    std::vector<Rgb> row;
    row.reserve(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        row.push_back(target.pixel(x, 0));
    }
    return row;
}

SurfacePtr trueColourRow() {
    SurfacePtr picture = makeSurface(3, 1, Cyan);
    fillRect(picture.get(), {1, 0, 1, 1}, NearCyan);
    fillRect(picture.get(), {2, 0, 1, 1}, Red);
    return picture;
}

// Three pixels in a row, in `format` of `depth` bits a pixel, left for the case to fill.
SurfacePtr rowOfThree(int depth, Uint32 format) {
    SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, 3, 1, depth, format));
    if (!picture) {
        throw std::runtime_error(SDL_GetError());
    }
    return picture;
}

TEST(LoadPng, KeyHidesExactCyanOnlyAndOnlyWhenAsked) {
    TemporaryFolder folder;
    const std::string path = folder.file("row.png");
    savePng(trueColourRow().get(), path);

    // With the key, only pixel 0 gives way to the backdrop, and a green of 254 is enough to keep
    // pixel 1; without it, cyan is drawn like any other colour.
    EXPECT_EQ(drawnRow(path, true, 3), (std::vector<Rgb>{Magenta, NearCyan, Red}));
    EXPECT_EQ(drawnRow(path, false, 3), (std::vector<Rgb>{Cyan, NearCyan, Red}));
}

TEST(LoadPng, KeyAppliesToAPictureWithItsOwnAlphaChannel) {
    TemporaryFolder folder;
    const std::string path = folder.file("alpha.png");
    const SurfacePtr picture = rowOfThree(32, SDL_PIXELFORMAT_RGBA32);
    const auto put = [&](int x, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
        const SDL_Rect at{x, 0, 1, 1};
        SDL_FillRect(picture.get(), &at, SDL_MapRGBA(picture->format, r, g, b, a));
    };
    put(0, 0, 255, 255, 255);  // opaque cyan: the key value is mapped fully opaque
    put(1, 200, 0, 0, 255);    // opaque red
    put(2, 200, 0, 0, 0);      // red made invisible by the picture's own alpha
    savePng(picture.get(), path);

    EXPECT_EQ(drawnRow(path, true, 3), (std::vector<Rgb>{Magenta, Red, Magenta}));
}

TEST(LoadPng, KeyOnAPalettedPictureHidesThePaletteEntryNearestToCyan) {
    TemporaryFolder folder;
    const std::string path = folder.file("paletted.png");
    const SurfacePtr picture = rowOfThree(8, SDL_PIXELFORMAT_INDEX8);
    const std::array<SDL_Color, 3> palette{{{0, 0, 0, 255}, {0, 200, 200, 255}, {200, 0, 0, 255}}};
    SDL_SetPaletteColors(picture->format->palette, palette.data(), 0, 3);
    auto* pixels = static_cast<Uint8*>(picture->pixels);
    pixels[0] = 1;  // teal, the nearest entry to cyan though not cyan itself
    pixels[1] = 2;
    pixels[2] = 0;
    savePng(picture.get(), path);

    const SurfacePtr decoded(IMG_Load(path.c_str()));
    ASSERT_TRUE(decoded && decoded->format->palette) << "fixture should decode as paletted";

    EXPECT_EQ(drawnRow(path, true, 3), (std::vector<Rgb>{Magenta, Red, Rgb{0, 0, 0}}));
}

TEST(LoadPng, ReadsAnyPictureFormatByItsContent) {
    TemporaryFolder folder;
    const std::string path = folder.file("actually-a-bitmap.png");
    // BMP data under a .png name: a loader that went by the extension would fail here.
    ASSERT_EQ(SDL_SaveBMP(trueColourRow().get(), path.c_str()), 0);

    EXPECT_EQ(drawnRow(path, true, 3), (std::vector<Rgb>{Magenta, NearCyan, Red}));
}

struct BrokenFile {
    const char* name;
    std::size_t keptBytes;      // of a valid PNG; SIZE_MAX: no file at all
    std::string_view appended;  // bytes written after the kept ones
};

// A failure tells what the file held; the case's name is in the test's name already.
void PrintTo(const BrokenFile& file, std::ostream* out) {
    if (file.keptBytes == SIZE_MAX) {
        *out << "no file at all";
    } else if (file.keptBytes == 0 && file.appended.empty()) {
        *out << "an empty file";
    } else {
        *out << "the first " << file.keptBytes << " bytes of a valid PNG";
    }
    if (!file.appended.empty()) {
        *out << ", then " << testing::PrintToString(std::string(file.appended));
    }
}

class LoadPngFailure : public testing::TestWithParam<BrokenFile> {};

TEST_P(LoadPngFailure, PanicsWithTheLibrarysErrorText) {
    TemporaryFolder folder;
    const std::string valid = folder.file("valid.png");
    savePng(makeSurface(64, 64, Red).get(), valid);
    const std::string path = folder.file("broken.png");
    // The missing case writes nothing, so `path` names no file. Otherwise the vector is sized to
    // the kept bytes, which makes 0 a real but empty file, and the appended bytes follow them.
    if (GetParam().keptBytes != SIZE_MAX) {
        std::ifstream in(valid, std::ios::binary);
        std::vector<char> bytes(GetParam().keptBytes);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.insert(bytes.end(), GetParam().appended.begin(), GetParam().appended.end());
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    SoftwareTarget target(8, 8);
    // Clears text left by earlier calls, which could otherwise pass for this failure's message.
    SDL_ClearError();
    try {
        loadPNG(target.renderer.get(), path.c_str(), true);
        FAIL() << "loadPNG returned for " << GetParam().name;
    } catch (const Panic& panic) {
        EXPECT_STREQ(panic.what(), SDL_GetError());
        // Two empty strings would satisfy the comparison above, so there must also be some text.
        EXPECT_STRNE(panic.what(), "");
    }
}

// Cut just after an ancillary chunk's header: SDL_image alone would spin on this for ever.
constexpr std::string_view CutGammaChunk{"\0\0\0\x04gAMA", 8};

// 33 bytes are the 8-byte PNG signature and the 25-byte IHDR chunk. The last case adds a gAMA
// header after them that announces 4 bytes of data, and the file ends there.
INSTANTIATE_TEST_SUITE_P(Files, LoadPngFailure,
                         testing::Values(BrokenFile{"Missing", SIZE_MAX, {}},
                                         BrokenFile{"Empty", 0, {}},
                                         BrokenFile{"SignatureOnly", 8, {}},
                                         BrokenFile{"HeaderOnly", 33, {}},
                                         BrokenFile{"CutInImageData", 60, {}},
                                         BrokenFile{"CutInAncillaryChunk", 33, CutGammaChunk}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadPng, PanicsWhenTheTextureCannotBeMade) {
    TemporaryFolder folder;
    const std::string path = folder.file("valid.png");
    savePng(makeSurface(4, 4, Red).get(), path);
    try {
        // The file itself is valid, so the failure has to come from making a texture without a
        // renderer.
        loadPNG(nullptr, path.c_str(), false);
        FAIL() << "loadPNG returned without a renderer";
    } catch (const Panic& panic) {
        EXPECT_STREQ(panic.what(), SDL_GetError());
        EXPECT_STRNE(panic.what(), "");
    }
}

}  // namespace

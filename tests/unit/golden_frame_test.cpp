// One whole pass as a picture: the intro's pass 300 (the greeting on its wave, the plovers, the
// background), drawn by the core on its offscreen target, against tests/golden/pass-300.png. A
// change to how the scene looks shows here, pixel for pixel. On a mismatch the test writes what it
// drew and a picture of the differences into the build tree and says where; only
// MARSH_WALTZ_UPDATE_GOLDEN=1 rewrites the committed picture, for a change made on purpose.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "lifecycle.hpp"
#include "software_target.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int GoldenPass = 300;
const fs::path Golden = fs::path(GOLDEN_DIR) / "pass-300.png";
const fs::path Output = GOLDEN_OUTPUT_DIR;

bool updating() {
    const char* update = std::getenv("MARSH_WALTZ_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

// The pass as the core draws it on the offscreen target, with the committed resources; silent, as
// the picture does not depend on the music.
SurfacePtr drawPass(int wanted) {
    const fs::path before = fs::current_path();
    fs::current_path(SOURCE_ROOT);
    SurfacePtr frame;
    {
        const Edition offscreen{.setUp = {.target = Target::OffscreenSurface, .music = false}};
        Intro intro(offscreen);
        while (!setUpNextStep(intro)) {
        }
        for (int pass = 0; pass <= wanted; ++pass) {
            runPass(intro);
        }
        frame.reset(SDL_ConvertSurfaceFormat(intro.scene.offscreen, SDL_PIXELFORMAT_RGB888, 0));
    }
    fs::current_path(before);
    return frame;
}

// A picture read from a PNG, in the same format as the drawn pass; null when there is none.
SurfacePtr loadPicture(const fs::path& path) {
    const SurfacePtr loaded(IMG_Load(path.c_str()));
    if (!loaded) {
        return nullptr;
    }
    return SurfacePtr(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB888, 0));
}

Uint32 pixelAt(const SDL_Surface* surface, int x, int y) {
    Uint32 value = 0;
    std::memcpy(&value,
                static_cast<const Uint8*>(surface->pixels) +
                    static_cast<std::ptrdiff_t>(y) * surface->pitch +
                    static_cast<std::ptrdiff_t>(x) * 4,
                4);
    return value & 0xFFFFFF;
}

struct Comparison {
    long differing = 0;
    int firstX = -1;
    int firstY = -1;
    SurfacePtr difference;  // the expected picture dimmed, each differing pixel bright magenta
};

Comparison compare(const SDL_Surface* expected, const SDL_Surface* actual) {
    Comparison result;
    result.difference.reset(
        SDL_CreateRGBSurfaceWithFormat(0, actual->w, actual->h, 32, SDL_PIXELFORMAT_RGB888));
    auto* out = static_cast<Uint8*>(result.difference->pixels);
    for (int y = 0; y < actual->h; ++y) {
        for (int x = 0; x < actual->w; ++x) {
            const Uint32 want = pixelAt(expected, x, y);
            const Uint32 got = pixelAt(actual, x, y);
            Uint32 shown = (want >> 2) & 0x3F3F3F;
            if (want != got) {
                shown = 0xFF00FF;
                if (result.differing++ == 0) {
                    result.firstX = x;
                    result.firstY = y;
                }
            }
            std::memcpy(out + static_cast<std::ptrdiff_t>(y) * result.difference->pitch +
                            static_cast<std::ptrdiff_t>(x) * 4,
                        &shown, 4);
        }
    }
    return result;
}

std::string hex(Uint32 colour) {
    std::ostringstream text;
    text << '#' << std::hex << std::uppercase << std::setw(6) << std::setfill('0') << colour;
    return text.str();
}

TEST(GoldenFrame, PassThreeHundredIsTheCommittedPicturePixelForPixel) {
    const SurfacePtr actual = drawPass(GoldenPass);
    ASSERT_TRUE(actual) << SDL_GetError();
    const std::string howToUpdate =
        "If the scene was changed on purpose, look at the pictures, then rewrite the golden one "
        "with MARSH_WALTZ_UPDATE_GOLDEN=1 bash scripts/test.sh -R GoldenFrame and commit it";

    if (updating()) {
        savePng(actual.get(), Golden.string());
        std::cout << "rewrote " << Golden.string() << " (" << fs::file_size(Golden)
                  << " bytes); commit it\n";
        return;
    }

    const SurfacePtr expected = loadPicture(Golden);
    ASSERT_TRUE(expected) << "cannot read " << Golden.string() << ": " << IMG_GetError()
                          << "; make it with MARSH_WALTZ_UPDATE_GOLDEN=1 bash scripts/test.sh -R "
                             "GoldenFrame and commit it";
    ASSERT_EQ(expected->w, actual->w);
    ASSERT_EQ(expected->h, actual->h);

    const Comparison comparison = compare(expected.get(), actual.get());
    if (comparison.differing == 0) {
        return;
    }
    fs::create_directories(Output);
    const fs::path actualFile = Output / "pass-300-actual.png";
    const fs::path differenceFile = Output / "pass-300-difference.png";
    savePng(actual.get(), actualFile.string());
    savePng(comparison.difference.get(), differenceFile.string());
    ADD_FAILURE() << comparison.differing << " pixels of pass " << GoldenPass << " differ from "
                  << Golden.string() << ", the first at x " << comparison.firstX << ", y "
                  << comparison.firstY << " (expected "
                  << hex(pixelAt(expected.get(), comparison.firstX, comparison.firstY))
                  << ", drawn " << hex(pixelAt(actual.get(), comparison.firstX, comparison.firstY))
                  << "). The pass as drawn: " << actualFile.string()
                  << "; the differences in magenta over the expected picture dimmed: "
                  << differenceFile.string() << ". " << howToUpdate << ".";
}

}  // namespace

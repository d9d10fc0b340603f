// Says whether a screendump (the PPM that qemu's `screendump` writes) shows the intro's scene: the
// background stretched over the whole 1920 x 1080 screen and the four sprites in one frame. The
// greeting is not asked for: under emulation it arrives minutes after the start.
// Usage: screendump_scene RESOURCES DUMP.ppm KEPT.png   exit 0: the scene; 1: not (yet); 2: error
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "scene_check.hpp"

namespace {

Screenshot readPpm(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Screenshot screenshot;
    file >> magic >> screenshot.width >> screenshot.height >> maximum;
    file.get();
    if (!file || magic != "P6" || maximum != 255 || screenshot.width <= 0 ||
        screenshot.height <= 0) {
        throw std::runtime_error(path + " is not a binary PPM with 8-bit channels");
    }
    const auto count = static_cast<std::size_t>(screenshot.width) * screenshot.height;
    std::string bytes(count * 3, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error(path + " ends before its last pixel");
    }
    screenshot.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto channel = [&](std::size_t offset) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i * 3 + offset]));
        };
        screenshot.pixels[i] = channel(0) << 16U | channel(1) << 8U | channel(2);
    }
    return screenshot;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: screendump_scene RESOURCES DUMP.ppm KEPT.png\n";
        return 2;
    }
    try {
        const Screenshot screenshot = readPpm(argv[2]);
        std::cout << screenshot.width << "x" << screenshot.height;
        if (screenshot.width != Unscaled.width || screenshot.height != Unscaled.height) {
            std::cout << ": not the intro's mode\n";
            return 1;
        }
        const SceneReport scene = SceneCheck(argv[1]).inspect(screenshot);
        bool sprites = true;
        for (const SpriteMatch& sprite : scene.sprites) {
            sprites = sprites && sprite.frame == scene.sprites[0].frame &&
                      sprite.inkShare >= 0.99 && sprite.keyedShare >= 0.99;
        }
        std::cout << ": background " << scene.backgroundMismatches << " of "
                  << scene.backgroundSamples << " points wrong, sprite 1 frame "
                  << scene.sprites[0].frame << " ink " << scene.sprites[0].inkShare << " keyed "
                  << scene.sprites[0].keyedShare << (sprites ? ", all four alike" : "") << "\n";
        const bool shown =
            scene.backgroundSamples > 0 && scene.backgroundMismatches == 0 && sprites;
        if (!shown) {
            savePicture(screenshot, argv[3]);
        }
        return shown ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
}

// The committed module played the way the intro plays it, through SDL's disk audio driver,
// and judged by its levels: audible, never clipped, longer than a minute, no gap at the loop.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 22050;
constexpr double RenderSeconds = 150;  // more than two laps of the module
constexpr int WindowFrames = Rate / 10;

struct Rendering {
    bool loaded = false;
    Mix_MusicType type = MUS_NONE;
    std::vector<std::int16_t> samples;  // interleaved stereo
};

// Runs the intro's own audio set-up with the disk driver writing as fast as it can.
Rendering render() {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("marsh-waltz-audio-" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);

    Rendering result;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        ADD_FAILURE() << SDL_GetError();
        return result;
    }
    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) < 0) {
        ADD_FAILURE() << SDL_GetError();
        SDL_Quit();
        return result;
    }
    EXPECT_EQ(Mix_Init(MIX_INIT_MOD) & MIX_INIT_MOD, MIX_INIT_MOD) << SDL_GetError();
    Mix_Music* music = Mix_LoadMUS(RESOURCE_DIR "/quietharbour.xm");
    result.loaded = music != nullptr;
    if (music) {
        result.type = Mix_GetMusicType(music);
        // The device has been writing silence since it opened, at many times real time; the
        // music starts within a chunk of where the file stands now.
        std::error_code error;
        EXPECT_NE(Mix_PlayMusic(music, -1), -1) << SDL_GetError();
        const std::uintmax_t wanted = std::filesystem::file_size(file, error) + 4 * 4096 +
                                      std::uintmax_t(RenderSeconds * Rate) * 4;
        for (int waited = 0; waited < 60000; waited += 10) {
            if (std::filesystem::file_size(file, error) >= wanted) {
                break;
            }
            SDL_Delay(10);
        }
        Mix_FreeMusic(music);
    } else {
        ADD_FAILURE() << SDL_GetError();
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();

    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    result.samples.resize(std::size_t(in.tellg()) / 2);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(result.samples.data()),
            std::streamsize(result.samples.size() * 2));
    std::filesystem::remove(file);
    // Start the clock at the music's first sound, on a whole stereo frame.
    const auto first = std::find_if(result.samples.begin(), result.samples.end(),
                                    [](std::int16_t s) { return s != 0; });
    result.samples.erase(result.samples.begin(),
                         result.samples.begin() + (first - result.samples.begin()) / 2 * 2);
    return result;
}

const Rendering& rendering() {
    static const Rendering once = render();
    return once;
}

// Root mean square level of each tenth of a second, both channels together.
std::vector<double> levels(const std::vector<std::int16_t>& samples) {
    std::vector<double> out;
    for (std::size_t start = 0; start + 2 * WindowFrames <= samples.size();
         start += 2 * WindowFrames) {
        double sum = 0;
        for (std::size_t i = start; i < start + 2 * WindowFrames; ++i) {
            sum += double(samples[i]) * samples[i];
        }
        out.push_back(std::sqrt(sum / (2 * WindowFrames)));
    }
    return out;
}

double dbfs(double level) {
    return 20 * std::log10(std::max(level, 1.0) / 32768);
}

TEST(Music, LoadsAsATrackerModuleWithTheIntrosSetUp) {
    EXPECT_TRUE(rendering().loaded);
    EXPECT_EQ(rendering().type, MUS_MOD);
    EXPECT_GE(rendering().samples.size(), std::size_t(RenderSeconds * Rate) * 2);
}

TEST(Music, IsAudibleAndNeverClipped) {
    const std::vector<std::int16_t>& samples = rendering().samples;
    ASSERT_FALSE(samples.empty());
    int peak = 0;
    std::size_t railed = 0;
    double sum = 0;
    for (std::int16_t s : samples) {
        peak = std::max(peak, std::abs(int(s)));
        railed += (s >= 32767 || s <= -32768) ? 1 : 0;
        sum += double(s) * s;
    }
    const double rms = std::sqrt(sum / samples.size());
    std::printf("music: peak %.1f dBFS, rms %.1f dBFS over %.0f s\n", dbfs(peak), dbfs(rms),
                samples.size() / 2.0 / Rate);
    EXPECT_EQ(railed, 0u);
    EXPECT_LT(peak, 32000);
    EXPECT_GT(dbfs(rms), -30.0);
}

// No tenth of a second falls silent, the turn from the end back to the start included.
TEST(Music, HasNoGapAnywhereAcrossTheLoop) {
    const std::vector<double> windows = levels(rendering().samples);
    ASSERT_GT(windows.size(), 100u);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_GT(dbfs(windows[i]), -45.0) << "near-silence at " << i / 10.0 << " s";
    }
}

// The level curve of the opening comes back only after a whole lap, and that lap is over a
// minute long.
TEST(Music, RepeatsOnlyAfterMoreThanAMinute) {
    const std::vector<double> windows = levels(rendering().samples);
    constexpr std::size_t Span = 100;  // ten seconds
    constexpr std::size_t Skip = 10;
    ASSERT_GT(windows.size(), 1400u);
    const auto distance = [&](std::size_t lag) {
        double sum = 0, scale = 0;
        for (std::size_t i = Skip; i < Skip + Span; ++i) {
            sum += std::abs(windows[i] - windows[i + lag]);
            scale += windows[i];
        }
        return sum / scale;
    };
    std::size_t lap = 0;
    for (std::size_t lag = 20; lag + Skip + Span < windows.size() && lap == 0; ++lag) {
        if (distance(lag) < 0.03) {
            lap = lag;
        }
    }
    std::printf("music: repeats after %.1f s\n", lap / 10.0);
    EXPECT_GE(lap, 600u);
}

}  // namespace

// The committed module played the way the intro plays it, through SDL's disk audio driver,
// and judged by its levels: audible, never clipped, longer than a minute, no gap at the loop.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mix_format.hpp"
#include "temporary_folder.hpp"

namespace {

// Sample frames a second, for counting samples.
constexpr std::size_t Rate = MixRate;
constexpr double RenderSeconds = 150;  // more than two laps of the module

struct Rendering {
    bool loaded = false;
    Mix_MusicType type = MUS_NONE;
    std::vector<MixSample> samples;  // interleaved stereo
};

// Runs the intro's own audio set-up with the disk driver writing as fast as it can.
Rendering render() {
    const TemporaryFolder scratch;
    const std::filesystem::path file = scratch.path() / "music.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);

    Rendering result;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        ADD_FAILURE() << SDL_GetError();
        return result;
    }
    if (Mix_OpenAudio(MixRate, MixSampleFormat, MixChannels, MixBufferFrames) < 0) {
        ADD_FAILURE() << SDL_GetError();
        SDL_Quit();
        return result;
    }
    EXPECT_EQ(Mix_Init(MIX_INIT_MOD) & MIX_INIT_MOD, MIX_INIT_MOD) << SDL_GetError();
    Mix_Music* music = Mix_LoadMUS(RESOURCES_DIR "/quietharbour.xm");
    result.loaded = music != nullptr;
    if (music) {
        result.type = Mix_GetMusicType(music);
        // The device has been writing silence since it opened, at many times real time; the
        // music starts within a chunk of where the file stands now.
        std::error_code error;
        EXPECT_NE(Mix_PlayMusic(music, -1), -1) << SDL_GetError();
        const std::uintmax_t wanted = std::filesystem::file_size(file, error) +
                                      std::uintmax_t{4} * 4096 +
                                      std::uintmax_t(RenderSeconds * MixRate) * 4;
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
    // Keep only the music: the device writes silence before it starts and after it is freed.
    const auto sounding = [](MixSample s) { return s != 0; };
    const auto last = std::find_if(result.samples.rbegin(), result.samples.rend(), sounding);
    result.samples.resize((result.samples.size() - (last - result.samples.rbegin()) + 1) / 2 * 2);
    const auto first = std::find_if(result.samples.begin(), result.samples.end(), sounding);
    result.samples.erase(result.samples.begin(),
                         result.samples.begin() + (first - result.samples.begin()) / 2 * 2);
    return result;
}

const Rendering& rendering() {
    static const Rendering Once = render();
    return Once;
}

// Root mean square level of each window of `frames`, both channels together.
std::vector<double> levels(const std::vector<MixSample>& samples, std::size_t frames) {
    std::vector<double> out;
    for (std::size_t start = 0; start + 2 * frames <= samples.size(); start += 2 * frames) {
        double sum = 0;
        for (std::size_t i = start; i < start + 2 * frames; ++i) {
            sum += double(samples[i]) * samples[i];
        }
        out.push_back(std::sqrt(sum / static_cast<double>(2 * frames)));
    }
    return out;
}

double dbfs(double level) {
    return 20 * std::log10(std::max(level, 1.0) / 32768);
}

TEST(Music, LoadsAsATrackerModuleWithTheIntrosSetUp) {
    EXPECT_TRUE(rendering().loaded);
    EXPECT_EQ(rendering().type, MUS_MOD);
    EXPECT_GE(rendering().samples.size(), std::size_t(RenderSeconds * MixRate) * 2);
}

TEST(Music, IsAudibleAndNeverClipped) {
    const std::vector<MixSample>& samples = rendering().samples;
    ASSERT_FALSE(samples.empty());
    int peak = 0;
    std::size_t railed = 0;
    double sum = 0;
    for (MixSample s : samples) {
        peak = std::max(peak, std::abs(int(s)));
        railed += (s >= 32767 || s <= -32768) ? 1 : 0;
        sum += double(s) * s;
    }
    const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    std::printf("music: peak %.1f dBFS, rms %.1f dBFS over %.0f s\n", dbfs(peak), dbfs(rms),
                static_cast<double>(samples.size()) / 2.0 / MixRate);
    EXPECT_EQ(railed, 0u);
    EXPECT_LT(peak, 32000);
    EXPECT_GT(dbfs(rms), -30.0);
}

// Nothing falls silent, the turn from the end back to the start included: no run of digital
// silence longer than 10 ms, no tenth of a second below -45 dBFS.
TEST(Music, HasNoGapAnywhereAcrossTheLoop) {
    const std::vector<MixSample>& samples = rendering().samples;
    std::size_t run = 0, longest = 0;
    for (std::size_t frame = 0; frame + 1 < samples.size(); frame += 2) {
        run = (samples[frame] == 0 && samples[frame + 1] == 0) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, std::size_t(Rate / 100)) << "frames of silence in a row";

    const std::vector<double> windows = levels(samples, Rate / 10);
    ASSERT_GT(windows.size(), 100u);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_GT(dbfs(windows[i]), -45.0)
            << "near-silence at " << static_cast<double>(i) / 10.0 << " s";
    }
}

// A second of the opening comes back, sample for sample, only after a whole lap, and that
// lap is over a minute long.
TEST(Music, RepeatsOnlyAfterMoreThanAMinute) {
    const std::vector<MixSample>& samples = rendering().samples;
    constexpr std::size_t From = Rate * 5 * 2;  // five seconds in
    constexpr std::size_t Span = 2 * Rate;      // one second, both channels
    ASSERT_GT(samples.size(), From + Span + Rate * 80 * 2);
    double loudness = 0;
    for (std::size_t i = From; i < From + Span; ++i) {
        loudness += std::abs(double(samples[i]));
    }
    const auto repeatsAt = [&](std::size_t lag) {
        for (std::size_t probe = 0; probe < Span; probe += Span / 16) {
            if (std::abs(samples[From + probe] - samples[From + lag + probe]) > 64) {
                return false;
            }
        }
        double difference = 0;
        for (std::size_t i = From; i < From + Span; ++i) {
            difference += std::abs(double(samples[i]) - samples[i + lag]);
        }
        return difference < 0.02 * loudness;
    };
    std::size_t lap = 0;
    for (std::size_t lag = 2 * Rate; From + lag + Span < samples.size() && lap == 0; lag += 2) {
        lap = repeatsAt(lag) ? lag / 2 : 0;
    }
    std::printf("music: repeats after %.3f s\n", double(lap) / MixRate);
    EXPECT_GE(lap, std::size_t(60 * Rate));
}

}  // namespace

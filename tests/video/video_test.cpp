// The video edition run as its users run it, checked with Debian's ffmpeg and ffprobe: its frames
// are the intro's own passes, its sound the desktop intro's own recording, its MP4 what video sites
// and players expect, and every way it can fail leaves no process, no partial file and the earlier
// file unharmed.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.hpp"
#include "damaged_resources.hpp"
#include "lifecycle.hpp"
#include "mix_format.hpp"
#include "temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ctest runs each case in a program of its own and gives it 300 s: every wait of the case ends
// before that, so that a stuck one is reported by the test itself.
[[maybe_unused]] const bool Budgeted = (limitEveryWaitTo(std::chrono::seconds(270)), true);

const fs::path SourceRoot = SOURCE_ROOT;
constexpr const char* Video = VIDEO_BINARY;
constexpr const char* Desktop = DESKTOP_BINARY;
constexpr int Width = 1920, Height = 1080;
constexpr std::size_t FrameBytes = std::size_t(Width) * Height * 4;

// 0.75 s: 45 frames, an odd count, so 16537.5 samples' worth, of which 16537 belong to the video.
constexpr const char* ShortSeconds = "0.75";
constexpr int ShortFrames = 45;

std::int64_t samplesFor(std::int64_t frames) {
    return frames * MixRate / 60;
}

// ffmpeg or ffprobe, its standard output; a failure says what it printed.
std::string tool(const std::vector<std::string>& arguments) {
    const Ended ended = run(arguments, SourceRoot);
    if (ended.status != 0) {
        ADD_FAILURE() << arguments[0] << " failed (" << ended.status << "):\n"
                      << ended.standardError;
    }
    return ended.standardOutput;
}

// One video made once for the whole suite, in a folder that lives as long as the test program.
const fs::path& made(const std::string& name, const std::vector<std::string>& options) {
    static TemporaryFolder folder;
    static std::map<std::string, fs::path> files;
    if (!files.contains(name)) {
        const fs::path file = folder.path() / name;
        std::vector<std::string> arguments = {Video, "--output", file.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Ended ended = run(arguments, SourceRoot);
        EXPECT_EQ(ended.status, 0) << "the renderer failed making " << name << ":\n"
                                   << ended.standardError;
        files[name] = file;
    }
    return files[name];
}

const fs::path& shortLossless() {
    return made("short.mkv", {"--seconds", ShortSeconds, "--lossless"});
}
const fs::path& shortMp4() {
    return made("short.mp4", {"--seconds", ShortSeconds});
}

// The decoded frames as BGR0, every one of them.
std::string decodedFrames(const fs::path& file, const std::string& filter = "null") {
    return tool({"ffmpeg", "-v", "error", "-i", file.string(), "-vf", filter + ",format=bgr0", "-f",
                 "rawvideo", "-"});
}

// The decoded sound, 22050 Hz stereo signed 16-bit (the lossless file keeps the mixer's rate).
std::string decodedSound(const fs::path& file) {
    return tool({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "s16le", "-"});
}

// The intro's own passes drawn by the core on its offscreen target, as the renderer draws them.
std::map<int, std::string> introPasses(const std::vector<int>& wanted) {
    std::map<int, std::string> passes;
    const fs::path before = fs::current_path();
    fs::current_path(SourceRoot);
    {
        const Edition offscreen{.setUp = {.target = Target::OffscreenSurface}};
        Intro intro(offscreen);
        while (!setUpNextStep(intro)) {
        }
        const int last = *std::max_element(wanted.begin(), wanted.end());
        for (int pass = 0; pass <= last; ++pass) {
            runPass(intro);
            if (std::find(wanted.begin(), wanted.end(), pass) != wanted.end()) {
                passes[pass].assign(static_cast<const char*>(intro.scene.offscreen->pixels),
                                    FrameBytes);
            }
        }
    }
    fs::current_path(before);
    return passes;
}

// The first pixel whose colour differs, the fourth byte of each (unused) left out; -1 for none.
long firstDifference(const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (i % 4 != 3 && a[i] != b[i]) {
            return long(i / 4);
        }
    }
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()) / 4);
}

TEST(LosslessVideo, HoldsTheIntrosOwnPassesPixelForPixelFirstSecondMiddleAndLast) {
    const std::string frames = decodedFrames(shortLossless());
    ASSERT_EQ(frames.size(), FrameBytes * ShortFrames)
        << "the lossless video should hold " << ShortFrames << " frames";
    const std::vector<int> checked = {0, 1, ShortFrames / 2, ShortFrames - 1};
    const std::map<int, std::string> passes = introPasses(checked);
    for (const int frame : checked) {
        const long at =
            firstDifference(frames.substr(FrameBytes * frame, FrameBytes), passes.at(frame));
        EXPECT_EQ(at, -1) << "frame " << frame << " differs from the intro's pass " << frame
                          << " first at x " << at % Width << ", y " << at / Width
                          << ": the renderer must pipe each pass as drawn, unscaled, unconverted";
    }
}

// True once the child has ended by itself: a zombie until finish() waits for it.
bool hasEnded(pid_t pid) {
    const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');
    return name == std::string::npos || stat.compare(name + 2, 1, "Z") == 0;
}

// The read end of a named pipe, opened before the writer so that neither side waits for the other.
struct PipeReader {
    int fd;
    explicit PipeReader(const fs::path& pipe) : fd(open(pipe.c_str(), O_RDONLY | O_NONBLOCK)) {}
    ~PipeReader() {
        if (fd >= 0) {
            close(fd);
        }
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    PipeReader(PipeReader&&) = delete;
    PipeReader& operator=(PipeReader&&) = delete;
};

// What the pipe holds, waiting at most `wait` for it: empty when nothing came, nothing at its end
// (the writer has closed it; before any writer has opened it, Linux reports no end).
std::optional<std::string> readSome(int fd, std::chrono::milliseconds wait) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, int(wait.count())) <= 0) {
        return std::string();
    }
    std::string bytes(65536, '\0');
    const ssize_t got = read(fd, bytes.data(), bytes.size());
    if (got == 0) {
        return std::nullopt;
    }
    bytes.resize(std::size_t(std::max<ssize_t>(got, 0)));
    return bytes;
}

// The device writes whole buffers from the moment it opens; the music starts on a buffer boundary.
constexpr std::size_t BufferBytes = std::size_t(MixBufferFrames) * MixChannels * sizeof(MixSample);

// The desktop intro on the test's X server recording through SDL's disk driver, from the start of
// its music for `samples` stereo samples. The recording is a named pipe, not a file: the device
// writes only as fast as the test reads, so with no delay it neither mixes gigabytes of silence
// ahead while the intro sets up nor takes a core from the other tests (as root its thread runs at
// nice -20), and the test reads each byte once.
std::string desktopRecording(std::int64_t samples, const std::string& delay) {
    const TemporaryFolder folder;
    fs::copy(SourceRoot / "resources", folder.path() / "resources");
    const fs::path recording = folder.path() / "music.pipe";
    if (mkfifo(recording.c_str(), 0600) != 0) {
        ADD_FAILURE() << "cannot make the named pipe " << recording << ": " << std::strerror(errno);
        return {};
    }
    const PipeReader pipe(recording);
    const Child intro = start({Desktop}, folder.path(), folder.path(),
                              {{"SDL_AUDIODRIVER", "disk"},
                               {"SDL_DISKAUDIOFILE", recording.string()},
                               {"SDL_DISKAUDIODELAY", delay},
                               {"SDL_VIDEODRIVER", std::nullopt}});
    const std::size_t wanted = std::size_t(samples) * sizeof(MixSample) * MixChannels;
    std::string sound;
    std::size_t silence = 0;
    bool musicFound = false;
    bool endedByItself = false;
    bool closed = false;
    // Leaves the test's budget room for the intro's end and the report.
    const auto started = std::chrono::steady_clock::now();
    const auto bound = std::chrono::seconds(std::clamp(secondsLeft() - 45, 5, 90));
    while (sound.size() < wanted && std::chrono::steady_clock::now() - started < bound) {
        if (hasEnded(intro.pid)) {
            endedByItself = true;
            break;
        }
        const std::optional<std::string> got = readSome(pipe.fd, 10ms);
        if (!got) {
            closed = true;
            break;
        }
        if (musicFound) {
            sound += *got;
            continue;
        }
        const std::size_t first = got->find_first_not_of('\0');
        if (first == std::string::npos) {
            silence += got->size();
            // Silence comes while the intro sets up: taken slowly, the device mostly waits.
            std::this_thread::sleep_for(10ms);
            continue;
        }
        // The bytes of the music's first buffer before its first sound are silence as well.
        const std::size_t at = silence + first;
        sound.assign(at - at / BufferBytes * BufferBytes, '\0');
        sound += got->substr(first);
        musicFound = true;
    }
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::ostringstream phase;
    phase << "after " << waited << " s of at most " << bound.count() << " s, the pipe gave "
          << silence << " bytes of silence, then " << sound.size() << " of the " << wanted
          << " bytes of music wanted";
    if (sound.size() < wanted && !endedByItself && !closed) {
        ADD_FAILURE() << "the desktop intro's recording is incomplete: " << phase.str()
                      << "; the intro's threads then (name, nice, state, wait channel, stack):"
                      << threadsOf(intro.pid);
    }
    // The device's last writes are taken too, or its thread would wait on the pipe for ever and
    // the intro could not close it.
    std::atomic<bool> reaped = false;
    std::thread drain([&] {
        while (!reaped && readSome(pipe.fd, 10ms)) {
            std::this_thread::sleep_for(10ms);
        }
    });
    kill(intro.pid, SIGTERM);
    const Ended ended = finish(intro, 30);
    reaped = true;
    drain.join();
    EXPECT_EQ(ended.status, 0) << "the desktop intro did not end cleanly on SIGTERM ("
                               << phase.str() << "):\n"
                               << ended.standardError;
    EXPECT_FALSE(endedByItself)
        << "the desktop intro ended by itself before its music was recorded (" << phase.str()
        << "): an Escape key held down in the test's X server (a press with no release from an "
           "earlier test) ends every intro started there";
    EXPECT_FALSE(closed) << "the desktop intro closed its sound device before its music was "
                            "recorded ("
                         << phase.str() << ")";
    if (!musicFound) {
        ADD_FAILURE() << "the desktop intro recorded no music (" << phase.str()
                      << "); is the test's X server up?";
        return {};
    }
    return sound.substr(0, wanted);
}

struct SoundCase {
    std::string name;
    std::string seconds;
    std::string kind;   // --lossless: the sound in the video; --sound-only: the sound alone
    std::string delay;  // the desktop's disk driver: its real-time pace, or as fast as it goes
};

class SoundOfTheVideo : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundOfTheVideo, IsTheDesktopIntrosOwnRecordingSampleForSample) {
    const SoundCase& sound = GetParam();
    const std::int64_t frames = std::llround(std::stod(sound.seconds) * 60);
    std::string rendered;
    if (sound.kind == "--lossless") {
        rendered = decodedSound(shortLossless());
    } else {
        rendered = readWhole(made("sound.raw", {"--seconds", sound.seconds, "--sound-only"}));
    }
    EXPECT_EQ(std::int64_t(rendered.size()), samplesFor(frames) * 4)
        << frames << " frames want " << frames << " x 367.5 samples, rounded down";
    const std::string recorded = desktopRecording(samplesFor(frames), sound.delay);
    ASSERT_EQ(recorded.size(), rendered.size());
    const auto [mine, theirs] = std::mismatch(rendered.begin(), rendered.end(), recorded.begin());
    EXPECT_TRUE(mine == rendered.end())
        << "the video's sound departs from the desktop's at sample "
        << (mine - rendered.begin()) / 4
        << ": it must start with the music's first buffer and take the mix as the device plays it";
    if (sound.kind == "--sound-only") {
        const std::size_t lap = recorded.find(recorded.substr(0, std::size_t(MixRate) * 4), 4096);
        EXPECT_NE(lap, std::string::npos)
            << "the module's lap no longer ends within " << sound.seconds
            << " s: lengthen this case so that it crosses the loop seam";
        std::cout << "the module's lap: " << lap / 4 << " samples, " << double(lap) / 4 / MixRate
                  << " s\n";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundOfTheVideo,
    testing::Values(SoundCase{"AShortVideoAgainstTheDesktopAtItsOwnPace", ShortSeconds,
                              "--lossless", "150"},
                    SoundCase{"PastTheModulesLoopSeamAgainstTheDesktopAsFastAsItGoes", "75.25",
                              "--sound-only", "0"}),
    [](const testing::TestParamInfo<SoundCase>& info) { return info.param.name; });

// Each thread of a process as "name nice".
std::vector<std::string> threadNices(pid_t pid) {
    std::vector<std::string> threads;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        try {
            std::string name = readWhole(task.path() / "comm");
            name.pop_back();
            threads.push_back(name + " " + std::to_string(niceOf(readWhole(task.path() / "stat"))));
        } catch (const std::exception&) {
            // A thread that ended meanwhile.
        }
    }
    return threads;
}

// A video is rendered offline and has no sound card to keep fed: started with nice, all of it
// stays at that nice, the sound device's thread too, which SDL raises to the top where it may (as
// root, -20), where its unpaced mixing would take a core from everything else.
TEST(NicedVideo, KeepsEveryThreadAndTheEncoderAtTheNiceItWasStartedWith) {
    const TemporaryFolder folder;
    // Twelve below the test's own nice (it may run niced itself), as nice counts.
    const int niced = std::min(19, getpriority(PRIO_PROCESS, 0) + 12);
    const Child renderer = start({"nice", "-n", "12", Video, "--seconds", "1", "--lossless",
                                  "--output", (folder.path() / "niced.mkv").string()},
                                 SourceRoot, folder.path());
    // While the encoder runs, the sound is mixed whole and the device has been given its thread.
    // The encoder writes the temporary file, which only its command line names, by its whole path:
    // another render's encoder on the machine (another run's, whose processes this one's /proc
    // shows too) says nothing of this one, whose device may not have mixed yet.
    const std::string temporaryFile = (folder.path() / ".niced.mkv.").string();
    int samples = 0;
    std::set<std::string> strays;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(secondsLeft() / 2);
    while (std::chrono::steady_clock::now() < deadline && !hasEnded(renderer.pid)) {
        std::this_thread::sleep_for(20ms);
        const std::vector<pid_t> encoders = processesMentioning(temporaryFile);
        const std::vector<std::string> threads = threadNices(renderer.pid);
        if (encoders.empty() ||
            std::none_of(threads.begin(), threads.end(),
                         [](const auto& thread) { return thread.starts_with("SDLAudio"); })) {
            continue;  // not yet encoding, or already ending
        }
        ++samples;
        for (const std::string& thread : threads) {
            // Appended, not added: GCC 12 at -O3 sees a false overlap in " " + a string.
            std::string niceField(1, ' ');
            niceField += std::to_string(niced);
            if (!thread.ends_with(niceField)) {
                strays.insert("the renderer's thread " + thread);
            }
        }
        for (const pid_t encoder : encoders) {
            try {
                const int nice = niceOf(readWhole("/proc/" + std::to_string(encoder) + "/stat"));
                if (nice != niced) {
                    strays.insert("the encoder at " + std::to_string(nice));
                }
            } catch (const std::exception&) {
                // It has ended meanwhile.
            }
        }
    }
    const Ended ended = finish(renderer, 60);
    EXPECT_EQ(ended.status, 0) << ended.standardError;
    EXPECT_GT(samples, 0) << "the renderer was never seen encoding with its sound device's thread "
                             "(SDL names it SDLAudioP…): has that changed?";
    for (const std::string& stray : strays) {
        ADD_FAILURE()
            << stray << " left the nice of " << niced << " the render was started at: the sound "
            << "device's thread must go back to it once it runs, and the encoder inherits it";
    }
}

// ffprobe's answers for a stream, key=value lines.
std::map<std::string, std::string> probe(const fs::path& file, const std::string& stream) {
    std::map<std::string, std::string> values;
    std::istringstream lines(tool({"ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                   stream, "-show_streams", "-of", "default=nw=1", file.string()}));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

TEST(Mp4Video, IsH264HighAndAacAsVideoSitesAskWithTheIndexFirst) {
    const fs::path& file = shortMp4();
    std::map<std::string, std::string> video = probe(file, "v:0");
    const std::map<std::string, std::string> wanted = {
        {"codec_name", "h264"},      {"profile", "High"},
        {"pix_fmt", "yuv420p"},      {"width", "1920"},
        {"height", "1080"},          {"r_frame_rate", "60/1"},
        {"avg_frame_rate", "60/1"},  {"nb_read_frames", "45"},
        {"color_space", "bt709"},    {"color_primaries", "bt709"},
        {"color_transfer", "bt709"}, {"color_range", "tv"},
        {"has_b_frames", "2"},
    };
    for (const auto& [key, value] : wanted) {
        EXPECT_EQ(video[key], value) << "video stream's " << key;
    }
    std::map<std::string, std::string> audio = probe(file, "a:0");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["profile"], "LC");
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["channels"], "2");
    EXPECT_NEAR(std::stod(audio["duration"]), std::stod(video["duration"]), 1.0 / 60)
        << "sound and picture should end within a frame of each other";
    EXPECT_NEAR(std::stod(video["duration"]), 0.75, 1.0 / 120);

    const std::string bytes = readWhole(file);
    const std::size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    EXPECT_LT(moov, mdat) << "the index (moov) should come before the data: -movflags +faststart";
    // A closed group of half a second: every 30th frame is a key frame.
    std::istringstream lines(
        tool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
              "frame=key_frame", "-of", "csv=p=0", file.string()}));
    std::string keys;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            keys += line.substr(0, 1) + "\n";
        }
    }
    std::string expected;
    for (int frame = 0; frame < ShortFrames; ++frame) {
        expected += frame % 30 == 0 ? "1\n" : "0\n";
    }
    EXPECT_EQ(keys, expected) << "key frames should fall every 30 frames, no more, no fewer";
}

// YCbCr back to RGB as an HD player does it: BT.709, limited range, the colour interpolated for
// every pixel and rounded. The converter's quick path (without these flags) truncates and reads
// flat colours 1 to 2 levels dark, which is the decoder's fault, not the file's.
constexpr const char* PlayerDecoding =
    "scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int";

// ffmpeg's measure of two videos' likeness in RGB, with the MP4 (by default the short one; first
// brought to 1080p by `shrinking`) decoded as HD players do.
double likeness(const std::string& filter, const std::string& figure,
                const fs::path& mp4 = shortMp4(), const std::string& shrinking = "") {
    const Ended ended =
        run({"ffmpeg", "-hide_banner", "-i", mp4.string(), "-i", shortLossless().string(), "-lavfi",
             "[0:v]" + shrinking + PlayerDecoding + ",format=gbrp[a];[1:v]format=gbrp[b];[a][b]" +
                 filter,
             "-f", "null", "-"},
            SourceRoot);
    std::smatch match;
    const std::regex pattern(figure + ":([0-9.]+)");
    if (!std::regex_search(ended.standardError, match, pattern)) {
        ADD_FAILURE() << "no " << figure << " figure from ffmpeg:\n" << ended.standardError;
        return 0;
    }
    std::cout << filter << " " << figure << " " << match[1] << "\n";
    return std::stod(match[1]);
}

// Bounds with room below what the chosen settings give (about 42.8 dB and 0.991): losing the
// BT.709 conversion, the range or a few CRF steps falls below them.
TEST(Mp4Video, FramesAreCloseToTheLosslessOnesInPsnrAndSsim) {
    EXPECT_GE(likeness("psnr", "average"), 40.0) << "lower the CRF or check the conversion";
    EXPECT_GE(likeness("ssim", "All"), 0.98) << "lower the CRF or check the conversion";
}

// The short video's 2160p double, made in the same run as a 1080p file.
fs::path shortDoubled() {
    static TemporaryFolder folder;
    static fs::path doubled = folder.path() / "short-2160p.mp4";
    if (!fs::exists(doubled)) {
        made("short-beside-2160p.mp4",
             {"--seconds", ShortSeconds, "--also-2160p", doubled.string()});
    }
    return doubled;
}

TEST(Mp4Video, Its2160pDoubleHoldsTheSameFramesEachPixelATwoByTwoBlock) {
    std::map<std::string, std::string> video = probe(shortDoubled(), "v:0");
    const std::map<std::string, std::string> wanted = {
        {"codec_name", "h264"},   {"profile", "High"},      {"pix_fmt", "yuv420p"},
        {"width", "3840"},        {"height", "2160"},       {"r_frame_rate", "60/1"},
        {"color_space", "bt709"}, {"nb_read_frames", "45"},
    };
    for (const auto& [key, value] : wanted) {
        EXPECT_EQ(video[key], value) << "the 2160p video stream's " << key;
    }
    // Every 2 x 2 block is one colour, so the top left pixel of each stands for its block.
    EXPECT_GE(likeness("psnr", "average", shortDoubled(), "scale=1920:1080:flags=neighbor,"), 40.0)
        << "the double should be the same frames, scaled by nearest neighbour before the "
           "conversion; see video/encoder.cpp";
}

struct Colour {
    double r, g, b;
};

// A flat, coloured block of the background above the greeting, in screen pixels, and its colour
// in rosa.png.
struct Patch {
    SDL_Rect area;
    Colour colour;
};

Patch flatBackgroundPatch() {
    SDL_Surface* loaded = IMG_Load((SourceRoot / "resources/rosa.png").c_str());
    if (!loaded) {
        throw std::runtime_error(IMG_GetError());
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    const int scale = Width / rgb->w;
    const auto at = [&](int x, int y) {
        const auto* p = static_cast<const Uint8*>(rgb->pixels) + std::ptrdiff_t(y) * rgb->pitch +
                        std::ptrdiff_t(x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The most saturated block of 3 x 3 identical pixels clear of the sprite row (the first frame
    // shows no text yet).
    constexpr int Block = 3;
    Patch best{{0, 0, 0, 0}, {0, 0, 0}};
    int bestSaturation = -1;
    for (int y = 0; y + Block <= rgb->h; ++y) {
        for (int x = 0; x + Block <= rgb->w; ++x) {
            const SDL_Rect area{x * scale, y * scale, Block * scale, Block * scale};
            const SDL_Rect spriteRow{380, 600, 1060, 160};
            bool flat = !SDL_HasIntersection(&area, &spriteRow);
            for (int dy = 0; dy < Block && flat; ++dy) {
                for (int dx = 0; dx < Block && flat; ++dx) {
                    flat = at(x + dx, y + dy) == at(x, y);
                }
            }
            const auto [r, g, b] = at(x, y);
            const int saturation = std::max({r, g, b}) - std::min({r, g, b});
            if (flat && saturation > bestSaturation) {
                bestSaturation = saturation;
                // Two pixels in from each edge: 4:2:0 shares colour between neighbours.
                best = {{x * scale + 2, y * scale + 2, Block * scale - 4, Block * scale - 4},
                        {double(r), double(g), double(b)}};
            }
        }
    }
    SDL_FreeSurface(rgb);
    return best;
}

// The patch's mean colour in the first frame, decoded as an HD player decodes it: BT.709, limited
// range.
Colour decodedPatch(const fs::path& file, const SDL_Rect& area) {
    const std::string frame =
        tool({"ffmpeg", "-v", "error", "-i", file.string(), "-frames:v", "1", "-vf",
              std::string(PlayerDecoding) + ",format=rgb24", "-f", "rawvideo", "-"});
    Colour sum{0, 0, 0};
    if (frame.size() < std::size_t(Width) * Height * 3) {
        ADD_FAILURE() << "no frame decoded from " << file;
        return sum;
    }
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            const auto* p =
                reinterpret_cast<const Uint8*>(frame.data()) + (std::ptrdiff_t(y) * Width + x) * 3;
            sum = {sum.r + p[0], sum.g + p[1], sum.b + p[2]};
        }
    }
    const double count = double(area.w) * area.h;
    return {sum.r / count, sum.g / count, sum.b / count};
}

double worstChannel(const Colour& a, const Colour& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

struct ColourCase {
    std::string name;
    bool ours;  // the renderer's MP4, or the control: the same frames converted untagged as BT.601
};

class BackgroundColour : public testing::TestWithParam<ColourCase> {};

TEST_P(BackgroundColour, DecodesToRosaPngsOwnColourOnlyWithTheBt709Conversion) {
    const Patch patch = flatBackgroundPatch();
    ASSERT_GT(patch.area.w, 0) << "rosa.png has no flat block above the greeting to measure";
    fs::path file = shortMp4();
    const TemporaryFolder folder;
    if (!GetParam().ours) {
        file = folder.path() / "bt601.mp4";
        tool({"ffmpeg", "-v", "error", "-i", shortLossless().string(), "-frames:v", "1", "-pix_fmt",
              "yuv420p", "-c:v", "libx264", "-crf", "16", file.string()});
    }
    const Colour decoded = decodedPatch(file, patch.area);
    const double off = worstChannel(decoded, patch.colour);
    // Rounding and the encoder's quantising leave about one level; a matrix or range mistake, or
    // a truncating conversion, several.
    constexpr double Tolerance = 1.5;
    std::cout << "rosa.png rgb(" << patch.colour.r << ", " << patch.colour.g << ", "
              << patch.colour.b << ") decodes as rgb(" << decoded.r << ", " << decoded.g << ", "
              << decoded.b << ")\n";
    if (GetParam().ours) {
        EXPECT_LE(off, Tolerance) << "convert with out_color_matrix=bt709:out_range=tv";
    } else {
        EXPECT_GT(off, Tolerance) << "the control should show the shift a wrong matrix gives; "
                                     "pick a more saturated patch";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundColour,
                         testing::Values(ColourCase{"TheRenderersMp4", true},
                                         ColourCase{"AnUntaggedBt601ConversionForContrast", false}),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                             return info.param.name;
                         });

// ---- Failures: nothing lost, nothing left behind.

constexpr const char* Earlier = "an earlier video, to be kept";

struct Failure {
    std::string name;
    int status;
    std::string says;  // a line the renderer's standard error must hold
};

class FailedVideo : public testing::Test {
  protected:
    TemporaryFolder folder;
    [[nodiscard]] fs::path output() const { return folder.path() / "out" / "video.mp4"; }

    void SetUp() override {
        fs::create_directories(folder.path() / "out");
        writeWhole(output(), Earlier);
    }

    // What must hold after every failure.
    void expectNothingLost(const Ended& ended, const Failure& failure) {
        EXPECT_EQ(ended.status, failure.status) << ended.standardError;
        EXPECT_NE(ended.standardError.find(failure.says), std::string::npos)
            << "standard error should say \"" << failure.says << "\"; it says:\n"
            << ended.standardError;
        EXPECT_EQ(readWhole(output()), Earlier) << "the earlier file must stay as it was";
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(output().parent_path())) {
            if (entry.path() != output()) {
                left.push_back(entry.path().filename().string());
            }
        }
        EXPECT_TRUE(left.empty()) << "a partial file was left: " << left.front();
        EXPECT_TRUE(processesMentioning(folder.path().string()).empty())
            << "a renderer or encoder process is still running";
    }

    [[nodiscard]] std::vector<std::string> arguments(const std::string& seconds) const {
        return {Video, "--seconds", seconds, "--output", output().string()};
    }
};

TEST_F(FailedVideo, WithoutFfmpegSaysHowToGetIt) {
    const Ended ended = run(arguments("1"), SourceRoot, {{"PATH", "/nonexistent"}});
    expectNothingLost(ended, {"", 2, "panic: the ffmpeg program is not installed"});
}

TEST_F(FailedVideo, IntoAMissingFolderNamesIt) {
    const fs::path missing = folder.path() / "out" / "no-such-folder" / "video.mp4";
    const Ended ended = run({Video, "--seconds", "1", "--output", missing.string()}, SourceRoot);
    expectNothingLost(ended,
                      {"", 2, "cannot write into the folder " + missing.parent_path().string()});
}

// A full disk (a small tmpfs) and a read-only one: mounting needs root, as in CI.
TEST_F(FailedVideo, OnAFullOrReadOnlyDiskSaysWhatFailed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const struct {
        const char* options;
        const char* says;
    } disks[] = {{"size=3m", "the encoder, ffmpeg, "}, {"ro,size=1m", "Read-only file system"}};
    for (const auto& disk : disks) {
        const fs::path mounted = folder.path() / "out" / "disk";
        fs::create_directories(mounted);
        ASSERT_EQ(mount("tmpfs", mounted.c_str(), "tmpfs", 0, disk.options), 0)
            << "cannot mount a tmpfs: " << std::strerror(errno);
        const Ended ended = run(
            {Video, "--seconds", "2", "--lossless", "--output", (mounted / "video.mkv").string()},
            SourceRoot);
        EXPECT_TRUE(fs::is_empty(mounted)) << disk.options << ": a partial file was left";
        umount(mounted.c_str());
        fs::remove(mounted);
        expectNothingLost(ended, {"", 2, disk.says});
    }
}

// Waits until the encoder is writing, then does `what` to the renderer or its encoder.
Ended interruptMidway(const std::vector<std::string>& arguments, const fs::path& folder,
                      const std::function<void(pid_t renderer)>& what) {
    const TemporaryFolder logs;
    const Child renderer = start(arguments, SourceRoot, logs.path());
    for (int waited = 0; waited < 600; ++waited) {
        bool writing = false;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::error_code error;
            writing = writing || (entry.path().extension() == ".part" &&
                                  fs::file_size(entry.path(), error) > 0);
        }
        if (writing) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    what(renderer.pid);
    return finish(renderer, 60);
}

struct Interruption {
    std::string name;
    int signal;
    bool toEncoder;  // sent to ffmpeg instead of the renderer
    Failure failure;
};

class InterruptedVideo : public FailedVideo, public testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedVideo, EndsWithNothingLost) {
    const Interruption& interruption = GetParam();
    const Ended ended = interruptMidway(arguments("20"), output().parent_path(), [&](pid_t pid) {
        if (!interruption.toEncoder) {
            kill(pid, interruption.signal);
            return;
        }
        for (const pid_t encoder : processesMentioning(output().parent_path().string())) {
            if (readWhole("/proc/" + std::to_string(encoder) + "/cmdline").starts_with("ffmpeg") ||
                readWhole("/proc/" + std::to_string(encoder) + "/comm") == "ffmpeg\n") {
                kill(encoder, interruption.signal);
            }
        }
    });
    expectNothingLost(ended, interruption.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptedVideo,
    testing::Values(
        Interruption{"CtrlCInTheMiddle", SIGINT, false, {"", 130, "video: interrupted after"}},
        Interruption{"KillInTheMiddle", SIGTERM, false, {"", 130, "video: interrupted after"}},
        Interruption{"TheEncoderKilledInTheMiddle",
                     SIGKILL,
                     true,
                     {"", 2, "the encoder, ffmpeg, stopped taking frames"}}),
    [](const testing::TestParamInfo<Interruption>& info) { return info.param.name; });

// Killed outright, the renderer can neither stop its encoder nor remove the temporary file: the
// kernel ends the encoder with it (its parent-death signal), so nothing goes on encoding a file
// that nobody will rename, and the final name stays as it was. The hidden temporary file is left.
TEST_F(FailedVideo, KilledOutrightTakesItsEncoderWithIt) {
    const Ended ended = interruptMidway(arguments("20"), output().parent_path(),
                                        [](pid_t renderer) { kill(renderer, SIGKILL); });
    EXPECT_EQ(ended.status, 128 + SIGKILL) << ended.standardError;
    std::vector<pid_t> left = processesMentioning(folder.path().string());
    for (int waited = 0; waited < 50 && !left.empty(); ++waited) {
        std::this_thread::sleep_for(100ms);
        left = processesMentioning(folder.path().string());
    }
    EXPECT_TRUE(left.empty()) << "the encoder outlived the renderer by 5 s; is it started with its "
                                 "parent-death signal (setpriv --pdeathsig KILL)?";
    EXPECT_EQ(readWhole(output()), Earlier) << "the earlier file must stay as it was";
    // Killed, not left to finish: an encoder that saw only the end of its input would have closed
    // the file with its index, which ffprobe would then read.
    for (const auto& entry : fs::directory_iterator(output().parent_path())) {
        if (entry.path().extension() == ".part") {
            EXPECT_NE(run({"ffprobe", "-v", "quiet", entry.path().string()}, SourceRoot).status, 0)
                << "the encoder finished the temporary file after the renderer had gone";
        }
    }
}

class DamagedVideo : public FailedVideo {};

// The same report as the intro's own for each damaged resource of the shared table.
TEST_F(DamagedVideo, ResourcesGiveTheIntrosOwnReport) {
    for (const DamagedResource& damaged : damagedResources()) {
        const TemporaryFolder tree;
        fs::copy(SourceRoot / "resources", tree.path() / "resources");
        damaged.apply(tree.path() / "resources");
        const Ended ended =
            run({Video, "--seconds", "1", "--output", output().string()}, tree.path());
        SCOPED_TRACE(damaged.name);
        expectNothingLost(ended, {"", 2, damaged.firstLine + "\n" + damaged.secondLine + "\n"});
    }
}

}  // namespace

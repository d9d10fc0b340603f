// Marsh Waltz as a video: the intro drawn pass by pass on SDL's software renderer, each pass one
// frame at 60 a second, with the music the desktop plays, sample for sample, encoded by Debian's
// ffmpeg program. Needs no display and no sound card.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "constants.hpp"
#include "encoder.hpp"
#include "frame_plan.hpp"
#include "mix_format.hpp"
#include "panic.hpp"
#include "progress.hpp"
#include "run_intro.hpp"
#include "sound_capture.hpp"

namespace {

// As the intro's own failures: a command line it cannot use is a run that cannot start.
constexpr int ExitUsage = ExitFatal;
// As a shell reports a run ended by Ctrl+C.
constexpr int ExitInterrupted = 130;

// A format: the sound's rate is filled in.
constexpr const char* Usage =
    "usage: marsh-waltz-video [--seconds N] [--lossless | --sound-only] [--output FILE]\n"
    "                         [--also-2160p FILE]\n"
    "       marsh-waltz-video --help | --version\n"
    "  Renders the intro from its first pass until the greeting has scrolled past once, then\n"
    "  fades to black and silence; run from the folder that holds resources/.\n"
    "  --seconds N    only the first N seconds (decimals allowed)\n"
    "  --lossless     FFV1 and FLAC in Matroska instead of H.264 and AAC in MP4\n"
    "  --sound-only   the raw sound alone: %d Hz, stereo, signed 16-bit little-endian\n"
    "  --output FILE  where to write it (default marsh-waltz-1080p60.mp4, .mkv or .raw)\n"
    "  --also-2160p FILE\n"
    "                 also the same frames doubled by nearest neighbour to 3840 x 2160, as MP4,\n"
    "                 from the same run\n"
    "  --help         this text\n"
    "  --version      the name and the version\n"
    "The manual: README.md of Marsh Waltz, \"As a video\".\n";

// The usage text spells out stereo and signed 16-bit little-endian by hand, so a change of the
// mixer's format must stop the build here until the text is changed too.
static_assert(MixChannels == 2 && MixSampleFormat == AUDIO_S16LSB,
              "the usage says what the sound is");

void printUsage(std::FILE* stream) {
    std::fprintf(stream, Usage, MixRate);
}

enum class Kind { Mp4, Lossless, SoundOnly };

struct Options {
    std::optional<std::int64_t> frames;
    Kind kind = Kind::Mp4;
    std::filesystem::path output;
    std::filesystem::path doubled;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--seconds" && hasValue) {
            char* end = nullptr;
            const double seconds = std::strtod(argv[++i], &end);
            const std::int64_t frames = std::llround(seconds * FramesPerSecond);
            if (*end != '\0' || !(seconds > 0) || frames < 1) {
                std::fprintf(stderr, "--seconds wants a number of seconds, at least 1/60\n");
                return std::nullopt;
            }
            options.frames = frames;
        } else if (argument == "--lossless") {
            options.kind = Kind::Lossless;
        } else if (argument == "--sound-only") {
            options.kind = Kind::SoundOnly;
        } else if (argument == "--output" && hasValue) {
            options.output = argv[++i];
        } else if (argument == "--also-2160p" && hasValue) {
            options.doubled = argv[++i];
        } else {
            std::fprintf(stderr, "unknown or incomplete option %s\n", argument.c_str());
            return std::nullopt;
        }
    }
    if (!options.doubled.empty() && options.kind != Kind::Mp4) {
        std::fprintf(stderr, "--also-2160p goes with the MP4 alone\n");
        return std::nullopt;
    }
    if (options.output.empty()) {
        options.output = options.kind == Kind::Mp4        ? "marsh-waltz-1080p60.mp4"
                         : options.kind == Kind::Lossless ? "marsh-waltz-1080p60.mkv"
                                                          : "marsh-waltz-sound.raw";
    }
    return options;
}

enum class Question { None, Help, Version };

// --help or --version, wherever they stand: answered before any other option is read, and
// nothing is rendered.
Question questionAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return Question::Help;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            return Question::Version;
        }
    }
    return Question::None;
}

// Answers the benchmark's question, which renders nothing: what ffmpeg is asked to do with the
// frames, one argument a line. False for anything else.
bool answered(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--encoder-arguments") == 0) {
        for (const std::string& argument : encodingArguments(Delivery::Mp4)) {
            std::puts(argument.c_str());
        }
        return true;
    }
    return false;
}

// The files a run writes, each with how it is encoded.
std::vector<EncodedFile> filesOf(const Options& options) {
    std::vector<EncodedFile> files = {
        {options.output, options.kind == Kind::Lossless ? Delivery::Lossless : Delivery::Mp4}};
    if (!options.doubled.empty()) {
        files.push_back({options.doubled, Delivery::Mp4Doubled});
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (answered(argc, argv)) {
        return 0;
    }
    switch (questionAsked(argc, argv)) {
        case Question::Help:
            printUsage(stdout);
            return 0;
        case Question::Version:
            std::puts("marsh-waltz-video " MARSH_WALTZ_VERSION);
            return 0;
        case Question::None:
            break;
    }
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        printUsage(stderr);
        return ExitUsage;
    }
    // Nothing is shown: any video driver will do where none is chosen, the display-less one first.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    chooseSilentFastAudio();

    const FramePlan plan = planFor(options->frames.value_or(fullLengthFrames()));
    const std::filesystem::path& output = options->output;
    std::optional<Encoder> encoder;
    Progress progress(plan.frames);
    std::int64_t done = 0;
    bool complete = false;

    Edition edition;
    edition.setUp.target = Target::OffscreenSurface;
    edition.setUp.afterAudioOpened = [&] { captureSound(samplesFor(plan.frames)); };
    edition.beforeSetUp = [&](ReleaseList& releases) {
        if (options->kind != Kind::SoundOnly) {
            during("looking for the encoder", checkFfmpeg);
        }
        for (const EncodedFile& file : filesOf(*options)) {
            during(("opening " + file.output.string()).c_str(),
                   [&] { claimTemporaryFile(file.output); });
            // Only a complete run renames its files; any other end leaves no part of one behind.
            releases.push([&complete, temporary = temporaryNameFor(file.output)] {
                if (!complete) {
                    std::error_code ignored;
                    std::filesystem::remove(temporary, ignored);
                }
            });
        }
    };
    edition.afterSetUp = [&](const Scene&, ReleaseList& releases) {
        std::vector<MixSample> sound = during("recording the sound", awaitSound);
        fadeOut(plan, sound);
        if (options->kind == Kind::SoundOnly) {
            during(("writing " + output.string()).c_str(), [&] {
                writeWhole(output, {reinterpret_cast<const std::uint8_t*>(sound.data()),
                                    sound.size() * sizeof(MixSample)});
            });
            complete = true;
            return;
        }
        // An encoder not finished is stopped, before its files are removed.
        releases.push([&encoder] { encoder.reset(); });
        during("starting the encoder",
               [&] { encoder.emplace(filesOf(*options), sound, ScreenWidth, ScreenHeight); });
    };
    edition.afterPass = [&](const Scene& scene) {
        if (complete) {
            return false;
        }
        const SDL_Surface* drawn = scene.offscreen;
        const std::span pixels(static_cast<const std::uint8_t*>(drawn->pixels),
                               static_cast<std::size_t>(drawn->pitch) * drawn->h);
        during("encoding the video", [&] {
            // One copy, while the frames before it are piped; the next pass draws over the
            // surface meanwhile.
            copyDimmed(pixels, encoder->nextFrame(), brightness(plan, done));
            encoder->send();
        });
        progress.update(++done);
        if (done < plan.frames) {
            return true;
        }
        during("finishing the video", [&] { encoder->finish(); });
        complete = true;
        return false;
    };
    const int status = runIntro(edition);
    if (status != 0) {
        return status;
    }
    if (!complete) {
        std::fprintf(stderr,
                     "video: interrupted after %lld of %lld frames; %s was not written (an earlier "
                     "file there is left as it was)\n",
                     static_cast<long long>(done), static_cast<long long>(plan.frames),
                     output.c_str());
        return ExitInterrupted;
    }
    if (options->kind == Kind::SoundOnly) {
        std::fprintf(stderr, "video: wrote %s: the sound of %lld frames\n", output.c_str(),
                     static_cast<long long>(plan.frames));
        return 0;
    }
    progress.end(done, "wrote " + output.string() +
                           (options->doubled.empty() ? "" : " and " + options->doubled.string()));
    return 0;
}

#include "encoder.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

#include "frame_plan.hpp"
#include "mix_format.hpp"
#include "panic.hpp"

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// How a child ended, in words.
std::string describeEnding(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) +
               ")";
    }
    return "status " + std::to_string(status);
}

int waitFor(pid_t process) {
    int status = 0;
    while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// How a child of the renderer starts: in a process group of its own, so that Ctrl+C in the
// terminal reaches only the renderer, which then stops the child itself; with every signal
// unblocked and handled as by default, whatever the renderer's own parent ignored. The
// descriptors it gets besides 0 to 2 are added by the caller.
struct Spawning {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};

    Spawning() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    Spawning(const Spawning&) = delete;
    Spawning& operator=(const Spawning&) = delete;
    Spawning(Spawning&&) = delete;
    Spawning& operator=(Spawning&&) = delete;
    ~Spawning() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Starts `arguments`, the program found on PATH; gives its process, or the errno it failed
    // with as a negative number.
    [[nodiscard]] pid_t start(std::vector<std::string> arguments) const {
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t process = -1;
        const int error =
            posix_spawnp(&process, argv[0], &actions, &attributes, argv.data(), environ);
        return error == 0 ? process : -error;
    }
};

constexpr const char* NoFfmpeg =
    "the ffmpeg program is not installed (not on PATH); install Debian's package ffmpeg, or run "
    "scripts/video.sh, which does";

// The sound as a file in memory, which ffmpeg reads as its second input: nothing on disk, and
// gone with the last process that holds it.
int soundInMemory(std::span<const MixSample> sound) {
    const int file = memfd_create("marsh-waltz-sound", MFD_CLOEXEC);
    if (file < 0) {
        throw Panic("cannot keep the sound in memory: " + errorText(errno));
    }
    const auto* bytes = reinterpret_cast<const char*>(sound.data());
    std::size_t left = sound.size_bytes();
    while (left > 0) {
        const ssize_t written = ::write(file, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            const int error = errno;
            close(file);
            throw Panic("cannot keep the sound in memory: " + errorText(error));
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    lseek(file, 0, SEEK_SET);
    return file;
}

// Writes the whole frame into the pipe; 0, or the errno it failed with (EPIPE once the encoder
// has gone: SIGPIPE is blocked in the writer thread).
int writeFrame(int pipe, std::span<const std::uint8_t> frame) {
    while (!frame.empty()) {
        const ssize_t written = ::write(pipe, frame.data(), frame.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        frame = frame.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

std::vector<std::string> encodingArguments(Delivery delivery) {
    if (delivery == Delivery::Lossless) {
        return {
            // FFV1 version 3 keeps RGB as it is; each frame stands alone and is checked by CRCs,
            // slices let both cores work. Bit-exact: no library versions, and no random ids in
            // the Matroska file, so the same frames give the same bytes.
            "-c:v",    "ffv1",      "-level",    "3",         "-g",   "1",
            "-slices", "16",        "-slicecrc", "1",         "-c:a", "flac",
            "-fflags", "+bitexact", "-flags",    "+bitexact", "-f",   "matroska",
        };
    }
    // Doubled by nearest neighbour first, so that the conversion below sees 2 x 2 blocks.
    const std::string doubling =
        delivery == Delivery::Mp4Doubled ? "scale=iw*2:ih*2:flags=neighbor," : "";
    return {
        // BT.709 and limited range, as HD players expect, done in the one conversion from the
        // frames as drawn and said in the stream; an untagged conversion plays with shifted
        // colours. Accurate rounding keeps flat areas exact; the area filter averages each 2 x 2
        // block's colour without the ringing a bicubic one puts beside the pixel art's hard edges
        // (and costs less).
        "-vf",
        doubling +
            "scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd,format=yuv420p",
        "-colorspace",
        "bt709",
        "-color_primaries",
        "bt709",
        "-color_trc",
        "bt709",
        "-color_range",
        "tv",
        // H.264 High at constant quality; the animation tuning keeps hard edges and flat colours.
        // A closed group of half a second with two B-frames, as video sites ask for.
        // The superfast preset, chosen on the intro's own frames (seconds 30 to 35 at CRF 16; the
        // encoder's processor time a frame, conversion included): superfast 19 ms, 40.0 dB PSNR,
        // 0.987 SSIM, 5.1 Mb/s; veryfast 22 ms, 39.1 dB, 0.984, 2.6 Mb/s; faster 39 ms, 39.3 dB,
        // 0.984; medium 42 ms, 39.7 dB, 0.985; the 4:2:0 conversion alone gives 40.4 dB, 0.988.
        // Without the slower presets' look-ahead no area is starved of bits: superfast looks best
        // of them at twice their speed, for a larger file. CRF 16 keeps the letters' colours.
        "-c:v",
        "libx264",
        "-profile:v",
        "high",
        "-preset",
        "superfast",
        "-tune",
        "animation",
        "-crf",
        "16",
        "-g",
        "30",
        "-keyint_min",
        "30",
        "-sc_threshold",
        "0",
        "-bf",
        "2",
        // x264's output follows its number of threads, whose default follows the machine's cores:
        // pinned (to what two cores get by default), so that any machine makes the same bytes.
        "-threads:v",
        "3",
        // Bit-exact: no library versions in the file, so that the same frames give the same bytes.
        "-fflags",
        "+bitexact",
        "-flags",
        "+cgop+bitexact",
        // The mixer's rate resampled once, with soxr at its best, to the 48 kHz video uses.
        "-af",
        "aresample=48000:resampler=soxr:precision=28",
        "-c:a",
        "aac",
        "-b:a",
        "384k",
        "-ar",
        "48000",
        "-ac",
        "2",
        // The index first, so playback starts before the whole file has arrived.
        "-movflags",
        "+faststart",
        "-f",
        "mp4",
    };
}

std::filesystem::path temporaryNameFor(const std::filesystem::path& output) {
    std::string name = ".";
    name += output.filename().string();
    name += ".";
    name += std::to_string(getpid());
    name += ".part";
    return output.parent_path() / name;
}

void checkFfmpeg() {
    Spawning spawning;
    posix_spawn_file_actions_addopen(&spawning.actions, 1, "/dev/null", O_WRONLY, 0);
    const pid_t process = spawning.start({"ffmpeg", "-version"});
    if (process == -ENOENT) {
        throw Panic(NoFfmpeg);
    }
    if (process < 0) {
        throw Panic("cannot start the ffmpeg program: " + errorText(-process));
    }
    if (const int status = waitFor(process); !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw Panic("the ffmpeg program does not run: \"ffmpeg -version\" ended with " +
                    describeEnding(status) + "; what it said is above");
    }
}

void claimTemporaryFile(const std::filesystem::path& output) {
    const std::filesystem::path temporary = temporaryNameFor(output);
    const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        const std::filesystem::path folder =
            output.parent_path().empty() ? std::filesystem::path(".") : output.parent_path();
        throw Panic("cannot write into the folder " + folder.string() + ": " + errorText(errno));
    }
    close(file);
}

Encoder::Encoder(std::vector<EncodedFile> files, std::span<const MixSample> sound, int width,
                 int height)
    : files(std::move(files)) {
    static_assert(MixSampleFormat == AUDIO_S16LSB, "ffmpeg is told the samples are s16le");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> arguments = {
        // Ended by the kernel should the renderer end without stopping it (killed outright, or
        // crashed): util-linux's setpriv sets the parent-death signal and runs ffmpeg in its place,
        // what posix_spawn itself cannot ask for.
        "setpriv", "--pdeathsig", "KILL", "--", "ffmpeg", "-hide_banner", "-nostdin", "-nostats",
        "-loglevel", "error", "-y",
        // The frames: raw, as the software renderer draws them, 60 a second (raw input would
        // otherwise be taken as 25).
        "-f", "rawvideo", "-pixel_format", "bgr0", "-video_size", size, "-framerate",
        std::to_string(FramesPerSecond), "-i", "pipe:0",
        // The sound: the mixer's own samples.
        "-f", "s16le", "-sample_rate", std::to_string(MixRate), "-channels",
        std::to_string(MixChannels), "-i", "pipe:3"};
    for (const EncodedFile& file : this->files) {
        for (const char* argument : {"-map", "0:v:0", "-map", "1:a:0"}) {
            arguments.emplace_back(argument);
        }
        for (std::string& argument : encodingArguments(file.delivery)) {
            arguments.push_back(std::move(argument));
        }
        arguments.push_back(temporaryNameFor(file.output).string());
    }

    const int soundFile = soundInMemory(sound);
    std::array<int, 2> pipeEnds{};
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        const int error = errno;
        close(soundFile);
        throw Panic("cannot make a pipe to the encoder: " + errorText(error));
    }
    // A larger pipe means fewer switches between this process and ffmpeg per frame.
    fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);

    Spawning spawning;
    posix_spawn_file_actions_adddup2(&spawning.actions, pipeEnds[0], 0);
    posix_spawn_file_actions_adddup2(&spawning.actions, soundFile, 3);
    const pid_t started = spawning.start(std::move(arguments));
    close(pipeEnds[0]);
    close(soundFile);
    if (started < 0) {
        close(pipeEnds[1]);
        throw Panic("cannot start the encoder (setpriv, of util-linux, running ffmpeg): " +
                    errorText(-started));
    }
    process = started;
    frames = pipeEnds[1];
    // One buffer is being drawn into, one written, one queued.
    queue.emplace(
        static_cast<std::size_t>(width) * height * 4, 3,
        [pipe = frames](std::span<std::uint8_t> frame) { return writeFrame(pipe, frame); });
}

Encoder::~Encoder() {
    if (!finished) {
        abort();
    }
}

std::span<std::uint8_t> Encoder::nextFrame() {
    const std::span<std::uint8_t> frame = queue->next();
    if (frame.empty()) {
        failWriting(queue->drain());
    }
    return frame;
}

void Encoder::send() {
    queue->push();
}

void Encoder::failWriting(int error) {
    queue.reset();
    close(frames);
    frames = -1;
    const int status = waitFor(process);
    process = -1;
    throw Panic("the encoder, ffmpeg, stopped taking frames (" + errorText(error) +
                ") and ended with " + describeEnding(status) + "; what it said is above");
}

void Encoder::finish() {
    if (const int error = queue->drain(); error != 0) {
        failWriting(error);
    }
    close(frames);
    frames = -1;
    const int status = waitFor(process);
    process = -1;
    queue.reset();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw Panic("the encoder, ffmpeg, failed with " + describeEnding(status) +
                    "; what it said is above");
    }
    for (const EncodedFile& file : files) {
        const std::filesystem::path temporary = temporaryNameFor(file.output);
        std::error_code error;
        std::filesystem::rename(temporary, file.output, error);
        if (error) {
            throw Panic("cannot rename " + temporary.string() + " to " + file.output.string() +
                        ": " + error.message());
        }
    }
    finished = true;
}

void Encoder::abort() {
    // Ended first, so that a write the writer thread is blocked in fails and the thread ends.
    if (process > 0) {
        kill(process, SIGKILL);
    }
    queue.reset();
    if (frames >= 0) {
        close(frames);
        frames = -1;
    }
    if (process > 0) {
        waitFor(process);
        process = -1;
    }
}

void writeWhole(const std::filesystem::path& output, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path temporary = temporaryNameFor(output);
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            throw Panic("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        throw Panic("cannot rename " + temporary.string() + " to " + output.string());
    }
}

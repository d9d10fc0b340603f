// The encoder: Debian's ffmpeg program, run as a child process (never linked), takes raw frames on
// a pipe and the sound from memory, and writes the file under a temporary name beside the final
// one. Only a complete file is renamed to the final name; the caller, which claimed the temporary
// file, removes anything else.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame_queue.hpp"
#include "mix_format.hpp"

enum class Delivery {
    // H.264 and AAC in MP4, for video sites and players.
    Mp4,
    // FFV1 (RGB) and FLAC (the mixer's own rate) in Matroska: every pixel and sample kept.
    Lossless,
    // As Mp4, each pixel a 2 x 2 block (3840 x 2160 from 1080p): video sites serve uploads of
    // that size with a better codec, and an even factor keeps each block one colour in 4:2:0.
    Mp4Doubled,
};

// One file the encoder writes, and how.
struct EncodedFile {
    std::filesystem::path output;
    Delivery delivery = Delivery::Mp4;
};

// ffmpeg's arguments after the two inputs, for a delivery.
std::vector<std::string> encodingArguments(Delivery delivery);

// The file a run writes into until it is complete: hidden, beside the final one.
std::filesystem::path temporaryNameFor(const std::filesystem::path& output);

// Runs "ffmpeg -version", so that a missing or broken encoder is found before anything is drawn;
// throws a Panic saying how to get it when there is none on PATH.
void checkFfmpeg();

// Creates the temporary file, so that an output folder that cannot be written to is found before
// anything is drawn. Throws a Panic naming the folder. Removing it, unless it was renamed, is the
// caller's.
void claimTemporaryFile(const std::filesystem::path& output);

struct Encoder {
    // Every file comes from the same frames, piped once: ffmpeg converts and encodes them once per
    // file.
    std::vector<EncodedFile> files;
    pid_t process = -1;
    int frames = -1;  // the pipe the frames go into
    std::optional<FrameQueue> queue;
    bool finished = false;

    // Starts ffmpeg on `sound` (the mix, interleaved) and BGR0 frames of width x height.
    Encoder(std::vector<EncodedFile> files, std::span<const MixSample> sound, int width,
            int height);
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    // Without finish(): stops ffmpeg.
    ~Encoder();

    // The frame to draw into next; waits while the frames before it are still being piped.
    // Throws a Panic when ffmpeg no longer takes them, with its exit status.
    std::span<std::uint8_t> nextFrame();
    // Sends the frame nextFrame() gave; it is piped while the next one is drawn.
    void send();
    // Ends the input, waits for ffmpeg and, when it succeeded, renames the files to their final
    // names.
    void finish();
    // Stops ffmpeg at once; what it wrote stays under the temporary names.
    void abort();

  private:
    [[noreturn]] void failWriting(int error);
};

// Writes `bytes` to `output` the same way: under the temporary name (claimed by the caller, who
// removes it when this throws), then renamed.
void writeWhole(const std::filesystem::path& output, std::span<const std::uint8_t> bytes);

// How much music a recording of SDL's disk audio driver holds: the intro opens the device at 22050
// frames a second, two signed 16-bit little-endian samples a frame. Shared by the desktop's and the
// Windows edition's end-to-end tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

struct MusicLevel {
    std::size_t sampleCount;
    double seconds;
    double rms;
    std::size_t nonZero;  // samples that are not silence
};

inline MusicLevel measureMusic(const std::string& recording) {
    MusicLevel level{recording.size() / 2, 0.0, 0.0, 0};
    double sumOfSquares = 0.0;
    for (std::size_t i = 0; i < level.sampleCount; ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, recording.data() + 2 * i, 2);
        sumOfSquares += static_cast<double>(sample) * sample;
        level.nonZero += sample != 0 ? 1 : 0;
    }
    level.seconds = static_cast<double>(level.sampleCount) / 2 / 22050;
    if (level.sampleCount > 0) {
        level.rms = std::sqrt(sumOfSquares / static_cast<double>(level.sampleCount));
    }
    return level;
}

inline std::ostream& operator<<(std::ostream& stream, const MusicLevel& level) {
    return stream << "recorded " << level.seconds << " s of music; level " << level.rms << " rms, "
                  << level.nonZero << " of " << level.sampleCount << " samples not zero";
}

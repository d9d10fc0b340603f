// How much music a recording of SDL's disk audio driver holds, at the format the intro opens the
// device at (src/mix_format.hpp). Shared by the screen suite of every edition.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "mix_format.hpp"

struct MusicLevel {
    std::size_t sampleCount;
    double seconds;
    double rms;
    std::size_t nonZero;  // samples that are not silence
};

inline MusicLevel measureMusic(const std::string& recording) {
    MusicLevel level{recording.size() / sizeof(MixSample), 0.0, 0.0, 0};
    double sumOfSquares = 0.0;
    for (std::size_t i = 0; i < level.sampleCount; ++i) {
        MixSample sample = 0;
        std::memcpy(&sample, recording.data() + sizeof(MixSample) * i, sizeof(MixSample));
        sumOfSquares += static_cast<double>(sample) * sample;
        level.nonZero += sample != 0 ? 1 : 0;
    }
    level.seconds = static_cast<double>(level.sampleCount) / MixChannels / MixRate;
    if (level.sampleCount > 0) {
        level.rms = std::sqrt(sumOfSquares / static_cast<double>(level.sampleCount));
    }
    return level;
}

inline std::ostream& operator<<(std::ostream& stream, const MusicLevel& level) {
    return stream << "recorded " << level.seconds << " s of music; level " << level.rms << " rms, "
                  << level.nonZero << " of " << level.sampleCount << " samples not zero";
}

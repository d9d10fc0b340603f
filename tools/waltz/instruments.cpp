// Additive synthesis of the waltz's instruments: each sample is a sum of harmonics, looped on a
// whole number of cycles so the loop point is silent.
#include "instruments.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace {

constexpr double Tau = 2 * std::numbers::pi;
constexpr double Peak = 30000;

// relativeNote that makes XM note C-4 play a `period`-sample cycle at middle C.
std::int8_t relativeNoteFor(int period) {
    return std::int8_t(std::lround(12 * std::log2(period / 32.0)));
}

// Samples `length` points of wave(t, harmonic phase) scaled so its loudest point is Peak.
std::vector<std::int16_t> render(int length, const std::function<double(int)>& wave) {
    std::vector<double> raw(length);
    double loudest = 1e-9;
    for (int i = 0; i < length; ++i) {
        raw[i] = wave(i);
        loudest = std::max(loudest, std::abs(raw[i]));
    }
    std::vector<std::int16_t> out(length);
    for (int i = 0; i < length; ++i) {
        out[i] = std::int16_t(std::lround(raw[i] / loudest * Peak));
    }
    return out;
}

}  // namespace

Instrument musette() {
    constexpr int Period = 32;
    constexpr int Cycles = 64;  // the second reed makes 65 cycles in the loop: a slow beat
    constexpr int Length = Period * Cycles;
    Instrument reeds;
    reeds.name = "musette";
    reeds.sample = render(Length, [](int i) {
        double sum = 0;
        for (int k = 1; k <= 12; ++k) {
            const double weight = 1.0 / std::pow(k, 1.15) * (k % 2 == 0 ? 0.6 : 1.0);
            sum += weight * std::sin(Tau * k * Cycles * i / Length);
            sum += 0.8 * weight * std::sin(Tau * k * (Cycles + 1) * i / Length + 0.7 * k);
        }
        return sum;
    });
    reeds.loopLength = Length;
    reeds.relativeNote = relativeNoteFor(Period);
    reeds.finetune = -17;  // the pair sounds 13 cents sharp; pull it back to pitch
    reeds.panning = 120;
    reeds.envelope = {{0, 0}, {3, 58}, {12, 48}, {40, 40}};
    reeds.sustainPoint = 2;
    reeds.fadeout = 1800;
    return reeds;
}

Instrument flute() {
    constexpr int Period = 32;
    Instrument voice;
    voice.name = "flute";
    voice.sample = render(Period, [](int i) {
        const double t = Tau * i / Period;
        return std::sin(t) + 0.16 * std::sin(2 * t + 0.3) + 0.1 * std::sin(3 * t + 1.1) +
               0.03 * std::sin(4 * t);
    });
    voice.loopLength = Period;
    voice.relativeNote = relativeNoteFor(Period);
    voice.panning = 136;
    voice.envelope = {{0, 0}, {5, 64}, {18, 52}, {60, 44}};
    voice.sustainPoint = 2;
    voice.fadeout = 1400;
    voice.vibratoSweep = 48;
    voice.vibratoDepth = 5;
    voice.vibratoRate = 12;
    return voice;
}

Instrument harp() {
    constexpr int Period = 64;
    constexpr int Cycles = 32;
    Instrument string;
    string.name = "harp";
    string.sample = render(Period * Cycles, [](int i) {
        // Overtones fade with time, faster the higher they are; the last cycle loops.
        const double age = std::min(i, Period * (Cycles - 1)) / double(Period * Cycles);
        double sum = 0;
        for (int k = 1; k <= 16; ++k) {
            const double weight = 1.0 / std::pow(k, 1.4) * std::exp(-age * k * 2.6);
            sum += weight * std::sin(Tau * k * i / Period + 0.4 * k);
        }
        return sum;
    });
    string.loopStart = Period * (Cycles - 1);
    string.loopLength = Period;
    string.relativeNote = relativeNoteFor(Period);
    string.panning = 160;
    string.envelope = {{0, 64}, {6, 46}, {24, 28}, {70, 12}, {150, 3}, {220, 0}};
    string.fadeout = 900;
    return string;
}

Instrument bass() {
    constexpr int Period = 64;
    constexpr int Cycles = 16;
    Instrument string;
    string.name = "bass";
    string.sample = render(Period * Cycles, [](int i) {
        const double age = std::min(i, Period * (Cycles - 1)) / double(Period * Cycles);
        double sum = 0;
        for (int k = 1; k <= 8; ++k) {
            const double weight = 1.0 / (k * k) * std::exp(-age * (k - 1) * 1.5);
            sum += weight * std::sin(Tau * k * i / Period);
        }
        return sum;
    });
    string.loopStart = Period * (Cycles - 1);
    string.loopLength = Period;
    string.relativeNote = relativeNoteFor(Period);
    string.panning = 128;
    string.envelope = {{0, 64}, {8, 52}, {30, 38}, {90, 18}, {200, 4}, {260, 0}};
    string.fadeout = 1200;
    return string;
}

Instrument brush() {
    constexpr int Length = 1800;
    Instrument hiss;
    hiss.name = "brush";
    std::uint32_t seed = 0x9E3779B9u;
    double low = 0, previous = 0;
    hiss.sample = render(Length, [&](int i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const double white = (seed >> 8) / double(1u << 23) - 1.0;
        low += 0.45 * (white - low);         // soften the top
        const double band = low - previous;  // and drop the bottom
        previous = low;
        const double swell = std::min(1.0, i / 40.0) * std::exp(-i / 420.0);
        return band * swell;
    });
    hiss.eightBit = true;
    hiss.relativeNote = 12;
    hiss.panning = 176;
    hiss.envelope = {{0, 64}, {10, 40}, {20, 0}};
    return hiss;
}

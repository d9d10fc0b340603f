// A FastTracker II module in memory and its writer (format version 0x0104, linear frequencies).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One cell of a pattern; zero fields are simply not stored.
struct Cell {
    std::uint8_t note = 0;  // 1 = C-0 ... 96 = B-7, KeyOff releases the note
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;  // volume column: 0x10 + level (0..64) sets the level
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

constexpr std::uint8_t KeyOff = 97;
constexpr std::uint8_t volumeColumn(int level) {
    return std::uint8_t(0x10 + level);
}

struct Pattern {
    int rows = 0;
    std::vector<Cell> cells;  // rows x channels, row by row
    friend bool operator==(const Pattern&, const Pattern&) = default;
};

struct EnvelopePoint {
    std::uint16_t tick = 0;
    std::uint16_t level = 0;  // 0..64
};

struct Instrument {
    std::string name;
    std::vector<std::int16_t> sample;
    bool eightBit = false;  // store only the high bytes, for noise that needs no more
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;  // 0: no loop
    std::int8_t relativeNote = 0;
    std::int8_t finetune = 0;
    std::uint8_t volume = 64;
    std::uint8_t panning = 128;
    std::vector<EnvelopePoint> envelope;  // at most 12 points
    int sustainPoint = -1;
    std::uint16_t fadeout = 0;
    std::uint8_t vibratoSweep = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t vibratoRate = 0;
};

struct Module {
    std::string name;
    int channels = 0;
    int speed = 6;    // ticks per row
    int tempo = 125;  // BPM
    std::vector<std::uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

std::vector<std::uint8_t> encodeXm(const Module& module);
bool writeXm(const Module& module, const std::string& path);

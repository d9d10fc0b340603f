// Writes quietharbour.xm, a musette waltz in G major, 3/4 at 144 beats a minute.
// The score below is the whole piece: chords per bar and the tune in pitch:beats; the band
// (bass on one, chords on two and three, harp arpeggios, brushes) is played from the chords.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "instruments.hpp"
#include "mix_format.hpp"

namespace {

enum Voice : int { Tune, Harp, Bass, ChordLow, ChordMid, ChordHigh, Brush, Pad, Channels };
enum Player : std::uint8_t { MusetteNo = 1, FluteNo, HarpNo, BassNo, BrushNo };

constexpr int RowsPerBeat = 4;
constexpr int RowsPerBar = 3 * RowsPerBeat;
constexpr int BarsPerPattern = 4;

struct Section {
    std::string_view chords;  // one chord per bar
    std::string_view tune;    // pitch:beats, bars split by '|'; empty for none
    Player tuneVoice;
    int loudFrom, loudTo;  // the section's loudness, 0..64, moving evenly bar by bar
    bool harpArpeggios;
    bool heldReeds;   // long quiet thirds on the top channel
    bool fluteAbove;  // or the flute doubling the tune an octave up
};

// clang-format off
constexpr std::array Score{
    // Intro: the band alone.
    Section{"G | Em | Am | D7", "", MusetteNo, 44, 46, true, false, false},

    // A: the tune on the musette.
    Section{"G | G | Em | Em | Am | Am | D7 | D7 | G | G | C | C | G | D7 | G | G",
            "d4:1 g4:1 b4:1 | d5:2 c5:1 | b4:2 a4:1 | g4:2 e4:1 |"
            "e4:1 a4:1 c5:1 | e5:2 d5:1 | c5:1 b4:1 a4:1 | f#4:2 a4:1 |"
            "d4:1 g4:1 b4:1 | d5:2 g5:1 | g5:2 e5:1 | c5:2 e5:1 |"
            "d5:1 b4:1 g4:1 | c5:1.5 a4:0.5 f#4:1 | g4:3 | r:3",
            MusetteNo, 46, 50, false, false, false},

    // B: the flute in E minor over held reeds, growing louder.
    Section{"Em | Em | Am | Am | D7 | D7 | G | B7 | C | Cm | G | E7 | A7 | A7 | D7 | D7",
            "b4:1.5 c5:0.5 b4:1 | e5:2 g5:1 | a5:1.5 g5:0.5 e5:1 | c5:3 |"
            "d5:1.5 e5:0.5 d5:1 | f#5:2 a5:1 | b5:1.5 a5:0.5 g5:1 | f#5:2 d#5:1 |"
            "e5:1.5 f#5:0.5 g5:1 | eb5:2 c5:1 | b4:1 d5:1 g5:1 | g#5:2 e5:1 |"
            "a5:1.5 g5:0.5 e5:1 | c#5:2 e5:1 | f#5:1 e5:1 d5:1 | c5:1 b4:1 a4:1",
            FluteNo, 40, 58, true, true, false},

    // A again, full: the flute an octave above the tune, the harp running beside it.
    Section{"G | G | Em | Em | Am | Am | D7 | D7 | G | G | C | C | G | D7 | G | G",
            "d4:1 g4:1 b4:1 | d5:2 c5:1 | b4:2 a4:1 | g4:2 e4:1 |"
            "e4:1 a4:1 c5:1 | e5:1.5 d5:0.5 c5:0.5 d5:0.5 | c5:1 b4:1 a4:1 | f#4:2 a4:1 |"
            "d4:1 g4:1 b4:1 | d5:2 g5:1 | g5:2 e5:1 | c5:1.5 d5:0.5 e5:1 |"
            "d5:1 b4:1 g4:1 | c5:1.5 a4:0.5 f#4:1 | g4:3 | g4:1 b4:1 d5:1",
            MusetteNo, 58, 56, true, false, true},

    // Coda: dying away on the dominant, which leads back into the intro.
    Section{"C | Cm | G | D7",
            "e5:3 | eb5:3 | d5:2 b4:1 | a4:2 r:1",
            MusetteNo, 50, 36, false, false, false},
};
// clang-format on

int pitchClass(std::string_view name, std::size_t& used) {
    static const std::map<char, int> Naturals{{'c', 0}, {'d', 2}, {'e', 4}, {'f', 5},
                                              {'g', 7}, {'a', 9}, {'b', 11}};
    int pc = Naturals.at(char(std::tolower(name[0])));
    used = 1;
    if (used < name.size() && name[used] == '#') {
        ++pc, ++used;
    } else if (used < name.size() && name[used] == 'b') {
        --pc, ++used;
    }
    return (pc + 12) % 12;
}

struct Chord {
    int root;                // pitch class
    std::vector<int> tones;  // semitones above the root
    friend bool operator==(const Chord&, const Chord&) = default;
};

Chord parseChord(std::string_view name) {
    std::size_t used = 0;
    Chord chord{pitchClass(name, used), {}};
    const std::string_view kind = name.substr(used);
    if (kind == "m") {
        chord.tones = {0, 3, 7};
    } else if (kind == "7") {
        chord.tones = {0, 4, 7, 10};
    } else {
        chord.tones = {0, 4, 7};
    }
    return chord;
}

// The MIDI number of a tone of pitch class pc within [low, low + 11].
int inRange(int pc, int low) {
    return low + ((pc - low) % 12 + 12) % 12;
}

// MIDI 60, middle C, is the module's C-4.
std::uint8_t xmNote(int midi) {
    return std::uint8_t(midi - 11);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        std::string_view part = text.substr(0, at);
        part.remove_prefix(std::min(part.find_first_not_of(' '), part.size()));
        part.remove_suffix(part.size() - std::min(part.find_last_not_of(' ') + 1, part.size()));
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

[[noreturn]] void scoreError(const char* what, std::string_view where) {
    std::fprintf(stderr, "score: %s in '%.*s'\n", what, int(where.size()), where.data());
    std::exit(1);
}

struct Song {
    std::vector<std::array<Cell, Channels>> rows;

    Cell& at(int row, Voice voice) { return rows[row][voice]; }
    void play(int row, Voice voice, int midi, Player player, int level) {
        at(row, voice) = {xmNote(midi), player, volumeColumn(std::clamp(level, 0, 64))};
    }
    void release(int row, Voice voice) {
        if (at(row, voice).note == 0) {
            at(row, voice).note = KeyOff;
        }
    }
};

void playTune(Song& song, int start, const Section& section, int bars) {
    const std::vector<std::string_view> tuneBars = split(section.tune, '|');
    if (int(tuneBars.size()) != bars) {
        scoreError("tune and chords differ in bars", section.tune);
    }
    for (int bar = 0; bar < bars; ++bar) {
        const int level = section.loudFrom + (section.loudTo - section.loudFrom) * bar / bars;
        int row = start + bar * RowsPerBar;
        for (std::string_view token : split(tuneBars[bar], ' ')) {
            const std::size_t colon = token.find(':');
            if (colon == std::string_view::npos) {
                scoreError("note without length", token);
            }
            const double beats = std::atof(std::string(token.substr(colon + 1)).c_str());
            const int rows = int(std::lround(beats * RowsPerBeat));
            const std::string_view pitch = token.substr(0, colon);
            if (pitch == "r") {
                song.release(row, Tune);
                if (section.fluteAbove) {
                    song.release(row, Pad);
                }
            } else {
                std::size_t used = 0;
                const int pc = pitchClass(pitch, used);
                const int octave = pitch[used] - '0';
                // Accents on the first beat of the bar.
                const bool downbeat = (row - start) % RowsPerBar == 0;
                const int midi = 12 * (octave + 1) + pc;
                song.play(row, Tune, midi, section.tuneVoice, level + 6 + (downbeat ? 4 : 0));
                if (section.fluteAbove) {
                    song.play(row, Pad, midi + 12, FluteNo, level * 4 / 10);
                }
            }
            row += rows;
        }
        if (row != start + (bar + 1) * RowsPerBar) {
            scoreError("bar is not three beats", tuneBars[bar]);
        }
    }
}

void playBand(Song& song, int start, const Section& section, const std::vector<Chord>& chords) {
    const int bars = int(chords.size());
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& chord = chords[bar];
        const int row = start + bar * RowsPerBar;
        const int level = section.loudFrom + (section.loudTo - section.loudFrom) * bar / bars;
        const bool repeated = bar > 0 && chords[bar - 1] == chord;

        // Oom: the root, or the fifth when the chord is held over from the bar before.
        const int bassPc = (chord.root + (repeated ? 7 : 0)) % 12;
        song.play(row, Bass, inRange(bassPc, 38), BassNo, level * 7 / 10);

        // Pah, pah: short reed chords in the middle, the root left to the bass in a seventh.
        std::vector<int> tones;
        for (int tone : chord.tones) {
            if (chord.tones.size() < 4 || tone != 0) {
                tones.push_back(inRange((chord.root + tone) % 12, 55));
            }
        }
        std::sort(tones.begin(), tones.end());
        const Voice chordVoices[] = {ChordLow, ChordMid, ChordHigh};
        for (int beat = 1; beat < 3; ++beat) {
            const int at = row + beat * RowsPerBeat;
            for (std::size_t i = 0; i < tones.size(); ++i) {
                song.play(at, chordVoices[i], tones[i], MusetteNo,
                          level * 45 / 100 - (beat == 2 ? 3 : 0));
                song.release(at + 2, chordVoices[i]);
            }
            song.play(at, Brush, 60, BrushNo, level * 5 / 10);
        }
        song.play(row, Brush, 60, BrushNo, level * 3 / 10);

        if (section.harpArpeggios) {
            // Up and down the chord in quavers, two octaves above the bass.
            const int base = inRange(chord.root, 60);
            const int top = chord.tones.size() == 4 ? chord.tones[3] : 12;
            const int steps[] = {0,   chord.tones[1], chord.tones[2],
                                 top, chord.tones[2], chord.tones[1]};
            for (int i = 0; i < 6; ++i) {
                song.play(row + i * 2, Harp, base + steps[i], HarpNo, level * 7 / 10 - (i % 2) * 3);
            }
        }
        if (section.heldReeds && !repeated) {
            // A held third, high and quiet, for two bars or until the chord moves.
            song.play(row, Pad, inRange((chord.root + chord.tones[1]) % 12, 64), MusetteNo,
                      level * 4 / 10);
        }
        if (section.heldReeds && (bar + 1 == bars || chords[bar + 1] != chord)) {
            song.release(row + RowsPerBar - 1, Pad);
        }
    }
}

// How the intro's module player (SDL2_mixer over libmodplug, at the mixer's rate and reads of
// src/mix_format.hpp) ends a lap: ticks of 640 x rate / (256 x tempo) frames, rounded down; a
// fade of a tenth of a second after the last row; then silence to the end of the current read.
// Returns the tempo for the last row that makes the lap end closest to where the next bar would
// begin.
int closingTempo(int rows, int speed, int tempo) {
    constexpr long Read = MixBufferFrames, Fade = MixRate / 10;
    const auto tickFrames = [](int bpm) { return 640L * MixRate / (256L * bpm); };
    const long due = long(rows + 1) * speed * tickFrames(tempo);
    const long before = long(rows - 1) * speed * tickFrames(tempo);
    int best = tempo;
    long bestMiss = due;
    for (int hurried = tempo; hurried <= 255; ++hurried) {
        const long faded = before + speed * tickFrames(hurried) + Fade;
        const long silence = Read - faded % Read;
        const long miss = silence + std::abs(faded + silence - due);
        if (miss < bestMiss) {
            bestMiss = miss;
            best = hurried;
        }
    }
    return best;
}

Module compose() {
    Song song;
    int start = 0;
    for (const Section& section : Score) {
        std::vector<Chord> chords;
        for (std::string_view name : split(section.chords, '|')) {
            chords.push_back(parseChord(name));
        }
        song.rows.resize(song.rows.size() + chords.size() * RowsPerBar);
        playBand(song, start, section, chords);
        if (!section.tune.empty()) {
            playTune(song, start, section, int(chords.size()));
        }
        start += int(chords.size()) * RowsPerBar;
    }
    // The last beat lets the tune go so it does not ring over the turn back to the top.
    song.release(start - 2, Tune);

    Module module;
    module.name = "quiet harbour";
    module.channels = Channels;
    module.speed = 6;
    module.tempo = 144;
    // Speed and tempo again on the first row, so every lap starts alike.
    song.rows[0][Brush].effect = 0x0F;
    song.rows[0][Brush].parameter = std::uint8_t(module.speed);
    song.rows[0][Pad].effect = 0x0F;
    song.rows[0][Pad].parameter = std::uint8_t(module.tempo);

    // At the end of the order list the player fades the last notes out over 100 ms, pads its
    // last read with silence and starts again from the top. The final row is left out for the
    // fade to stand in for, and the row before it is hurried just enough that the padding
    // shrinks to nothing: the first downbeat comes round on time, without a gap.
    song.rows.pop_back();
    song.rows.back()[Brush].effect = 0x0F;
    song.rows.back()[Brush].parameter =
        std::uint8_t(closingTempo(int(song.rows.size()), module.speed, module.tempo));

    constexpr std::size_t PatternRows = std::size_t(BarsPerPattern) * RowsPerBar;
    for (std::size_t first = 0; first < song.rows.size(); first += PatternRows) {
        const std::size_t rows = std::min(PatternRows, song.rows.size() - first);
        Pattern pattern{int(rows), {}};
        for (std::size_t row = first; row < first + rows; ++row) {
            pattern.cells.insert(pattern.cells.end(), song.rows[row].begin(), song.rows[row].end());
        }
        // A pattern heard before is played again from the order list, not stored twice.
        const auto same = std::find(module.patterns.begin(), module.patterns.end(), pattern);
        module.orders.push_back(std::uint8_t(same - module.patterns.begin()));
        if (same == module.patterns.end()) {
            module.patterns.push_back(pattern);
        }
    }
    module.instruments = {musette(), flute(), harp(), bass(), brush()};
    return module;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s quietharbour.xm\n", argv[0]);
        return 1;
    }
    if (!writeXm(compose(), argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

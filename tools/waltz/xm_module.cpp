// Lays a Module out byte by byte as FastTracker II stores it: header, packed patterns,
// instruments with one delta-coded sample each.
#include "xm_module.hpp"

#include <fstream>

namespace {

// Append-only buffer that both the pattern packer and the file writer fill. Multi-byte values are
// split by shifts, low byte first whatever the host's byte order, so 0x0104 becomes 04 01.
struct Bytes {
    std::vector<std::uint8_t> data;
    void u8(unsigned v) { data.push_back(std::uint8_t(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Always appends exactly size bytes: longer text is cut, shorter text is padded with zeros,
    // and text that fills the field gets no terminator.
    void text(const std::string& s, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            u8(i < s.size() ? std::uint8_t(s[i]) : 0);
        }
    }
    void zeros(std::size_t count) { data.insert(data.end(), count, 0); }
};

std::vector<std::uint8_t> packPattern(const Pattern& pattern) {
    Bytes packed;
    for (const Cell& cell : pattern.cells) {
        const std::uint8_t fields[] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                       cell.parameter};
        // The high bit marks a packed cell, and bits 0 to 4 say which fields follow, so the array
        // order above must match the bit order. Note 49, instrument 1 and volume 0x50 give 87 31
        // 01 50; an empty cell is the single byte 80.
        unsigned mask = 0x80;
        for (int i = 0; i < 5; ++i) {
            mask |= fields[i] ? 1u << i : 0u;
        }
        packed.u8(mask);
        for (std::uint8_t field : fields) {
            if (field) {
                packed.u8(field);
            }
        }
    }
    return packed.data;
}

void putInstrument(Bytes& out, const Instrument& instrument) {
    // Counts every byte from this size field itself through the 22 zeros before the sample header;
    // adding or dropping a field there must change it.
    constexpr std::uint32_t InstrumentHeaderSize = 263;
    constexpr std::uint32_t SampleHeaderSize = 40;
    out.u32(InstrumentHeaderSize);
    out.text(instrument.name, 22);
    out.u8(0);
    out.u16(1);  // one sample
    out.u32(SampleHeaderSize);
    out.zeros(96);  // every key plays sample 0
    // All 12 slots are written, used or not, because the fields after them sit at fixed offsets.
    for (int i = 0; i < 12; ++i) {
        const bool used = i < int(instrument.envelope.size());
        out.u16(used ? instrument.envelope[i].tick : 0);
        out.u16(used ? instrument.envelope[i].level : 0);
    }
    out.zeros(48);  // no panning envelope
    out.u8(unsigned(instrument.envelope.size()));
    out.u8(0);
    out.u8(instrument.sustainPoint < 0 ? 0 : unsigned(instrument.sustainPoint));
    out.u8(0);
    out.u8(0);
    out.u8(0);
    out.u8(0);
    out.u8(0);
    const bool hasEnvelope = !instrument.envelope.empty();
    // Bit 1 tells a sustain at point 0 from no sustain at all, since both store 0 as the point
    // above.
    out.u8((hasEnvelope ? 1u : 0u) | (instrument.sustainPoint >= 0 ? 2u : 0u));
    out.u8(0);
    out.u8(0);  // sine vibrato
    out.u8(instrument.vibratoSweep);
    out.u8(instrument.vibratoDepth);
    out.u8(instrument.vibratoRate);
    out.u16(instrument.fadeout);
    out.zeros(22);

    // Length and loop are held in samples but stored in bytes: 1000 samples of 16 bits are written
    // as 2000.
    const std::uint32_t width = instrument.eightBit ? 1 : 2;
    out.u32(std::uint32_t(instrument.sample.size()) * width);
    out.u32(instrument.loopStart * width);
    out.u32(instrument.loopLength * width);
    out.u8(instrument.volume);
    out.u8(std::uint8_t(instrument.finetune));
    out.u8((instrument.loopLength ? 1u : 0u) | (instrument.eightBit ? 0u : 0x10u));
    out.u8(instrument.panning);
    out.u8(std::uint8_t(instrument.relativeNote));
    out.u8(0);
    out.text(instrument.name, 22);

    // Each value is stored as its difference from the one before: 100, 300, 250 become 100, 200,
    // -50. Differences may wrap, as the reader's sum wraps back: 30000 to -30000 stores 5536.
    // Eight-bit values are reduced before subtracting, so rounding errors don't add up.
    int previous = 0;
    for (std::int16_t value : instrument.sample) {
        const int stored = instrument.eightBit ? value / 256 : value;
        if (instrument.eightBit) {
            out.u8(std::uint8_t(stored - previous));
        } else {
            out.u16(std::uint16_t(stored - previous));
        }
        previous = stored;
    }
}

}  // namespace

std::vector<std::uint8_t> encodeXm(const Module& module) {
    Bytes out;
    out.text("Extended Module: ", 17);
    out.text(module.name, 20);
    out.u8(0x1A);
    out.text("marsh waltz tools", 20);
    out.u16(0x0104);
    // Counted from this field on: 4 bytes, eight 16-bit values and the 256-byte order table.
    out.u32(276);
    out.u16(unsigned(module.orders.size()));
    out.u16(0);  // restart at the top
    out.u16(unsigned(module.channels));
    out.u16(unsigned(module.patterns.size()));
    out.u16(unsigned(module.instruments.size()));
    out.u16(1);  // linear frequency table
    out.u16(unsigned(module.speed));
    out.u16(unsigned(module.tempo));
    for (int i = 0; i < 256; ++i) {
        out.u8(i < int(module.orders.size()) ? module.orders[i] : 0);
    }
    for (const Pattern& pattern : module.patterns) {
        // Packed into its own buffer first, because the size goes ahead of the data.
        const std::vector<std::uint8_t> packed = packPattern(pattern);
        out.u32(9);
        out.u8(0);
        out.u16(unsigned(pattern.rows));
        out.u16(unsigned(packed.size()));
        out.data.insert(out.data.end(), packed.begin(), packed.end());
    }
    for (const Instrument& instrument : module.instruments) {
        putInstrument(out, instrument);
    }
    return out.data;
}

// If the file cannot be opened, the stream is already in a failed state, the write does nothing
// and the result is false.
bool writeXm(const Module& module, const std::string& path) {
    const std::vector<std::uint8_t> bytes = encodeXm(module);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

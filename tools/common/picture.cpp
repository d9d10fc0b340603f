// PNG encoding for the generators: palette in order of first appearance, best of two row filters.
#include "picture.hpp"

// zlib then takes the input through a pointer to const, as deflate only reads it.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

namespace {

// Builds a whole PNG in memory and writes it to disk in one go. Pixels become palette indices when
// the colours fit in one byte, otherwise three bytes each; the rows are then filtered and
// compressed twice, and the smaller result is kept. Each block of the file is framed with its
// length and checksum, numbers going highest byte first. Blending two colours is a separate helper
// that the encoding does not use.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(std::uint8_t(value >> shift));
    }
}

// The length counts the data alone, while the checksum covers type and data, hence the joined
// body. The type must have four characters.
void putChunk(std::vector<std::uint8_t>& file, const char* type,
              const std::vector<std::uint8_t>& data) {
    putBigEndian(file, std::uint32_t(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    putBigEndian(file, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

std::vector<std::uint8_t> deflateBytes(const std::vector<std::uint8_t>& raw) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, so a single deflate call can finish; the bound depends on the
    // settings made by deflateInit2, which must come first. The surplus is cut off afterwards.
    std::vector<std::uint8_t> out(deflateBound(&stream, uLong(raw.size())));
    stream.next_in = raw.data();
    stream.avail_in = uInt(raw.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Rows with a filter byte in front; filter 2 subtracts the row above.
std::vector<std::uint8_t> filterRows(const std::vector<std::uint8_t>& rows, std::size_t stride,
                                     std::uint8_t filter) {
    std::vector<std::uint8_t> out;
    const std::size_t height = rows.size() / stride;
    for (std::size_t y = 0; y < height; ++y) {
        out.push_back(filter);
        for (std::size_t x = 0; x < stride; ++x) {
            // The first row has nothing above it and subtracts 0. Differences wrap modulo 256: 3 -
            // 5 is stored as 254, and a reader's addition wraps back to 3.
            const std::uint8_t above = (filter == 2 && y > 0) ? rows[(y - 1) * stride + x] : 0;
            out.push_back(std::uint8_t(rows[y * stride + x] - above));
        }
    }
    return out;
}

}  // namespace

// A t outside 0 to 1 gives one of the two colours unchanged. Channels 10 and 20 at 0.25 make 12.5,
// rounded to 13.
Rgb mix(Rgb a, Rgb b, double t) {
    auto channel = [t](int from, int to) {
        return std::uint8_t(std::lround(from + (to - from) * std::clamp(t, 0.0, 1.0)));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

bool writePng(const Picture& picture, const std::string& path) {
    std::map<std::tuple<int, int, int>, int> index;
    std::vector<Rgb> palette;
    for (const Rgb& p : picture.pixels) {
        // Only a colour not met before is inserted, and the palette's size at that moment is the
        // position it is about to take.
        if (index.emplace(std::tuple{p.r, p.g, p.b}, int(palette.size())).second) {
            palette.push_back(p);
        }
    }
    const bool indexed = palette.size() <= 256;
    // Bytes per row without the filter byte, which filterRows adds.
    const std::size_t stride = std::size_t(picture.width) * (indexed ? 1 : 3);

    std::vector<std::uint8_t> rows;
    rows.reserve(stride * picture.height);
    for (const Rgb& p : picture.pixels) {
        if (indexed) {
            rows.push_back(std::uint8_t(index.at({p.r, p.g, p.b})));
        } else {
            rows.insert(rows.end(), {p.r, p.g, p.b});
        }
    }
    std::vector<std::uint8_t> best;
    for (std::uint8_t filter : {std::uint8_t(0), std::uint8_t(2)}) {
        std::vector<std::uint8_t> packed = deflateBytes(filterRows(rows, stride, filter));
        // The strict comparison keeps filter 0 on a tie.
        if (best.empty() || packed.size() < best.size()) {
            best = std::move(packed);
        }
    }

    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian(header, std::uint32_t(picture.width));
    putBigEndian(header, std::uint32_t(picture.height));
    // Eight bits per sample, then colour type 3 for a palette or 2 for plain RGB; this must agree
    // with the stride chosen above.
    header.insert(header.end(), {8, std::uint8_t(indexed ? 3 : 2), 0, 0, 0});
    putChunk(file, "IHDR", header);
    // The palette has to stand before the image data that refers to it.
    if (indexed) {
        std::vector<std::uint8_t> colours;
        for (const Rgb& p : palette) {
            colours.insert(colours.end(), {p.r, p.g, p.b});
        }
        putChunk(file, "PLTE", colours);
    }
    putChunk(file, "IDAT", best);
    putChunk(file, "IEND", {});

    // Binary mode stops Windows from expanding newline bytes, which would corrupt the file. A
    // failed open also ends in false, as the stream stays in its failed state.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

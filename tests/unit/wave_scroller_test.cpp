// The wave scroller: its arithmetic, its UTF-8 walk, and the glyphs it really draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <ostream>

#include "atlas_fixture.hpp"
#include "constants.hpp"
#include "panic.hpp"
#include "temporary_folder.hpp"
#include "texture_loader.hpp"
#include "wave_scroller.hpp"

namespace {

TEST(WaveShift, FirstFrameShiftsOfTheFirstThirteenBytes) {
    // Offset 0 truncates -0.75 to 0, offset 6 truncates 4.97 to 4 and offset 7 -9.82 to -9.
    const std::int64_t expected[] = {0, 13, 24, 29, 27, 18, 4, -9, -22, -29, -28, -21, -9};
    for (std::int64_t offset = 0; offset <= 12; ++offset) {
        EXPECT_EQ(waveShift(offset, 0.05), expected[offset]) << "offset " << offset;
    }
}

TEST(WaveShift, StaysWithinTheAmplitudeAndMovesOneByteForEachUnitOfPhase) {
    for (std::int64_t offset = 0; offset < 463; ++offset) {
        const std::int64_t shift = waveShift(offset, 7.37);
        EXPECT_LE(std::abs(shift), 30);
        EXPECT_EQ(waveShift(offset + 1, 8.37), shift) << "offset " << offset;
    }
}

// The phase after n passes, written as its closed form 0.05 + 0.08 n: a multiply and an add that
// GCC fuses into one instruction with a single rounding wherever the processor has one (64-bit
// ARM), unless told not to (-ffp-contract=off, set for every target in the top CMakeLists.txt).
// These passes, 39 to 193 days into a run at 60 Hz, are ones where the fused phase is off by one
// bit and the glyph lands one pixel away after truncation; the products lie 5e-9 or more from the
// integer, far above any last-bit difference between two machines' sin. The pass count comes
// through a volatile so the compiler cannot do the sum at build time.
TEST(WaveShift, PhasesComputedAsWrittenGiveTheSameShiftOnEveryMachine) {
    struct Case {
        std::int64_t pass;
        std::int64_t offset;
        std::int64_t shift;  // a fused multiply-add gives the neighbour in brackets
    };
    const Case cases[] = {
        {200'756'660, 0, 17},    // [16]
        {272'781'999, 1, -12},   // [-11]
        {432'347'901, 1, -23},   // [-24]
        {473'024'488, 0, -14},   // [-13]
        {1'017'578'527, 1, -4},  // [-5]
    };
    for (const Case& c : cases) {
        volatile auto passes = static_cast<double>(c.pass);
        const double phase = 0.05 + 0.08 * passes;
        EXPECT_EQ(waveShift(c.offset, phase), c.shift)
            << "pass " << c.pass << ", offset " << c.offset << ": the phase "
            << std::setprecision(17) << phase
            << " was rounded once, not twice; build with -ffp-contract=off (see the top "
            << "CMakeLists.txt) so multiplies and adds are not fused";
    }
}

struct Utf8Case {
    const char* name;
    std::string_view bytes;
    char32_t codePoint;
    std::size_t length;
};

// A failure tells the bytes and what they should decode to; the case's name is in the test's name.
void PrintTo(const Utf8Case& sequence, std::ostream* out) {
    *out << std::uppercase << std::hex << std::setfill('0');
    for (const char byte : sequence.bytes) {
        *out << std::setw(2) << int{static_cast<unsigned char>(byte)} << ' ';
    }
    *out << "decodes to U+" << std::setw(4) << static_cast<std::uint32_t>(sequence.codePoint)
         << std::dec << ", taking " << sequence.length
         << (sequence.length == 1 ? " byte" : " bytes");
}

class Utf8Walk : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Walk, DecodesOneCharacterOrTheReplacementForOneByte) {
    const Utf8Character character = decodeUtf8(GetParam().bytes, 0);
    EXPECT_EQ(character.codePoint, GetParam().codePoint);
    EXPECT_EQ(character.length, GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Walk,
                         testing::Values(Utf8Case{"Ascii", "a", U'a', 1},
                                         Utf8Case{"Nul", std::string_view("\0", 1), 0, 1},
                                         Utf8Case{"TwoBytes", "\xC3\xA9", 0xE9, 2},
                                         Utf8Case{"ThreeBytes", "\xE2\x82\xAC", 0x20AC, 3},
                                         Utf8Case{"FourBytes", "\xF0\x9F\x90\xB8", 0x1F438, 4},
                                         Utf8Case{"StrayContinuation", "\x80", 0xFFFD, 1},
                                         Utf8Case{"ByteFF", "\xFF", 0xFFFD, 1},
                                         Utf8Case{"OverlongTwo", "\xC0\x80", 0xFFFD, 1},
                                         Utf8Case{"OverlongThree", "\xE0\x80\x80", 0xFFFD, 1},
                                         Utf8Case{"Surrogate", "\xED\xA0\x80", 0xFFFD, 1},
                                         Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", 0xFFFD, 1},
                                         Utf8Case{"CutShort", "\xE2\x82", 0xFFFD, 1},
                                         Utf8Case{"BadContinuation", "\xE2\x28\xA1", 0xFFFD, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr Rgb Backdrop{10, 10, 10};

// A 1920 x 1080 software target with a fixture glyph atlas loaded through the real loader.
class ScrollerDrawing : public testing::Test {
  protected:
    void SetUp() override {
        sineCounter = 0.05;
        TemporaryFolder folder;
        const std::string path = folder.file("atlas.png");
        savePng(makeCellStrip(48, CharacterWidth, CharacterHeight).get(), path);
        font.reset(loadPNG(target.renderer.get(), path.c_str(), true));
        target.clear(Backdrop);
    }
    void TearDown() override { sineCounter = 0.05; }

    void draw(std::int64_t xPos, std::int64_t yPos, std::string_view text) {
        renderScrollingTextString(target.renderer.get(), font.get(), xPos, yPos, text);
    }
    // The colour at the middle of the cell that byte `offset` occupies, and at its cyan frame.
    [[nodiscard]] Rgb cellMiddle(std::int64_t xPos, std::int64_t yPos, int offset) const {
        return target.pixel(static_cast<int>(xPos) + offset * CharacterWidth + 32,
                            static_cast<int>(yPos + waveShift(offset, sineCounter)) + 64);
    }
    [[nodiscard]] Rgb cellFrame(std::int64_t xPos, std::int64_t yPos, int offset) const {
        return target.pixel(static_cast<int>(xPos) + offset * CharacterWidth + 2,
                            static_cast<int>(yPos + waveShift(offset, sineCounter)) + 2);
    }

    SoftwareTarget target{ScreenWidth, ScreenHeight};
    TexturePtr font;
};

TEST_F(ScrollerDrawing, EachByteTakesItsOwnCellAndOnlyAlphabetBytesDraw) {
    struct Expected {
        int offset;
        int glyph;  // -1: the cell stays empty
    };
    // Source cells: a at x 0, z at 1600, 0 at 1664, ? at 3008.
    const std::string_view text = "az0? Q/\tx";
    const Expected cells[] = {{0, 0},  {1, 25}, {2, 26}, {3, 47}, {4, -1},
                              {5, -1}, {6, -1}, {7, -1}, {8, 23}};
    draw(100, 300, text);
    for (const auto& cell : cells) {
        const Rgb expected = cell.glyph < 0 ? Backdrop : cellColour(cell.glyph);
        EXPECT_EQ(cellMiddle(100, 300, cell.offset), expected) << "offset " << cell.offset;
        EXPECT_EQ(cellFrame(100, 300, cell.offset), Backdrop)
            << "keyed frame, offset " << cell.offset;
    }
}

TEST_F(ScrollerDrawing, GlyphsRideTheWaveAtTheCurrentPhase) {
    sineCounter = 3.3;
    draw(0, 400, "mmmmmmmmmmmmmmmmmmmmmmmmmmmmm");
    for (int offset = 0; offset < 29; ++offset) {
        const int x = offset * CharacterWidth + 32;
        const int top = 400 + static_cast<int>(waveShift(offset, sineCounter)) + 8;
        EXPECT_EQ(target.pixel(x, top), cellColour(12)) << "offset " << offset;
        EXPECT_EQ(target.pixel(x, top - 1), Backdrop) << "offset " << offset;
    }
}

TEST_F(ScrollerDrawing, PositionsKeepTheirLowThirtyTwoBits) {
    draw((std::int64_t{1} << 32) + 700, (std::int64_t{-3} << 32) + 500, "b");
    EXPECT_EQ(cellMiddle(700, 500, 0), cellColour(1));
}

TEST_F(ScrollerDrawing, EmptyTextDrawsNothing) {
    draw(0, 0, "");
    for (int x = 0; x < ScreenWidth; x += 97) {
        for (int y = 0; y < ScreenHeight; y += 89) {
            ASSERT_EQ(target.pixel(x, y), Backdrop);
        }
    }
}

TEST_F(ScrollerDrawing, ABytePastAsciiIsFatalAtOnce) {
    for (const std::string_view text : {"ab\xC3\xA9", "\xFF", "hello \x80 there"}) {
        try {
            draw(0, 0, text);
            ADD_FAILURE() << "no panic for " << testing::PrintToString(std::string(text));
        } catch (const Panic& panic) {
            EXPECT_STREQ(panic.what(), "Cannot handle more than one character!");
        }
    }
}

TEST_F(ScrollerDrawing, DrawCharacterTakesExactlyOneByte) {
    for (const std::string_view character : {"", "ab", "\xEF\xBF\xBD"}) {
        EXPECT_THROW(drawCharacter(target.renderer.get(), font.get(), 0, 0, character), Panic);
    }
}

}  // namespace

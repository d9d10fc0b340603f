/*
 * Draws a line of UTF-8 text as atlas glyphs riding a sine wave. renderScrollingTextString walks
 * the bytes, has decodeUtf8 take one character at a time, encodes its code point again and hands
 * those bytes to drawCharacter, which accepts a single byte. Non-ASCII text, and malformed bytes
 * by way of U+FFFD, therefore end in a Panic while drawing. Heights come from waveShift and the
 * shared sineCounter, which is only read here.
 */
#include "wave_scroller.hpp"

#include <array>
#include <cmath>

#include "constants.hpp"
#include "panic.hpp"

double sineCounter = 0.05;

namespace {

constexpr double WaveAmplitude = 30.0;  // pixels
// One full wave spans 2 pi / 0.5, about 12.6 bytes of text.
constexpr double WavePhaseStep = 0.5;   // radians per byte of text
constexpr char32_t ReplacementCharacter = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Writes the UTF-8 form of a code point into `bytes` and returns its length.
std::size_t encodeUtf8(char32_t codePoint, std::array<char, 4>& bytes) {
    if (codePoint < 0x80) {
        bytes[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        // U+FFFD takes this branch and becomes EF BF BD.
        bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    bytes[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

}  // namespace

// The phase is subtracted, so as it grows the crests move towards later characters. At phase 0.05,
// offset 3 gives sin(1.475) * 30, about 29.86, which the cast cuts to 29.
std::int64_t waveShift(std::int64_t charCount, double phase) {
    return static_cast<std::int64_t>(
        std::sin((static_cast<double>(charCount) - phase) * WavePhaseStep) * WaveAmplitude);
}

// The offset must lie inside the text, as the lead byte is read unchecked. Malformed input takes
// one byte, so a walk still advances.
Utf8Character decodeUtf8(std::string_view text, std::size_t offset) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    const unsigned char lead = byteAt(0);
    if (lead < 0x80) {
        return {lead, 1};
    }

    // Well-formed sequences only: no overlong forms, no surrogates, nothing above U+10FFFF.
    std::size_t length = 0;
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        // E0 80 80 would be an overlong U+0000, and ED A0 80 the surrogate U+D800.
        secondMin = lead == 0xE0 ? 0xA0 : 0x80;
        secondMax = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        // F0 below 90 would be overlong; F4 8F BF BF is U+10FFFF, the last code point.
        secondMin = lead == 0xF0 ? 0x90 : 0x80;
        secondMax = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {ReplacementCharacter, 1};
    }
    // The length is tested first, so byteAt(1) never reads past the end.
    if (text.size() - offset < length || byteAt(1) < secondMin || byteAt(1) > secondMax) {
        return {ReplacementCharacter, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(byteAt(i))) {
            return {ReplacementCharacter, 1};
        }
        // Each continuation byte adds six bits: C3 A9 goes from 3 to (3 << 6) | 0x29, which is
        // U+00E9.
        codePoint = (codePoint << 6) | (byteAt(i) & 0x3F);
    }
    return {codePoint, length};
}

void renderScrollingTextString(SDL_Renderer* renderer, SDL_Texture* fontTexture, std::int64_t xPos,
                               std::int64_t yPos, std::string_view scrollingText) {
    // charCount is a byte offset, so a multi-byte character still advances by one cell per byte.
    std::size_t charCount = 0;
    while (charCount < scrollingText.size()) {
        const Utf8Character character = decodeUtf8(scrollingText, charCount);
        const auto offset = static_cast<std::int64_t>(charCount);
        const std::int64_t characterXPos = xPos + offset * CharacterWidth;
        const std::int64_t characterYPos = yPos + waveShift(offset, sineCounter);
        std::array<char, 4> bytes{};
        const std::size_t length = encodeUtf8(character.codePoint, bytes);
        drawCharacter(renderer, fontTexture, characterXPos, characterYPos,
                      std::string_view(bytes.data(), length));
        charCount += character.length;
    }
}

void drawCharacter(SDL_Renderer* renderer, SDL_Texture* fontTexture, std::int64_t xPos,
                   std::int64_t yPos, std::string_view character) {
    // This turns away an empty view too, which front() below could not take.
    if (character.size() != 1) {
        throw Panic("Cannot handle more than one character!");
    }
    // The index is the cell number: 'c' is 2, so its cell starts two widths in.
    const std::size_t index = GlyphAlphabet.find(character.front());
    // A space is not in the alphabet and so leaves a gap one cell wide.
    if (index == std::string_view::npos) {
        return;
    }
    // Window positions keep their low 32 bits, as SDL_Rect holds 32-bit coordinates.
    const SDL_Rect characterSprite{static_cast<int>(index) * CharacterWidth, 0, CharacterWidth,
                                   CharacterHeight};
    const SDL_Rect targetRect{static_cast<int>(static_cast<std::int32_t>(xPos)),
                              static_cast<int>(static_cast<std::int32_t>(yPos)), CharacterWidth,
                              CharacterHeight};
    SDL_RenderCopy(renderer, fontTexture, &characterSprite, &targetRect);
}

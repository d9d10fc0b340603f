// The wave scroller: a row of 64 x 128 glyphs cut from the glyph atlas, each one lifted or lowered
// by a sine of its place in the text and of the shared wave phase.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// One atlas cell per character, side by side from x 0, in exactly this order.
inline constexpr std::string_view GlyphAlphabet =
    "abcdefghijklmnopqrstuvwxyz0123456789\"'(),.;:+-!?";

// Wave phase: 0.05 at start, raised by the frame loop once per pass and never wrapped.
extern double sineCounter;

// Pixels that the glyph at byte offset charCount is moved down (negative: up) at wave phase
// `phase`; truncated toward zero.
std::int64_t waveShift(std::int64_t charCount, double phase);

// One character of a UTF-8 walk: its code point (U+FFFD where no well-formed sequence begins)
// and how many bytes of the text it takes.
struct Utf8Character {
    char32_t codePoint;
    std::size_t length;
};
Utf8Character decodeUtf8(std::string_view text, std::size_t offset);

// Draws every character of the text, the first one's cell at (xPos, yPos) before its wave shift.
void renderScrollingTextString(SDL_Renderer* renderer, SDL_Texture* fontTexture, std::int64_t xPos,
                               std::int64_t yPos, std::string_view scrollingText);

// Copies the atlas cell of a one-byte character to (xPos, yPos); bytes outside the alphabet draw
// nothing. Anything longer than one byte is fatal.
void drawCharacter(SDL_Renderer* renderer, SDL_Texture* fontTexture, std::int64_t xPos,
                   std::int64_t yPos, std::string_view character);

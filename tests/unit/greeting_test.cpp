// The greeting must fit the scroll lap and the glyph atlas exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "greeting.hpp"
#include "wave_scroller.hpp"

namespace {

// The cast makes the signed result of count_if match the map's value type.
std::size_t countIf(std::string_view text, auto predicate) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), predicate));
}

// The expected counts add up to 463, and no byte falls into two classes. With the length fixed, a
// byte of any other kind would leave at least one class short.
TEST(Greeting, HasTheLengthAndCompositionTheScrollLapRestsOn) {
    // Its 463 bytes (held by a static_assert beside it) are these and nothing else.
    const std::string_view text = GreetingText;
    const std::map<std::string, std::size_t> expected{
        {"capital letters", 23},
        {"small letters", 342},
        {"digits", 7},
        {"spaces", 65},
        {".", 13},
        {",", 5},
        {"!", 4},
        {"-", 2},
        {"(", 1},
        {")", 1},
    };
    const std::map<std::string, std::size_t> actual{
        {"capital letters", countIf(text, [](char c) { return c >= 'A' && c <= 'Z'; })},
        {"small letters", countIf(text, [](char c) { return c >= 'a' && c <= 'z'; })},
        {"digits", countIf(text, [](char c) { return c >= '0' && c <= '9'; })},
        {"spaces", countIf(text, [](char c) { return c == ' '; })},
        {".", countIf(text, [](char c) { return c == '.'; })},
        {",", countIf(text, [](char c) { return c == ','; })},
        {"!", countIf(text, [](char c) { return c == '!'; })},
        {"-", countIf(text, [](char c) { return c == '-'; })},
        {"(", countIf(text, [](char c) { return c == '('; })},
        {")", countIf(text, [](char c) { return c == ')'; })},
    };
    // Comparing whole maps prints every class on a mismatch, so an edit to the text shows all
    // shifted counts at once.
    EXPECT_EQ(actual, expected);

    EXPECT_TRUE(text.front() >= 'A' && text.front() <= 'Z');
    EXPECT_EQ(text.back(), '.');
    EXPECT_EQ(text.find("  "), std::string_view::npos);
}

// The text is lowered first, so the alphabet needs no capitals. A space is exempt from having a
// glyph.
TEST(Greeting, EveryLoweredByteButTheSpaceHasAGlyph) {
    for (const char byte : lowerText(GreetingText)) {
        if (byte != ' ') {
            EXPECT_NE(GlyphAlphabet.find(byte), std::string_view::npos) << "byte '" << byte << "'";
        }
    }
}

TEST(Greeting, LoweringTouchesOnlyCapitalLetters) {
    // `@` and `[` sit just outside A to Z, the backquote and `{` just outside a to z, so a range
    // that is off by one would change them.
    EXPECT_EQ(lowerText("AZaz09 @[`{.Q\x7F"), "azaz09 @[`{.q\x7F");
    EXPECT_EQ(lowerText(""), "");
}

}  // namespace

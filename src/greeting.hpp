// The greeting that scrolls across the screen, and the lowering that fits it to the glyph atlas.
#pragma once

#include <string>
#include <string_view>

// Exactly 463 bytes: the scroll lap of the frame loop is measured against this length.
inline constexpr std::string_view GreetingText =
    "Hello marshlanders! We are Reedwhistle, pixel wobblers since breakfast. "
    "Welcome to our chatroom waders! Every heron gathers there. "
    "It runs on mudnet 3.11 (packets go by snail). "
    "Simply the best channel about birdwatching! "
    "Our bot plinkerton turns debates into duck trivia... "
    "Code by Mossbeard. Graphics by Tilda and Quarl-o-matic. Soundtrack by dr.bittern. "
    "Assembled during Bogparty 2026! "
    "Greetings to Sedgewick, Lumenflux, Crane, Tadpole inc., Nixie and Gullwing.";
static_assert(GreetingText.size() == 463);

// Capital letters A to Z become small ones; every other byte stays as it is.
std::string lowerText(std::string_view text);

/*
 * Lowers text by plain byte ranges, without the locale; its length never changes.
 */
#include "greeting.hpp"

std::string lowerText(std::string_view text) {
    std::string lowered(text);
    for (char& byte : lowered) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return lowered;
}

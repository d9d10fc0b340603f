// The one fatal path: whatever cannot go on throws a Panic carrying its message; the shell catches
// it once, after the release list has run, and writes the report.
#pragma once

#include <SDL.h>

#include <stdexcept>
#include <string>
#include <utility>

struct Panic : std::runtime_error {
    explicit Panic(const std::string& message) : std::runtime_error(message) {}
    // What the intro was doing ("loading resources/font3.png"): SDL's text alone often does not
    // say which file or step it is about. Empty until a step names itself.
    std::string doing;
};

// Copies SDL's error text at the moment of failure, so that later releases cannot change it.
[[noreturn]] inline void panicWithSdlError() {
    throw Panic(SDL_GetError());
}

// Runs one step; a Panic from inside it that does not yet say what was being done says `doing`.
template <typename Step>
decltype(auto) during(const char* doing, Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (Panic& panic) {
        if (panic.doing.empty()) {
            panic.doing = doing;
        }
        throw;
    }
}

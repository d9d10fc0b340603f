// The one fatal path: whatever cannot go on throws a Panic carrying its message; main catches it
// once, after the release list has run, and writes the report.
#pragma once

#include <SDL.h>

#include <stdexcept>
#include <string>

struct Panic : std::runtime_error {
    explicit Panic(const std::string& message) : std::runtime_error(message) {}
};

// Copies SDL's error text at the moment of failure, so that later releases cannot change it.
[[noreturn]] inline void panicWithSdlError() {
    throw Panic(SDL_GetError());
}

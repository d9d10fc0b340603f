#include "no_display.hpp"

#include <SDL.h>

#include <string>

#include "panic.hpp"

void refuseInvisibleDisplay() {
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (named != nullptr && *named != '\0') {
        return;
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (driver != "offscreen" && driver != "dummy") {
        return;
    }
    // SDL says nothing when no display answers (it sets no error text and moves on to the next
    // driver), so the report tells what it tried.
    const char* display = SDL_getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        throw Panic("no display could be opened: DISPLAY is not set");
    }
    throw Panic(std::string("no display could be opened at DISPLAY=") + display);
}

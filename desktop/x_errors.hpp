// The desktop shell's watch on X errors.
//
// SDL 2.26 puts an error handler into Xlib that, once the display mode has been switched, asks the
// X server to switch it back from inside Xlib's error path. Xlib still holds its display lock
// there, so that request waits for ever: an X error while presenting (as when another program
// destroys the window) hung the intro in full screen. Our handler takes that one's place: it only
// notes the first error, and the frame loop turns the note into a Panic, so that the releases give
// the display mode back the ordinary way.
#pragma once

#include <SDL.h>

// Makes Xlib report errors to the watch. Called twice: before SDL_Init, because SDL keeps the
// handler it finds there and puts it back at SDL_Quit, so that errors from the releases and from
// closing the connection are noted too, not fatal; and after set-up, to displace SDL's handler.
// Harmless when SDL drives no X display.
void watchXErrors();

// True once an X error has been noted.
bool xErrorNoted();

// Throws a Panic that describes the first X error noted, if there was one. When the error says
// that a window is gone, first leaves SDL able to release `window` (the intro's only window).
void throwOnXError(SDL_Window* window);

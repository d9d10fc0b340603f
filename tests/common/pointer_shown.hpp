// Whether the X server draws a pointer: the full-screen intro hides it while it plays.
#pragma once

#include <X11/Xlib.h>

// True when the cursor the server shows now, where the pointer is, has a pixel that is not wholly
// transparent (XFixes' cursor image). SDL hides the pointer by giving its window an empty cursor.
// Throws when the server has no XFixes.
bool pointerShown(Display* display);

// With no display to open and SDL_VIDEODRIVER unset, SDL 2.26 quietly takes its off-screen
// driver: the intro would run unseen, deaf to keys. The desktop refuses that.
#pragma once

// Throws a Panic naming the X display that could not be opened when SDL fell back to a driver
// that shows nothing. A driver that shows nothing is accepted only when the user named it; with
// SDL_VIDEODRIVER set, SDL tries no driver but the ones named.
void refuseInvisibleDisplay();

// With no display to open and SDL_VIDEODRIVER unset, SDL 2.26 quietly takes its off-screen
// driver: the intro would run unseen, deaf to keys. On the console it would take the screen even
// where it cannot read the keyboard. The desktop refuses both.
#pragma once

// Throws a Panic when the intro could not be seen or not be ended:
// - SDL fell back to a driver that shows nothing: the report names what was tried (X, Wayland,
//   the console's /dev/dri) and why each failed. Such a driver is accepted when the user named it;
//   with SDL_VIDEODRIVER set, SDL tries no driver but the ones named.
// - SDL took the console (KMSDRM) but no readable event device has an Escape key (the input
//   group), or EGL, which SDL opens there only when it makes the window, is not installed.
//   Otherwise it asks SDL for the OpenGL ES renderer there, unless SDL_RENDER_DRIVER names one.
void refuseInvisibleDisplay();

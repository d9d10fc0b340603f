/*
 * Asks XFixes for the server's current cursor image and scans its pixels, stopping at the first
 * whose alpha byte is not zero.
 */
#include "pointer_shown.hpp"

#include <X11/extensions/Xfixes.h>

#include <memory>
#include <stdexcept>

bool pointerShown(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    if (XFixesQueryExtension(display, &eventBase, &errorBase) == 0) {
        throw std::runtime_error("the X server has no XFixes, so the pointer cannot be looked at");
    }
    // XFree is the deleter, so the image is released on the early return too.
    const std::unique_ptr<XFixesCursorImage, int (*)(void*)> image(XFixesGetCursorImage(display),
                                                                   XFree);
    if (!image) {
        throw std::runtime_error("XFixes gave no cursor image");
    }
    // Each pixel is 32-bit ARGB, in a long.
    const unsigned long count = static_cast<unsigned long>(image->width) * image->height;
    for (unsigned long i = 0; i < count; ++i) {
        // A long can be 64 bits wide, so the mask picks out bits 24 to 31 alone.
        if ((image->pixels[i] & 0xFF000000UL) != 0) {
            return true;
        }
    }
    return false;
}

// Turns a picture file into a texture, optionally making pure cyan transparent.
#pragma once

#include <SDL.h>

// Never returns null: a picture that cannot be decoded or uploaded throws a Panic with SDL's
// error text. The format is recognised by content, so any picture SDL_image reads will do.
SDL_Texture* loadPNG(SDL_Renderer* renderer, const char* path, bool setColorKey);

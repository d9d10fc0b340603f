// Start-up: brings up SDL, SDL_image and SDL_mixer, the full-screen window, the renderer, the three
// textures and the looping music, pushing the release of each step onto the caller's list.
#pragma once

#include <SDL.h>

#include "release_list.hpp"

// What the frame loop needs from set-up; every handle stays owned by the release list.
struct Scene {
    SDL_Renderer* renderer;
    SDL_Texture* backgroundTexture;
    SDL_Texture* fontTexture;
    SDL_Texture* spriteTexture;
};

// Throws a Panic on the first step that fails; the releases pushed so far stay on the list.
Scene setUp(ReleaseList& releases);

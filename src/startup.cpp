#include "startup.hpp"

#include <SDL_image.h>
#include <SDL_mixer.h>

#include <string>

#include "constants.hpp"
#include "frame_loop.hpp"
#include "panic.hpp"
#include "resource_file.hpp"
#include "texture_loader.hpp"

namespace {

// Everything but the sensor subsystem, spelled out so newer SDL versions do not widen it.
constexpr Uint32 SdlSubsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO |
                                 SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER |
                                 SDL_INIT_EVENTS;
static_assert(SdlSubsystems == 0x7231);

// The size of the mode the full-screen switch will end in: 1920 x 1080 where the display has it,
// else the next larger mode, else (a smaller screen) the desktop. The window starts at that size
// because without a window manager nothing resizes it for the switch, while SDL draws for the
// mode's size all the same.
SDL_Point windowSizeForTheSwitch() {
#ifdef __EMSCRIPTEN__
    // In a browser there is no mode switch: the canvas keeps 1920 x 1080 and the page scales it.
    return {ScreenWidth, ScreenHeight};
#else
    const SDL_DisplayMode wanted{0, ScreenWidth, ScreenHeight, 0, nullptr};
    SDL_DisplayMode mode{};
    if (SDL_GetClosestDisplayMode(0, &wanted, &mode) == nullptr &&
        SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        return {ScreenWidth, ScreenHeight};
    }
    return {mode.w, mode.h};
#endif
}

// With no display to open and SDL_VIDEODRIVER unset, SDL 2.26 quietly takes its off-screen
// driver: the intro would run unseen, deaf to keys. A driver that shows nothing is accepted only
// when the user named it; with SDL_VIDEODRIVER set, SDL tries no driver but the ones named.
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

}  // namespace

Scene setUp(ReleaseList& releases) {
    if (SDL_Init(SdlSubsystems) != 0) {
        panicWithSdlError();
    }
    releases.push(SDL_Quit);
    refuseInvisibleDisplay();

    // Exactly PNG and nothing else; the report carries the returned set itself.
    const int imageFormats = IMG_Init(IMG_INIT_PNG);
    if (imageFormats != IMG_INIT_PNG) {
        throw Panic(std::to_string(imageFormats));
    }
    releases.push(IMG_Quit);

    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) < 0) {
        panicWithSdlError();
    }
    releases.push(Mix_CloseAudio);

    // The music is an XM module, so the tracker decoder is the one that must be there.
    if ((Mix_Init(MIX_INIT_MOD) & MIX_INIT_MOD) != MIX_INIT_MOD) {
        panicWithSdlError();
    }
    releases.push(Mix_Quit);

    const SDL_Point windowSize = windowSizeForTheSwitch();
    SDL_Window* window =
        SDL_CreateWindow("Marsh Waltz", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         windowSize.x, windowSize.y, SDL_WINDOW_SHOWN);
    if (!window) {
        panicWithSdlError();
    }
    // A display that refuses the mode switch keeps its own mode; the scene is scaled to fit it.
    // In a browser the page takes full screen itself: SDL would refuse it on screens smaller than
    // the window.
#ifndef __EMSCRIPTEN__
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
#endif
    releases.push([window] { SDL_DestroyWindow(window); });

    // Vertical sync is the intro's only clock.
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) {
        panicWithSdlError();
    }
    releases.push([renderer] { SDL_DestroyRenderer(renderer); });
    // Nearest, whatever the environment asks: the stretched background stays sharp at 1920 x 1080,
    // and scaled pixel art keeps hard edges and its own colours. Read when each texture is made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    fitSceneToOutput(renderer);

    SDL_Texture* backgroundTexture = loadPNG(renderer, "resources/rosa.png", false);
    releases.push([backgroundTexture] { SDL_DestroyTexture(backgroundTexture); });
    SDL_Texture* fontTexture = loadPNG(renderer, "resources/font3.png", true);
    releases.push([fontTexture] { SDL_DestroyTexture(fontTexture); });
    SDL_Texture* spriteTexture = loadPNG(renderer, "resources/plover2.png", true);
    releases.push([spriteTexture] { SDL_DestroyTexture(spriteTexture); });

    constexpr const char* MusicPath = "resources/quietharbour.xm";
    requireRegularFile(MusicPath);
    Mix_Music* music = Mix_LoadMUS(MusicPath);
    if (!music) {
        panicWithSdlError();
    }
    // Freed while still playing: nothing halts it first.
    releases.push([music] { Mix_FreeMusic(music); });
    if (Mix_PlayMusic(music, -1) == -1) {
        panicWithSdlError();
    }

    return {renderer, backgroundTexture, fontTexture, spriteTexture};
}

#include "startup.hpp"

#include <SDL_image.h>
#include <SDL_mixer.h>

#include <memory>
#include <string>
#include <utility>

#include "constants.hpp"
#include "frame_pass.hpp"
#include "mix_format.hpp"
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
    const SDL_DisplayMode wanted{0, ScreenWidth, ScreenHeight, 0, nullptr};
    SDL_DisplayMode mode{};
    if (SDL_GetClosestDisplayMode(0, &wanted, &mode) == nullptr &&
        SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        return {ScreenWidth, ScreenHeight};
    }
    return {mode.w, mode.h};
}

// The window's size and flags for a target that opens a window of its own. The full-screen one is
// made hidden and shown only once its renderer is made (showWindow): an OpenGL renderer replaces
// the window it is given, and SDL would wait for each window it shows to be shown, without a time
// limit.
std::pair<SDL_Point, Uint32> windowShape(Target target) {
    switch (target) {
        case Target::FullScreenModeSwitch:
            return {windowSizeForTheSwitch(), SDL_WINDOW_HIDDEN};
        case Target::ResizableWindow:
            return {{ScreenWidth / 2, ScreenHeight / 2}, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE};
        case Target::FullScreenDesktopMode:
            return {{ScreenWidth, ScreenHeight}, SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN_DESKTOP};
        case Target::BrowserCanvas:
            // In a browser there is no mode switch: the canvas keeps 1920 x 1080 and the page
            // scales it. Made for OpenGL at once: the renderer would otherwise make it again,
            // sizing the canvas, and so its WebGL drawing buffer, four more times.
            return {{ScreenWidth, ScreenHeight}, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL};
        default:
            return {{ScreenWidth, ScreenHeight}, SDL_WINDOW_SHOWN};
    }
}

// A window, full screen where the target asks for it, or the foreign window taken over.
SDL_Window* openWindow(ReleaseList& releases, const SetUpChoices& choices) {
    const std::pair<SDL_Point, Uint32> shape = windowShape(choices.target);
    const SDL_Point windowSize = shape.first;
    const Uint32 flags = shape.second;
    SDL_Window* window = during("opening the window", [&] {
        SDL_Window* made =
            choices.target == Target::ForeignWindow
                ? SDL_CreateWindowFrom(choices.foreignWindow)
                : SDL_CreateWindow("Marsh Waltz", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   windowSize.x, windowSize.y, flags);
        if (!made) {
            panicWithSdlError();
        }
        return made;
    });
    releases.push([window] { SDL_DestroyWindow(window); });
    return window;
}

// Shows the full-screen window and switches the mode. A display that refuses the switch keeps its
// own mode; the scene is scaled to fit it.
void showWindow(SDL_Window* window, const SetUpChoices& choices) {
    during("opening the window", [&] {
        choices.beforeWindowShown(window);
        SDL_ShowWindow(window);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
    });
}

// The window's renderer, with vertical sync: the intro's only clock. A foreign window whose visual
// has no OpenGL gets SDL's software renderer, and the edition paces it.
SDL_Renderer* openRenderer(ReleaseList& releases, SDL_Window* window) {
    SDL_Renderer* renderer = during("making the renderer", [&] {
        SDL_Renderer* made =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!made && (SDL_GetWindowFlags(window) & SDL_WINDOW_FOREIGN) != 0) {
            made = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!made) {
            panicWithSdlError();
        }
        return made;
    });
    releases.push([renderer] { SDL_DestroyRenderer(renderer); });
    return renderer;
}

// A 1920 x 1080 frame in memory and SDL's software renderer drawing into it: no display needed,
// and no vsync, so each present returns at once.
SDL_Renderer* openOffscreenSurface(ReleaseList& releases, SDL_Surface*& surface) {
    return during("making the offscreen target", [&] {
        surface = SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
        if (!surface) {
            panicWithSdlError();
        }
        releases.push([made = surface] { SDL_FreeSurface(made); });
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        if (!renderer) {
            panicWithSdlError();
        }
        releases.push([renderer] { SDL_DestroyRenderer(renderer); });
        return renderer;
    });
}

// Over the full-screen scene the pointer only stands in the way. It is given back before the
// window goes, at the end and on the fatal path alike.
void hidePointer(ReleaseList& releases, Target target) {
    if (target != Target::FullScreenModeSwitch && target != Target::FullScreenDesktopMode) {
        return;
    }
    SDL_ShowCursor(SDL_DISABLE);
    releases.push([] { SDL_ShowCursor(SDL_ENABLE); });
}

SDL_Texture* loadPicture(ReleaseList& releases, SDL_Renderer* renderer, const char* path,
                         bool setColorKey) {
    SDL_Texture* texture = during((std::string("loading ") + path).c_str(),
                                  [&] { return loadPNG(renderer, path, setColorKey); });
    releases.push([texture] { SDL_DestroyTexture(texture); });
    return texture;
}

}  // namespace

// A list of short steps: the measure adds their lambdas together, though each reads on its own.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
std::vector<SetUpStep> setUpSteps(ReleaseList& releases, const SetUpChoices& choices,
                                  Scene& scene) {
    // What one step hands to a later one, beside the scene.
    struct Between {
        SDL_Window* window = nullptr;
        Mix_Music* music = nullptr;
    };
    const auto between = std::make_shared<Between>();
    return {
        [&releases, choices] {
            during("starting SDL", [&] {
                // A silent run asks for no sound device at all.
                if (SDL_Init(choices.music ? SdlSubsystems : SdlSubsystems & ~SDL_INIT_AUDIO) !=
                    0) {
                    panicWithSdlError();
                }
                releases.push(SDL_Quit);
            });
            during("opening the display", choices.afterSdlStarted);
        },
        // Exactly PNG and nothing else; the report carries the returned set itself.
        [&releases] {
            during("starting SDL_image", [&] {
                const int imageFormats = IMG_Init(IMG_INIT_PNG);
                if (imageFormats != IMG_INIT_PNG) {
                    throw Panic(std::to_string(imageFormats));
                }
                releases.push(IMG_Quit);
            });
        },
        [&releases, choices] {
            if (!choices.music) {
                return;
            }
            during("opening the audio device", [&] {
                if (Mix_OpenAudio(MixRate, MixSampleFormat, MixChannels, MixBufferFrames) < 0) {
                    panicWithSdlError();
                }
                releases.push(Mix_CloseAudio);
                choices.afterAudioOpened();
            });
        },
        // The music is an XM module, so the tracker decoder is the one that must be there.
        [&releases, music = choices.music] {
            if (!music) {
                return;
            }
            during("starting SDL_mixer's module decoder", [&] {
                if ((Mix_Init(MIX_INIT_MOD) & MIX_INIT_MOD) != MIX_INIT_MOD) {
                    panicWithSdlError();
                }
                releases.push(Mix_Quit);
            });
        },
        // The target: a window, or the offscreen frame with its renderer.
        [&releases, &scene, choices, between] {
            if (choices.target == Target::OffscreenSurface) {
                scene.renderer = openOffscreenSurface(releases, scene.offscreen);
            } else {
                between->window = openWindow(releases, choices);
                during("opening the window", choices.afterWindowOpened);
            }
        },
        // A window's renderer: in a browser one of the longer steps, so a step of its own. The
        // full-screen window is shown only once its renderer has replaced it.
        [&releases, &scene, choices, between] {
            if (between->window) {
                scene.renderer = openRenderer(releases, between->window);
                if (choices.target == Target::FullScreenModeSwitch) {
                    showWindow(between->window, choices);
                }
                hidePointer(releases, choices.target);
            }
            // Nearest, whatever the environment asks: the stretched background stays sharp at
            // 1920 x 1080, and scaled pixel art keeps hard edges and its own colours. Read when
            // each texture is made.
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
            during("making the renderer", [&] { fitSceneToOutput(scene.renderer); });
        },
        [&releases, &scene] {
            scene.backgroundTexture =
                loadPicture(releases, scene.renderer, "resources/rosa.png", false);
        },
        [&releases, &scene] {
            scene.fontTexture = loadPicture(releases, scene.renderer, "resources/font3.png", true);
        },
        [&releases, &scene] {
            scene.spriteTexture =
                loadPicture(releases, scene.renderer, "resources/plover2.png", true);
        },
        [&releases, between, withMusic = choices.music] {
            if (!withMusic) {
                return;
            }
            constexpr const char* MusicPath = "resources/quietharbour.xm";
            Mix_Music* music = during("loading resources/quietharbour.xm", [&] {
                requireRegularFile(MusicPath);
                Mix_Music* loaded = Mix_LoadMUS(MusicPath);
                if (!loaded) {
                    panicWithSdlError();
                }
                return loaded;
            });
            // Freed while still playing: nothing halts it first.
            releases.push([music] { Mix_FreeMusic(music); });
            between->music = music;
        },
        [between] {
            if (!between->music) {
                return;
            }
            during("starting the music", [&] {
                if (Mix_PlayMusic(between->music, -1) == -1) {
                    panicWithSdlError();
                }
            });
        },
    };
}

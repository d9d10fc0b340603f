/*
 * Runs one pass as a fixed sequence: empty the event queue, draw from the current counters, then
 * advance them for the next pass. The wave phase lives both in the counters and in the global
 * sineCounter, so startFrameLoop has to run before the first runFramePass to bring the two
 * together. fitSceneToOutput sets the logical size in which drawFrame's coordinates are meant.
 */
#include "frame_pass.hpp"

#include "panic.hpp"
#include "wave_scroller.hpp"

Counters increaseCounters(const Counters& counters) {
    constexpr auto SpriteFrameCount = static_cast<std::int64_t>(spriteFrames.size());
    const std::int64_t nextSpriteFrame = counters.spriteFrameCounter + 1;
    // The sprite tick runs from 0 to 143: after 143 the next would be 144, and 144 / 12 reaches
    // the frame count of 12, so it restarts and the index in drawFrame stays in range.
    return {
        .spriteFrameCounter =
            nextSpriteFrame / PassesPerSpriteFrame >= SpriteFrameCount ? 0 : nextSpriteFrame,
        // Steps of 5 never land on the threshold, so every lap ends at 31555 and restarts at 0.
        .textFrameCounter =
            counters.textFrameCounter >= TextWrapOffset ? 0 : counters.textFrameCounter + 5,
        .sineCounter = counters.sineCounter + 0.08,
    };
}

bool drainEvents(const EventHook& onEvent) {
    // Draining the whole queue keeps Escape prompt however many mouse motions queue up ahead of it.
    bool quitRequested = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // A false from the hook does not stop the drain or hide the event from the checks below.
        if (onEvent && !onEvent(event)) {
            quitRequested = true;
        }
        const bool isKey = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
        if (event.type == SDL_QUIT || (isKey && event.key.keysym.sym == SDLK_ESCAPE)) {
            quitRequested = true;
        }
    }
    return quitRequested;
}

void fitSceneToOutput(SDL_Renderer* renderer) {
    if (SDL_RenderSetLogicalSize(renderer, ScreenWidth, ScreenHeight) != 0) {
        panicWithSdlError();
    }
}

void drawFrame(const Scene& scene, std::string_view msg, std::int64_t textFrameCounter,
               std::int64_t spriteFrameCounter) {
    // Clearing ignores the logical size and reaches the whole output, bars included; only the
    // scene's own area starts white.
    SDL_SetRenderDrawColor(scene.renderer, 0, 0, 0, 255);
    SDL_RenderClear(scene.renderer);
    SDL_SetRenderDrawColor(scene.renderer, 255, 255, 255, 255);
    SDL_RenderFillRect(scene.renderer, nullptr);
    SDL_RenderCopy(scene.renderer, scene.backgroundTexture, nullptr, nullptr);
    // At the starting offset of -1000 the text begins at x 2920, so 200 passes go by before it
    // reaches the right edge.
    renderScrollingTextString(scene.renderer, scene.fontTexture, ScreenWidth - textFrameCounter,
                              TextYPos, msg);
    const SDL_Rect& spriteFrame = spriteFrames[spriteFrameCounter / PassesPerSpriteFrame];
    for (const SDL_Rect& destination : spriteDestinations) {
        SDL_RenderCopy(scene.renderer, scene.spriteTexture, &spriteFrame, &destination);
    }
    SDL_RenderPresent(scene.renderer);
}

Counters startFrameLoop() {
    sineCounter = StartCounters.sineCounter;
    return StartCounters;
}

bool runFramePass(const Scene& scene, std::string_view msg, Counters& counters,
                  const EventHook& onEvent) {
    const bool quitRequested = drainEvents(onEvent);
    drawFrame(scene, msg, counters.textFrameCounter, counters.spriteFrameCounter);
    counters = increaseCounters(counters);
    // Stored after drawing, ready for the next frame's wave.
    sineCounter = counters.sineCounter;
    return !quitRequested;
}

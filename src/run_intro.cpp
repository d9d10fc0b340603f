#include "run_intro.hpp"

#include "frames_in_flight.hpp"

int runIntro(const Edition& edition) {
    Intro intro(edition);
    try {
        while (!setUpNextStep(intro)) {
        }
        // No timer of our own: presenting waits for vertical sync, which paces every pass; and no
        // pass runs more than a frame ahead of what the renderer has drawn.
        FramesInFlight framesInFlight(intro.scene.renderer);
        while (runPass(intro)) {
            framesInFlight.afterPresent();
        }
    } catch (const std::exception& failure) {
        return failIntro(intro, failure);
    }
    endIntro(intro);
    return 0;
}

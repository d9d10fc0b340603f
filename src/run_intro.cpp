#include "run_intro.hpp"

int runIntro(const Edition& edition) {
    Intro intro(edition);
    try {
        while (!setUpNextStep(intro)) {
        }
        // No timer of our own: presenting waits for vertical sync, which paces every pass.
        while (runPass(intro)) {
        }
    } catch (const std::exception& failure) {
        return failIntro(intro, failure);
    }
    endIntro(intro);
    return 0;
}

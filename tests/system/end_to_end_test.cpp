// The desktop intro, run natively with the committed resources on the tests' X server, through the
// screen suite every edition shares (tests/common/running_intro.hpp): what the screen shows, how
// Escape and a window close end it, and that the music it plays is not silence.
#include <chrono>

#include "running_intro.hpp"

namespace {

using namespace std::chrono_literals;

const IntroEdition Desktop{
    .name = "Natively",
    .start = startWithResources,
    .startBound = 30s,
    .endBound = 30s,
    .greetingWithinStart = true,
    .pressKey = pressKeyAnywhere,
    .spell = samePath,
    .diskDriverNotice = linuxDiskDriverNotice,
    .sceneAdvice = "run the intro by hand on this display to see it",
    .silenceAdvice = "the module's own test (tests/resources) tells whether it plays at all",
};

INSTANTIATE_TEST_SUITE_P(Desktop, RunningIntro, testing::Values(Desktop), editionName);

}  // namespace

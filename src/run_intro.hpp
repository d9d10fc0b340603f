// The loop over the lifecycle that the desktop, Windows and the video call: set-up, the passes
// until the run is over, the end, and a failure turned into the fatal report and exit status 2.
#pragma once

#include "lifecycle.hpp"

// Runs the intro to its end. 0 after a normal end, ExitFatal after a failure, which has then been
// reported; every release has run either way.
int runIntro(const Edition& edition);

// The intro's one lifecycle, which every edition drives: set-up a step at a time, one pass at a
// time, the end, and the fatal path, over one state. An edition gives only what is its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "frame_pass.hpp"
#include "release_list.hpp"
#include "startup.hpp"

inline constexpr int ExitFatal = 2;

// The report's place on the desktop: standard error, as it is.
void reportToStandardError(const std::string& report);

struct Edition {
    // Its target, and its checks inside set-up.
    SetUpChoices setUp;
    // The first step of set-up, if given (Windows moves to its own folder here). What it acquires
    // it releases through the run's list, pushed there as it goes. May throw a Panic.
    std::function<void(ReleaseList&)> beforeSetUp{};
    // The last step of set-up, if given (the desktop takes over X errors here), with the same list.
    // May throw a Panic.
    std::function<void(const Scene&, ReleaseList&)> afterSetUp{};
    // Each event a pass takes, before the pass looks at it; false ends the run after that pass, as
    // Escape does. May throw a Panic.
    EventHook onEvent{};
    // After each pass; false ends the run as Escape does. May throw a Panic.
    std::function<bool(const Scene&)> afterPass = [](const Scene&) { return true; };
    // Where the fatal report goes: all of it, each line ending in a line break.
    std::function<void(const std::string&)> report = reportToStandardError;
};

// One run. Set-up's steps refer to its release list and scene, so it stays where it was made: on
// the stack of a loop, or in a static for a browser that calls back after main has returned. It
// keeps a reference to its edition, which must outlive it. endIntro or failIntro runs the
// releases; destroying a run that neither ended runs what is left of them.
struct Intro {
    explicit Intro(const Edition& edition);

    const Edition& edition;
    ReleaseList releases;
    Scene scene{};
    // Set-up's steps in order, the edition's own first and last, and how many have run.
    std::vector<SetUpStep> steps;
    std::size_t stepsRun = 0;
    std::string msg;
    Counters counters = StartCounters;
    std::int64_t passes = 0;
};

// True once every set-up step has run: the run is ready for its first pass.
bool setUpDone(const Intro& intro);

// Runs set-up's next step, if any is left; true once none is. Throws a Panic saying which step
// failed; the releases pushed so far stay on the list for the fatal path.
bool setUpNextStep(Intro& intro);

// One pass (the first one starts the counters and the wave phase), each event shown to the edition
// first, then the edition's work after it; false once the run is over: a quit event, Escape, or
// the edition's own end. Throws a Panic.
bool runPass(Intro& intro);

// The normal end: every release runs, last acquired first.
void endIntro(Intro& intro);

// "panic: " and the failure's own text, then, for a Panic that says what was being done, a line
// "while loading resources/font3.png". Each line ends in a line break.
std::string fatalReport(const std::exception& failure);

// The fatal path: every release runs first, then the report goes the edition's way. Gives
// ExitFatal, the exit status of a failed run.
int failIntro(Intro& intro, const std::exception& failure);

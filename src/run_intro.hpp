// The one way every edition runs the intro: make the greeting, set up, run the passes, release
// what set-up acquired, and turn a failure into the fatal report and exit status 2. An edition
// gives only what is its own.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "startup.hpp"

inline constexpr int ExitFatal = 2;

// The report's place on the desktop: standard error, as it is.
void reportToStandardError(const std::string& report);

struct Edition {
    SetUpChoices setUp;
    // Before anything else (Windows moves to its own folder here). May throw a Panic.
    std::function<void()> beforeSetUp = [] {};
    // Once set-up is done, before the first pass (the desktop takes over X errors here).
    std::function<void(const Scene&)> afterSetUp = [](const Scene&) {};
    // After each pass; false ends the run as Escape does. May throw a Panic.
    std::function<bool(const Scene&)> afterPass = [](const Scene&) { return true; };
    // Where the fatal report goes: all of it, each line ending in a line break.
    std::function<void(const std::string&)> report = reportToStandardError;
};

// "panic: " and the failure's own text, then, for a Panic that says what was being done, a line
// "while loading resources/font3.png". Each line ends in a line break.
std::string fatalReport(const std::exception& failure);

// Runs the intro to its end. 0 after a normal end, ExitFatal after a failure, which has then been
// reported; every release has run either way.
int runIntro(const Edition& edition);

// One screen-test suite for every edition that runs the intro in an X window: the desktop's run
// natively, the Windows edition's under Wine, the arm64 edition's under qemu. It checks the scene
// and that it moves, the music, and the two ways to end. Each edition's test program describes how
// its intro is started and how long it may take (an IntroEdition) and instantiates the suite.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "intro_process.hpp"
#include "screen_test.hpp"
#include "x_display.hpp"

// How an edition's intro is started, and what its screen tests may expect of it.
struct IntroEdition {
    std::string name;  // names the cases: Natively, UnderWine, UnderQemu
    // Starts the intro with its own copy of the resources under `scratch`.
    std::function<Child(const std::filesystem::path& scratch, Environment environment)> start;
    std::chrono::seconds startBound;  // from the start to the scene on screen
    std::chrono::seconds endBound;    // from Escape or a close to the end; also for a plover's step
    // Whether the greeting, which first shows after about 200 passes, reaches the screen within
    // startBound: not under emulation, which makes one or two passes a second.
    bool greetingWithinStart;
    // Presses `key` for the intro's `window`.
    std::function<void(Window window, const char* key)> pressKey;
    // A path of this machine as the intro spells it.
    std::function<std::string(const std::filesystem::path& path)> spell;
    // What the intro writes on standard error with SDL's disk audio driver recording into `file`.
    std::function<std::string(const std::string& file)> diskDriverNotice;
    std::string sceneAdvice;    // what to do when the scene does not show
    std::string silenceAdvice;  // where to look when the music is silent
};

void PrintTo(const IntroEdition& edition, std::ostream* stream);
// Names each case of the suite by its edition's way of running.
std::string editionName(const testing::TestParamInfo<IntroEdition>& info);

// Presses `key` with xdotool for the window that has the focus.
void pressKeyAnywhere(Window window, const char* key);
// Gives `window` the focus first: Wine passes a key on only to the focused window, and there is
// no window manager to give it one.
void pressKeyInFocus(Window window, const char* key);
// A Linux intro's paths are the machine's.
std::string samePath(const std::filesystem::path& path);
// What SDL's disk audio driver writes on standard error on Linux.
std::string linuxDiskDriverNotice(const std::string& file);

// The suite; each edition's test program instantiates it with its IntroEdition:
//   INSTANTIATE_TEST_SUITE_P(Desktop, RunningIntro, testing::Values(edition), editionName);
class RunningIntro : public ScreenTest, public testing::WithParamInterface<IntroEdition> {
  protected:
    void start(Environment environment = {});
};

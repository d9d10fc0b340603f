// Marsh Waltz on Windows: the intro run from the folder that holds marsh-waltz.exe. The fatal
// report goes to standard error when that leads somewhere (a console, a pipe, a file) and into a
// message box when it does not (a double-click in Explorer).
#define SDL_MAIN_HANDLED  // no SDL2main: this is the whole entry, and it takes no arguments
#include <SDL.h>

#include "run_intro.hpp"
#include "windows_shell.hpp"

int main() {
    SDL_SetMainReady();
    Edition windows;
    windows.beforeSetUp = [](ReleaseList& /*releases*/) { enterProgramFolder(); };
    windows.report = reportWhereSeen;
    return runIntro(windows);
}

// What the Windows programs share: the intro's own folder, and where its fatal report is seen.
#pragma once

#include <string>

// Moves to the folder that holds the program, where resources\ is. Throws a Panic when it cannot.
void enterProgramFolder();

// The report on standard error when that leads somewhere (a console, a pipe, a file), else in a
// message box (a double-click in Explorer, a start by Windows' screensaver settings).
void reportWhereSeen(const std::string& text);

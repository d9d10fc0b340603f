// What the Windows programs (marsh-waltz.exe, marsh-waltz.scr) share: finding their own folder,
// and the fatal report on standard error when that leads somewhere, else in a message box.
#include "windows_shell.hpp"

#include <SDL.h>
#include <windows.h>

#include <string>

#include "panic.hpp"

namespace {

constexpr const char* Title = "Marsh Waltz";

}  // namespace

// The intro reads resources\ relative to the working directory, so it moves to its own folder
// first, wherever it was started from. Wide calls only: the ANSI code page cannot spell every
// folder name (C:\Users\Zoë\Downloads\Marsh Waltz\).
void enterProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            throw Panic("the intro cannot find its own folder (Windows error " +
                        std::to_string(GetLastError()) + ")");
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // cut short: a long path
    }
    path.resize(path.find_last_of(L'\\') + 1);
    if (SetCurrentDirectoryW(path.c_str()) == 0) {
        throw Panic("the intro cannot enter its own folder (Windows error " +
                    std::to_string(GetLastError()) + ")");
    }
}

namespace {

// A GUI program started from Explorer or a shortcut has no standard error at all: its handle is
// null, or invalid when the parent detached it. A console, a pipe or a file each have a type.
HANDLE standardErrorIfItLeadsSomewhere() {
    auto* const error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE ||
        GetFileType(error) == FILE_TYPE_UNKNOWN) {
        return nullptr;
    }
    return error;
}

}  // namespace

// The same bytes as on Linux: written straight to the handle, past the C library's text mode that
// would turn the line break into two characters.
void reportWhereSeen(const std::string& text) {
    if (auto* const error = standardErrorIfItLeadsSomewhere()) {
        DWORD written = 0;
        WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string message =
        text + "\nREADME.txt beside marsh-waltz.exe says what this means and what to do.";
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title, message.c_str(), nullptr);
}

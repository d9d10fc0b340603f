// The screensaver's command lines: the X11 hack's options and Windows' screensaver arguments, read
// into what to do. Plain text in, no system calls, so that both are tested on any machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the X11 hack draws.
enum class HackPlace {
    OwnWindow,    // --window: a window of its own, for trying it (the default)
    GivenWindow,  // --window-id ID, or the window named by XSCREENSAVER_WINDOW
    Root,         // --root
};

struct HackOptions {
    HackPlace place = HackPlace::OwnWindow;
    std::uint64_t window = 0;  // the X window id, for GivenWindow
    bool music = false;
    bool help = false;
    bool version = false;
    std::string error;  // set when the options cannot be used; the rest is then meaningless
};

// The hack's arguments after the program name; each option with one or two dashes. A window id is
// decimal or hexadecimal after 0x. XSCREENSAVER_WINDOW (null when unset) is taken unless
// --window-id or --window says otherwise: the daemon adds --root to the command as well.
HackOptions readHackOptions(const std::vector<std::string_view>& arguments,
                            const char* screensaverWindow);

// A window id, decimal or 0x hexadecimal, or nothing for any other text.
std::optional<std::uint64_t> readWindowId(std::string_view text);

// What Windows asks of a screensaver.
enum class ScrMode {
    Settings,  // no argument, /c or /c:HWND: there is nothing to set
    Show,      // /s: full screen
    Preview,   // /p HWND: inside the settings' preview window
};

struct ScrRequest {
    ScrMode mode = ScrMode::Settings;
    std::uint64_t window = 0;  // the preview window (/p) or the settings' parent (/c:HWND), or 0
    std::string error;
};

// Windows' arguments after the program name: a letter in either case after / or -, its window
// handle (decimal) after a colon, a space or nothing. /a (passwords on old systems) and any other
// letter open the settings.
ScrRequest readScrArguments(const std::vector<std::string_view>& arguments);

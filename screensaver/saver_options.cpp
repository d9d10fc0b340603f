// Reading the hack's options and Windows' screensaver arguments.
#include "saver_options.hpp"

#include <cctype>
#include <charconv>

std::optional<std::uint64_t> readWindowId(std::string_view text) {
    int base = 10;
    // from_chars takes no 0x prefix, so it is cut off here: 0x1A is read as 1A in base 16 and
    // gives 26. A bare 0x stays decimal and fails below at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, failure] =
        std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // check is what rejects 12ab. Overflow arrives as a failure, and 0 is refused because it
    // stands for no window in the callers' results.
    if (text.empty() || failure != std::errc{} || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

HackOptions readHackOptions(const std::vector<std::string_view>& arguments,
                            const char* screensaverWindow) {
    HackOptions options;
    bool placeGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view option = arguments[i];
        // -root and --root alike, as hacks have always been started both ways.
        if (option.starts_with("--")) {
            // One dash goes, so --root is compared as -root; root or ---root matches nothing and
            // ends as unknown.
            option.remove_prefix(1);
        }
        if (option == "-window-id") {
            if (i + 1 == arguments.size()) {
                options.error = "--window-id needs a window id";
                return options;
            }
            // Stepping i consumes the id, so the loop does not read it as an option.
            const auto id = readWindowId(arguments[++i]);
            if (!id) {
                options.error = "--window-id " + std::string(arguments[i]) +
                                ": not a window id (decimal, or hexadecimal after 0x)";
                return options;
            }
            options.place = HackPlace::GivenWindow;
            options.window = *id;
            placeGiven = true;
        } else if (option == "-window") {
            options.place = HackPlace::OwnWindow;
            placeGiven = true;
        } else if (option == "-root") {
            // The daemon passes --root beside XSCREENSAVER_WINDOW: the variable wins, below.
            if (!placeGiven) {
                // placeGiven stays false, so a later --window and the variable still override
                // this, while a --root after either explicit place changes nothing.
                options.place = HackPlace::Root;
            }
        } else if (option == "-music") {
            options.music = true;
        } else if (option == "-help" || option == "-h") {
            options.help = true;
        } else if (option == "-version") {
            options.version = true;
        } else {
            options.error = "unknown option " + std::string(arguments[i]) + " (--help lists them)";
            return options;
        }
    }
    // An empty variable counts as unset; a malformed one is an error even beside --root.
    if (!placeGiven && screensaverWindow != nullptr && *screensaverWindow != '\0') {
        const auto id = readWindowId(screensaverWindow);
        if (!id) {
            options.error =
                std::string("XSCREENSAVER_WINDOW=") + screensaverWindow + ": not a window id";
            return options;
        }
        options.place = HackPlace::GivenWindow;
        options.window = *id;
    }
    return options;
}

ScrRequest readScrArguments(const std::vector<std::string_view>& arguments) {
    ScrRequest request;
    if (arguments.empty()) {
        return request;
    }
    std::string_view first = arguments[0];
    // Two characters at least make first[1] and substr(2) valid below.
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-')) {
        request.error = "unknown argument " + std::string(first);
        return request;
    }
    // tolower is undefined for a negative char, hence the cast.
    const auto letter = static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])));
    // The handle follows after a colon, in the same argument, or as the next argument.
    std::string_view handle = first.substr(2);
    // /p:123, /p123 and /p 123 all give 123.
    if (!handle.empty() && handle[0] == ':') {
        handle.remove_prefix(1);
    }
    if (handle.empty() && arguments.size() > 1) {
        handle = arguments[1];
    }
    if (letter == 's') {
        request.mode = ScrMode::Show;
        return request;
    }
    if (letter == 'p') {
        const auto id = readWindowId(handle);
        if (!id) {
            request.error = "/p needs the preview window's handle";
            return request;
        }
        request.mode = ScrMode::Preview;
        request.window = *id;
        return request;
    }
    // /c, /a and anything else: the settings, over the given window when there is one.
    request.window = readWindowId(handle).value_or(0);
    // mode is still Settings here, and a missing or malformed handle has become 0 instead of an
    // error as for /p.
    return request;
}

// A few Xlib calls the end-to-end tests need: find the intro's window by its title, close it the
// way a window manager does, and take a picture of the whole screen.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The connection to the display named `name`, or by DISPLAY when none is given.
class XConnection {
  public:
    explicit XConnection(const char* name = nullptr);
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    XConnection(XConnection&&) = delete;
    XConnection& operator=(XConnection&&) = delete;
    ~XConnection();

    [[nodiscard]] Display* display() const { return connection; }

  private:
    Display* connection;
};

// A viewable top-level window whose title is `title`, if there is one.
std::optional<Window> findViewableWindow(const XConnection& x, const std::string& title);

// Presses `key` with xdotool for the window that has the focus, on the display named `display`
// (or by DISPLAY when none is given); throws, with what xdotool said, when it fails.
void pressKey(const char* key, const std::string& display = "");

// Sends WM_DELETE_WINDOW as a WM_PROTOCOLS client message, as a window manager's close button does.
void sendDeleteWindow(const XConnection& x, Window window);

// The root window's pixels, 0xRRGGBB each, row by row.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    [[nodiscard]] std::uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};

Screenshot takeScreenshot(const XConnection& x);

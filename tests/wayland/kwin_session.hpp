// A headless KWin of a chosen size for one test, with its own XWayland, D-Bus and runtime folder:
// started as an unprivileged user when the test is root (KWin refuses root), and ended, with
// everything it started, with the object. It takes screenshots (KWin's ScreenShot2 call) and
// presses keys (the fake-input protocol), as the desktop's own tools would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "intro_process.hpp"
#include "x_display.hpp"

class KWinSession {
  public:
    // Returns once KWin has started its XWayland and run the session's first program, its files in
    // `scratch`; throws, with the end of KWin's log, when it has not within `bound`.
    KWinSession(const std::filesystem::path& scratch, int width, int height,
                std::chrono::seconds bound);
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;
    KWinSession(KWinSession&&) = delete;
    KWinSession& operator=(KWinSession&&) = delete;
    // Ends KWin, its XWayland and the bus: SIGTERM, then SIGKILL after a few seconds.
    ~KWinSession();

    // Who runs the compositor, and should run its clients: nobody when the test is root.
    [[nodiscard]] const std::optional<UserAccount>& user() const { return account; }
    // What a client needs to reach the compositor natively, and through XWayland.
    [[nodiscard]] Environment waylandEnvironment() const;
    [[nodiscard]] Environment xwaylandEnvironment() const;

    // The whole workspace as KWin composites it, 0xRRGGBB.
    [[nodiscard]] Screenshot screenshot() const;
    // A key pressed and released on KWin's seat, for the focused window; `key` is a Linux key
    // code. Through kwin-press-key, as the compositor's user.
    void pressKey(int key) const;

    // The end of KWin's own output, for a failure message.
    [[nodiscard]] std::string log() const;

  private:
    std::filesystem::path folder;
    std::filesystem::path runtime;
    std::optional<UserAccount> account;
    Child bus;
    Child compositor;
    std::string socketName = "wayland-test";
    std::string xDisplay;
    std::string xAuthority;
    std::string busAddress;
};

// A private Xvfb of a chosen size for one test, started with -noreset, and optionally a window
// manager on it (openbox, or a program of the test's); both end with the object.
#pragma once

#include <string>

#include "child_process.hpp"

class XConnection;

// Starts openbox on the display `x` is connected to and returns once it maps a probe window:
// openbox claims the screen well before it maps anything (on a fresh machine its first start does
// more), and an intro started then would end, its window not shown within 10 s. A start that maps
// nothing in 10 s is taken back and made again, up to 5 times within a minute; throws when none
// maps.
Child startOpenboxThatMaps(const XConnection& x, const std::string& display);

class PrivateXServer {
  public:
    // Returns once the server answers (within 20 s) and, with a window manager, once openbox maps
    // windows (within a minute more).
    PrivateXServer(int width, int height, bool withWindowManager);
    // With the window manager `program` in place of openbox; returns once it says it manages the
    // screen (_NET_SUPPORTING_WM_CHECK on the root), without asking it to map anything.
    PrivateXServer(int width, int height, const char* program);
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    PrivateXServer(PrivateXServer&&) = delete;
    PrivateXServer& operator=(PrivateXServer&&) = delete;
    // The window manager first, then the server, each asked to end (and killed after 5 s).
    ~PrivateXServer();

    // The display name, ":" and the number the server picked.
    [[nodiscard]] const std::string& name() const { return displayName; }

  private:
    void startServer(int width, int height);

    Child server;
    Child windowManager;
    std::string displayName;
};

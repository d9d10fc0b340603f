// A private Xvfb of a chosen size for one test, started with -noreset, and optionally a window
// manager on it (openbox, or a program of the test's); both end with the object.
#pragma once

#include <sys/types.h>

#include <string>

class XConnection;

class PrivateXServer {
  public:
    // Returns once the server answers and, with a window manager, once openbox manages the screen.
    PrivateXServer(int width, int height, bool withWindowManager);
    // With the window manager `program` in place of openbox; returns once it says it manages the
    // screen (_NET_SUPPORTING_WM_CHECK on the root), without asking it to map anything.
    PrivateXServer(int width, int height, const char* program);
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    PrivateXServer(PrivateXServer&&) = delete;
    PrivateXServer& operator=(PrivateXServer&&) = delete;
    ~PrivateXServer();

    // The display name, ":" and the number the server picked.
    [[nodiscard]] const std::string& name() const { return displayName; }

  private:
    void startServer(int width, int height);
    // Starts `program` as the window manager and waits until it manages the screen.
    void startWindowManager(const std::string& program, const XConnection& x);

    pid_t server = 0;
    pid_t windowManager = 0;
    std::string displayName;
};

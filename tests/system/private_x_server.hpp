// A private Xvfb of a chosen size for one test, started with -noreset, and optionally openbox
// managing it; both end with the object.
#pragma once

#include <sys/types.h>

#include <string>

class PrivateXServer {
  public:
    // Returns once the server answers and, with a window manager, once openbox manages the screen.
    PrivateXServer(int width, int height, bool windowManager);
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    // The display name, ":" and the number the server picked.
    const std::string& name() const { return displayName; }

  private:
    pid_t server = 0;
    pid_t windowManager = 0;
    std::string displayName;
};

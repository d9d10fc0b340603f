// What set-up acquired, undone in reverse: each successful step pushes its release, and the
// lifecycle runs the whole list once, last pushed first, at the normal end or on the fatal path
// (before the report). A list that goes out of scope runs whatever is still on it.
#pragma once

#include <functional>
#include <vector>

class ReleaseList {
  public:
    ReleaseList() = default;
    ReleaseList(const ReleaseList&) = delete;
    ReleaseList& operator=(const ReleaseList&) = delete;
    ReleaseList(ReleaseList&&) = delete;
    ReleaseList& operator=(ReleaseList&&) = delete;
    ~ReleaseList() { run(); }

    void push(std::function<void()> release) { releases.push_back(std::move(release)); }

    // Runs every pending release, last pushed first, and leaves the list empty.
    void run();

  private:
    std::vector<std::function<void()>> releases;
};

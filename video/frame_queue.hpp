// Frames on their way from the drawing thread to the encoder: a ring of a few frame buffers that a
// writer thread empties into the pipe while the next pass is drawn, so drawing and piping overlap.
// The drawing thread stays SDL's own; the writer only ever writes, and a reader that has gone is
// an EPIPE from write() there, never a SIGPIPE that ends the renderer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

struct FrameQueue {
    // Writes one whole frame; gives 0, or the errno it failed with.
    using Writer = std::function<int(std::span<std::uint8_t>)>;

    // Starts the writer thread, which calls `write` with each queued frame in turn.
    FrameQueue(std::size_t frameBytes, int buffers, Writer write);
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;
    // Ends the writer thread after the write it is in, dropping what is still queued: a write that
    // can block for ever (a reader that no longer reads) must be made to fail first.
    ~FrameQueue();

    // The buffer to fill next; waits while every buffer is still queued. Empty once the writer
    // has failed.
    std::span<std::uint8_t> next();
    // Queues the buffer next() gave.
    void push();
    // Waits until every queued frame is written; 0, or the errno the writer failed with.
    int drain();

  private:
    void writeQueued();

    std::vector<std::vector<std::uint8_t>> buffers;
    Writer write;
    std::mutex mutex;
    std::condition_variable changed;
    // Frames queued and frames written so far; buffer `n % size` holds frame n.
    std::uint64_t pushed = 0;
    std::uint64_t written = 0;
    int error = 0;
    bool stopping = false;
    std::thread writer;  // last: it starts once everything above is ready
};

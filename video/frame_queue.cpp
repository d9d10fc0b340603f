#include "frame_queue.hpp"

#include <csignal>

FrameQueue::FrameQueue(std::size_t frameBytes, int buffers, Writer write)
    : buffers(static_cast<std::size_t>(buffers), std::vector<std::uint8_t>(frameBytes)),
      write(std::move(write)),
      writer([this] { writeQueued(); }) {}

FrameQueue::~FrameQueue() {
    {
        const std::scoped_lock lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    writer.join();
}

std::span<std::uint8_t> FrameQueue::next() {
    std::unique_lock lock(mutex);
    // The buffer of frame `pushed` last held frame `pushed - size`: free once that one is written.
    changed.wait(lock, [&] { return error != 0 || pushed - written < buffers.size(); });
    if (error != 0) {
        return {};
    }
    return buffers[pushed % buffers.size()];
}

void FrameQueue::push() {
    {
        const std::scoped_lock lock(mutex);
        ++pushed;
    }
    changed.notify_all();
}

int FrameQueue::drain() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return error != 0 || written == pushed; });
    return error;
}

void FrameQueue::writeQueued() {
    // A write into a pipe whose reader has gone raises SIGPIPE in the thread that wrote, which ends
    // the whole process unless blocked. Blocked here, in this thread alone, it stays pending and
    // is dropped with the thread; write() fails with EPIPE and the renderer reports it.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stopping || written < pushed; });
        if (stopping) {
            return;
        }
        const std::span<std::uint8_t> frame = buffers[written % buffers.size()];
        // The drawing thread leaves this buffer alone until `written` passes it.
        lock.unlock();
        const int failed = write(frame);
        lock.lock();
        if (failed != 0) {
            error = failed;
            changed.notify_all();
            return;
        }
        ++written;
        changed.notify_all();
    }
}

#include "frame_queue.hpp"

FrameQueue::FrameQueue(std::size_t frameBytes, int buffers, int held, Writer write)
    : buffers(static_cast<std::size_t>(buffers), std::vector<std::uint8_t>(frameBytes)),
      held(static_cast<std::uint64_t>(held)),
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
    // The buffer of frame `pushed` last held frame `pushed - size`: free once that frame is written
    // and `held` frames after it.
    changed.wait(lock, [&] {
        return error != 0 || pushed < buffers.size() || pushed - written + held < buffers.size();
    });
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

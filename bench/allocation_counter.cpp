// Replaced global operator new and a wrapper around SDL's allocator, both counting calls.
#include "allocation_counter.hpp"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> newCalls{0};
std::atomic<std::uint64_t> sdlCalls{0};

SDL_malloc_func sdlMalloc = nullptr;
SDL_calloc_func sdlCalloc = nullptr;
SDL_realloc_func sdlRealloc = nullptr;
SDL_free_func sdlFree = nullptr;

void* countedMalloc(size_t size) {
    sdlCalls.fetch_add(1, std::memory_order_relaxed);
    return sdlMalloc(size);
}

void* countedCalloc(size_t count, size_t size) {
    sdlCalls.fetch_add(1, std::memory_order_relaxed);
    return sdlCalloc(count, size);
}

void* countedRealloc(void* memory, size_t size) {
    sdlCalls.fetch_add(1, std::memory_order_relaxed);
    return sdlRealloc(memory, size);
}

void* allocate(std::size_t size) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): operator new is built on malloc here.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

void countSdlAllocations() {
    SDL_GetOriginalMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
    SDL_SetMemoryFunctions(countedMalloc, countedCalloc, countedRealloc, sdlFree);
}

std::uint64_t operatorNewCount() {
    return newCalls.load(std::memory_order_relaxed);
}

std::uint64_t sdlAllocationCount() {
    return sdlCalls.load(std::memory_order_relaxed);
}

// The plain and array forms; the aligned and nothrow forms of the library call these.
void* operator new(std::size_t size) {
    return allocate(size);
}

void* operator new[](std::size_t size) {
    return allocate(size);
}

void operator delete(void* memory) noexcept {
    std::free(memory);  // NOLINT(cppcoreguidelines-no-malloc)
}

void operator delete[](void* memory) noexcept {
    std::free(memory);  // NOLINT(cppcoreguidelines-no-malloc)
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);  // NOLINT(cppcoreguidelines-no-malloc)
}

void operator delete[](void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);  // NOLINT(cppcoreguidelines-no-malloc)
}

// Counts heap allocations made anywhere in the benchmark: every global operator new (replaced in
// allocation_counter.cpp) and every allocation SDL makes through its own allocator.
#pragma once

#include <cstdint>

// Routes SDL's allocator through the counter; call before SDL allocates anything.
void countSdlAllocations();

std::uint64_t operatorNewCount();
std::uint64_t sdlAllocationCount();

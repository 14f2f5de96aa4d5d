/*
 * Array new forwards to the single-object form, so each request counts once; the deletes leave the
 * count unchanged.
 */
#include "bench/allocation_count.h"

// The replaced operator new pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cstdlib>
#include <new>

std::size_t trevanqo::bench::allocations = 0;

void* operator new(std::size_t n) {
    ++trevanqo::bench::allocations;
    // malloc(0) may return null, which would throw here, so a zero-size new asks for 1 byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// free needs no size, so the sized forms ignore it.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
